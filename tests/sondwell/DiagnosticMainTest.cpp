#include <string>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/hyperlink.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "GuiTest.h"
#include "support/TempDir.h"
#include "UiSeams.h"
#include "apps/sondwell/DiagnosticMain.h"
#include "apps/sondwell/ImageFolder.h"
#include "platform/SettingsStore.h"

namespace {

class DiagnosticMainTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    RegisterImageHandlers();
    ASSERT_TRUE(WriteFileBytes(m_dir.File("settings.ini"),
                               "[settings]\ndownload_page=https://downloads.example.com/x\n"));
    SettingsStore::Instance().SetPaths(m_dir.File("settings.ini"), "");
  }
  void TearDown() override {
    SetImageFolder("");
    SettingsStore::Instance().UseDefaultPaths();
    GuiTest::TearDown();
  }

  DiagnosticMain* Open() {
    auto* window = new DiagnosticMain(nullptr);
    window->Show();
    PumpEvents();
    return window;
  }

  TempDir m_dir;
};

template <class T>
T* Find(wxWindow* window, int id) {
  T* found = dynamic_cast<T*>(wxWindow::FindWindowById(id, window));
  EXPECT_NE(found, nullptr) << "no control " << id;
  return found;
}

TEST_F(DiagnosticMainTest, StartsWithItsControlsInTheirInitialStates) {
  DiagnosticMain* w = Open();
  EXPECT_EQ(w->GetId(), 10000);
  EXPECT_EQ(w->GetTitle(), "Sondwell Version 1.2.0");
  EXPECT_EQ(w->GetSize(), wxSize(600, 600));
  EXPECT_EQ(w->GetWindowStyleFlag() & (wxMINIMIZE_BOX | wxMAXIMIZE_BOX), 0);
  EXPECT_TRUE(w->HasFlag(wxCAPTION) && w->HasFlag(wxSYSTEM_MENU) && w->HasFlag(wxCLOSE_BOX) &&
              w->HasFlag(wxRESIZE_BORDER));
  const wxRect screen = wxDisplay(0u).GetClientArea();
  const wxRect rect = w->GetScreenRect();
  EXPECT_NEAR(rect.x + rect.width / 2, screen.x + screen.width / 2, 1);
  EXPECT_NEAR(rect.y + rect.height / 2, screen.y + screen.height / 2, 1);

  wxPanel* panel = Find<wxPanel>(w, 10001);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetBackgroundColour(), wxColour(219, 242, 255));

  const struct {
    int id;
    const char* text;
    bool shown;
    bool enabled;
  } buttons[] = {
      {10003, "Read DataLogger Info", false, true},
      {10004, "Run Diagnostics", true, true},
      {10005, "Read Memory Dump", true, true},
      {10006, "Create Report", true, false},
      {10013, "HexTo_xtq", true, true},
      {10018, "Email Report", true, true},
      {10008, "EC Cond Calibration History Report", true, false},
  };
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.id);
    wxButton* button = Find<wxButton>(w, b.id);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetLabel(), b.text);
    EXPECT_EQ(button->IsShown(), b.shown);
    EXPECT_EQ(button->IsEnabled(), b.enabled);
  }

  for (int id : {10010, 10011}) {
    wxHyperlinkCtrl* link = Find<wxHyperlinkCtrl>(w, id);
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->IsShown());
    EXPECT_EQ(link->GetURL(), "https://downloads.example.com/x");
  }
  EXPECT_EQ(w->SoftwareLink->GetLabel(), "Software Update Available");
  EXPECT_EQ(w->FirmwareLink->GetLabel(), "Firmware Update Available");

  wxGauge* gauge = Find<wxGauge>(w, 10009);
  ASSERT_NE(gauge, nullptr);
  EXPECT_EQ(gauge->GetRange(), 180);
  EXPECT_FALSE(gauge->IsShown());
  EXPECT_EQ(gauge->GetMinSize().y, 20);
  ASSERT_NE(w->Timer, nullptr);
  EXPECT_FALSE(w->Timer->IsRunning());

  const struct {
    wxStaticText* label;
    const char* text;
    bool shown;
  } labels[] = {
      {w->SerialNumberLabel, "Serial Number:", true},
      {w->ModelLabel, "Model Number:", true},
      {w->FirmwareLabel, "Firmware Version:", true},
      {w->BatteryVoltageLabel, "Battery Voltage:", true},
      {w->ChargeLevelLabel, "Charge Level:", true},
      {w->Reading1Label, "", true},
      {w->Reading2Label, "", true},
      {w->Reading3Label, "", true},
      {w->MaxTemperatureLabel, "Max. Record Temperature", false},
      {w->MinTemperatureLabel, "Min. Record Temperature", false},
      {w->MaxPressureLabel, "Max. Record Pressure", false},
      {w->MaxConductivityLabel, "Max. Record Conductivity", false},
      {w->EstimateLabel, "Estimate of data logs", false},
      {w->ElapsedTimeLabel, "Elapsed Time:", false},
  };
  for (const auto& l : labels) {
    SCOPED_TRACE(l.text);
    ASSERT_NE(l.label, nullptr);
    EXPECT_EQ(l.label->GetLabel(), l.text);
    EXPECT_EQ(l.label->IsShown(), l.shown);
    EXPECT_EQ(l.label->GetId(), wxID_STATIC);
  }

  for (const auto& row : w->SelfTestRowsUi) {
    EXPECT_TRUE(row.Label->IsShown());
    EXPECT_FALSE(row.Result->IsShown());
    EXPECT_EQ(row.Result->GetSize(), wxSize(16, 16));
    EXPECT_FALSE(row.Hint->IsShown());
  }
  EXPECT_EQ(w->SelfTestRowsUi[11].Label->GetLabel(), "Leak Dectection Test" + wxString('.', 39));
  EXPECT_FALSE(w->DumpRunning);
  EXPECT_FALSE(w->SelfTestRunning);
}

TEST_F(DiagnosticMainTest, TheBuildsImagesLoadAndAnEmptyFolderGivesEmptyOnesSilently) {
  const wxBitmap check = DiagnosticMain().GetBitmapResource("Check.bmp");
  ASSERT_TRUE(check.IsOk());
  EXPECT_EQ(check.GetSize(), wxSize(16, 16));
  const wxImage checkImage = check.ConvertToImage();
  // The mark's middle is green, its corner the panel's colour.
  EXPECT_GT(checkImage.GetGreen(6, 11), 100);
  EXPECT_LT(checkImage.GetRed(6, 11), 50);
  EXPECT_EQ(wxColour(checkImage.GetRed(0, 0), checkImage.GetGreen(0, 0), checkImage.GetBlue(0, 0)),
            wxColour(219, 242, 255));
  const wxImage cross = DiagnosticMain().GetBitmapResource("Cross.bmp").ConvertToImage();
  EXPECT_GT(cross.GetRed(7, 7), 150);
  EXPECT_LT(cross.GetGreen(7, 7), 50);
  EXPECT_TRUE(DiagnosticMain().GetIconResource("IXAIcon.ico").IsOk());
  EXPECT_FALSE(DiagnosticMain().GetBitmapResource("check.bmp").IsOk());
  EXPECT_FALSE(DiagnosticMain().GetIconResource("VexaDeskTopIcon.ico").IsOk());

  // Nothing to load: empty images, and nothing logged that could pop up.
  TempDir empty;
  SetImageFolder(empty.Path());
  ASSERT_TRUE(WriteFileBytes(empty.File("Cross.bmp"), "BM not a bitmap"));
  wxLog::FlushActive();
  struct CountingLog : wxLog {
    int records = 0;
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override { ++records; }
  };
  auto* counter = new CountingLog;
  wxLog* previous = wxLog::SetActiveTarget(counter);
  DiagnosticMain* w = Open();
  EXPECT_FALSE(w->GetBitmapResource("Check.bmp").IsOk());
  EXPECT_FALSE(w->GetBitmapResource("Cross.bmp").IsOk());
  EXPECT_FALSE(w->GetIconResource("IXAIcon.ico").IsOk());
  EXPECT_FALSE(w->GetIcon().IsOk());
  wxLog::FlushActive();
  EXPECT_EQ(counter->records, 0);
  wxLog::SetActiveTarget(previous);
  delete counter;
}

TEST_F(DiagnosticMainTest, CloseWithNothingRunningClosesAtOnceWithoutAQuestion) {
  ScriptedQuestions questions({});
  wxWeakRef<DiagnosticMain> w = Open();
  w->Close();
  PumpEvents();
  EXPECT_FALSE(w);
}

TEST_F(DiagnosticMainTest, CloseDuringARunningLoopAsksAndLeavesTheDestroyToTheLoop) {
  wxWeakRef<DiagnosticMain> w = Open();
  {
    DiagnosticMain::RunningLoop loop(*w);
    w->SelfTestRunning = true;
    {
      ScriptedQuestions no({false});
      EXPECT_FALSE(w->Close());
      ASSERT_EQ(no.Asked().size(), 1u);
      EXPECT_EQ(no.Asked()[0].text, "Self Test is running, Do you still want to close the Window?");
      EXPECT_EQ(no.Asked()[0].caption, "Warning");
      EXPECT_EQ(no.Asked()[0].style, wxYES_NO | wxICON_EXCLAMATION);
      EXPECT_EQ(no.Asked()[0].parent, w.get());
    }
    EXPECT_TRUE(w->SelfTestRunning);
    EXPECT_FALSE(w->ClosePending());

    {
      ScriptedQuestions yes({true});
      w->Close();
    }
    EXPECT_FALSE(w->SelfTestRunning);
    EXPECT_TRUE(w->ClosePending());
    // The yields of the loop go on with the window alive.
    PumpEvents();
    ASSERT_TRUE(w);
    {
      ScriptedQuestions none({});
      EXPECT_FALSE(w->Close());
    }
    EXPECT_FALSE(w->FinishPendingClose());
  }
  EXPECT_TRUE(w->FinishPendingClose());
  PumpEvents();
  EXPECT_FALSE(w);
}

TEST_F(DiagnosticMainTest, AForcedCloseDuringALoopAsksNothingAndStopsBothLoops) {
  wxWeakRef<DiagnosticMain> w = Open();
  {
    DiagnosticMain::RunningLoop loop(*w);
    w->DumpRunning = true;
    w->SelfTestRunning = true;
    ScriptedQuestions none({});
    w->Close(true);
    PumpEvents();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->DumpRunning);
    EXPECT_FALSE(w->SelfTestRunning);
    EXPECT_TRUE(w->ClosePending());
  }
  EXPECT_TRUE(w->FinishPendingClose());
  PumpEvents();
  EXPECT_FALSE(w);
}

TEST_F(DiagnosticMainTest, BothQuestionsComeInTurnWhenNoLoopHoldsTheWindow) {
  wxWeakRef<DiagnosticMain> w = Open();
  w->DumpRunning = true;
  w->SelfTestRunning = true;
  {
    ScriptedQuestions answers({true, false});
    EXPECT_FALSE(w->Close());
    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[0].text,
              "Memory Dump is running, Do you still want to close the Window?");
  }
  EXPECT_FALSE(w->DumpRunning);
  EXPECT_TRUE(w->SelfTestRunning);
  {
    ScriptedQuestions yes({true});
    w->Close();
  }
  PumpEvents();
  EXPECT_FALSE(w);
}

}  // namespace
