/*
 * Drives the diagnostic main window through its fixture's Open and PumpEvents: its initial
 * controls and layout, image loading from the image folder, the close protocol while a run or loop
 * is active, label updates from logger data, the busy guard, the self-test wait and the port list.
 * ScriptedQuestions answers each yes/no question from its script and records what was asked.
 * SetSleepHook is called at each sleep with its length in milliseconds, and ScopedPortList sets
 * the ports the window finds. A window closed while a RunningLoop holds it stays alive with a
 * close pending until FinishPendingClose, called after the loop's scope, lets the next pump
 * destroy it.
 */
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/gauge.h>
#include <wx/hyperlink.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "ControlsInView.h"
#include "GuiTest.h"
#include "ScopedPortList.h"
#include "support/TempDir.h"
#include "UiSeams.h"
#include "SondwellWindowTest.h"
#include "apps/sondwell/DiagLabels.h"
#include "apps/sondwell/DiagnosticMain.h"
#include "apps/sondwell/ImageFolder.h"
#include "apps/sondwell/SelfTestRows.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"
#include "ui/PortLabel.h"

namespace {

// Empty subclass so the tests below use the fixture's Open and PumpEvents under this suite's name.
class DiagnosticMainTest : public SondwellWindowTest {};

template <class T>
T* Find(wxWindow* window, int id) {
  // A missing or mistyped control records a non-fatal failure and returns null, so callers still
  // ASSERT before use.
  T* found = dynamic_cast<T*>(wxWindow::FindWindowById(id, window));
  EXPECT_NE(found, nullptr) << "no control " << id;
  return found;
}

TEST_F(DiagnosticMainTest, StartsWithItsControlsInTheirInitialStates) {
  DiagnosticMain* w = Open();
  EXPECT_EQ(w->GetId(), 10000);
  EXPECT_EQ(w->GetTitle(), "Sondwell Version 1.2.0");
  // 600 x 600 at least, and all its contents in view where they need more.
  EXPECT_GE(w->GetSize().x, 600);
  EXPECT_GE(w->GetSize().y, 600);
  EXPECT_TRUE(ShownControlsInView(w));
  EXPECT_EQ(w->GetWindowStyleFlag() & (wxMINIMIZE_BOX | wxMAXIMIZE_BOX), 0);
  EXPECT_TRUE(w->HasFlag(wxCAPTION) && w->HasFlag(wxSYSTEM_MENU) && w->HasFlag(wxCLOSE_BOX) &&
              w->HasFlag(wxRESIZE_BORDER));
  // The window must be centred on the first display's client area; the tolerance of one pixel
  // allows for halving an odd size.
  const wxRect screen = wxDisplay(0u).GetClientArea();
  const wxRect rect = w->GetScreenRect();
  EXPECT_NEAR(rect.x + rect.width / 2, screen.x + screen.width / 2, 1);
  EXPECT_NEAR(rect.y + rect.height / 2, screen.y + screen.height / 2, 1);

  wxPanel* panel = Find<wxPanel>(w, 10001);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetBackgroundColour(), wxColour(219, 242, 255));

  // Only the info button starts hidden, and only the report and calibration report buttons start
  // disabled.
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
  // The range of 180 matches the 180 one-second steps of the self-test wait.
  EXPECT_EQ(gauge->GetRange(), 180);
  EXPECT_FALSE(gauge->IsShown());
  EXPECT_EQ(gauge->GetMinSize().y, 20);
  ASSERT_NE(w->Timer, nullptr);
  EXPECT_FALSE(w->Timer->IsRunning());

  // The reading labels start empty, the extreme and counter labels start hidden, and every label
  // has wxID_STATIC.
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

  // Each row shows its label but hides its 16 by 16 result mark and its hint.
  for (const auto& row : w->SelfTestRowsUi) {
    EXPECT_TRUE(row.Label->IsShown());
    EXPECT_FALSE(row.Result->IsShown());
    EXPECT_EQ(row.Result->GetSize(), wxSize(16, 16));
    EXPECT_FALSE(row.Hint->IsShown());
  }
  // Row labels are padded with dots to 59 characters: this 20-character label takes 39 dots, and a
  // 14-character one takes 45.
  EXPECT_EQ(w->SelfTestRowsUi[11].Label->GetLabel(), "Leak Dectection Test" + wxString('.', 39));
  EXPECT_FALSE(w->DumpRunning);
  EXPECT_FALSE(w->SelfTestRunning);
}

// The boxes that hold the port choice and the calibration report button, the
// row labels before any run, and the timer's id.
TEST_F(DiagnosticMainTest, GroupsRowLabelsAndTimerAsBuilt) {
  DiagnosticMain* w = Open();
  // The port choice sits in the Settings box, which also holds both update links.
  auto* settings = dynamic_cast<wxStaticBoxSizer*>(w->PortChoice->GetContainingSizer());
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->GetStaticBox()->GetLabel(), "Settings");
  EXPECT_EQ(settings->GetStaticBox()->GetFont().GetPointSize(), 9);
  EXPECT_EQ(settings->GetStaticBox()->GetForegroundColour(), *wxBLACK);
  EXPECT_EQ(w->SoftwareLink->GetContainingSizer(), settings);
  EXPECT_EQ(w->FirmwareLink->GetContainingSizer(), settings);
  auto* cond = dynamic_cast<wxStaticBoxSizer*>(w->CalReportButton->GetContainingSizer());
  ASSERT_NE(cond, nullptr);
  EXPECT_EQ(cond->GetStaticBox()->GetLabel(), "EC Cond");

  // Before a run every row shows its first-generation label, as the row
  // table's tests pin them.
  for (int i = 0; i < kSelfTestRows; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(w->SelfTestRowsUi[i].Label->GetLabel(), SelfTestRowLabel(i, 2.0f));
    EXPECT_EQ(w->SelfTestRowsUi[i].Label->GetId(), wxID_STATIC);
  }

  ASSERT_NE(w->Timer, nullptr);
  // The window owns the timer, so the timer's events go to the window.
  EXPECT_EQ(w->Timer->GetId(), 11000);
  EXPECT_EQ(w->Timer->GetOwner(), w);
}

TEST_F(DiagnosticMainTest, TheBuildsImagesLoadAndAnEmptyFolderGivesEmptyOnesSilently) {
  // A throwaway window is built only to call the loaders; the lowercase check.bmp is not found,
  // and an unknown icon name gives an invalid icon.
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
  // An empty folder with an undecodable Cross.bmp covers both a missing file and a bad one.
  SetImageFolder(empty.Path());
  ASSERT_TRUE(WriteFileBytes(empty.File("Cross.bmp"), "BM not a bitmap"));
  // Flushing first keeps earlier records out of the count.
  wxLog::FlushActive();
  struct CountingLog : wxLog {
    int records = 0;
    void DoLogRecord(wxLogLevel, const wxString&, const wxLogRecordInfo&) override { ++records; }
  };
  // The counter replaces the active target while the window is built and counts every record of
  // any level.
  auto* counter = new CountingLog;
  wxLog* previous = wxLog::SetActiveTarget(counter);
  DiagnosticMain* w = Open();
  EXPECT_FALSE(w->GetBitmapResource("Check.bmp").IsOk());
  EXPECT_FALSE(w->GetBitmapResource("Cross.bmp").IsOk());
  EXPECT_FALSE(w->GetIconResource("IXAIcon.ico").IsOk());
  EXPECT_FALSE(w->GetIcon().IsOk());
  wxLog::FlushActive();
  EXPECT_EQ(counter->records, 0);
  // The earlier target is restored before the counter is deleted, so wx is never left holding a
  // deleted target.
  wxLog::SetActiveTarget(previous);
  delete counter;
}

TEST_F(DiagnosticMainTest, CloseWithNothingRunningClosesAtOnceWithoutAQuestion) {
  ScriptedQuestions questions({});
  wxWeakRef<DiagnosticMain> w = Open();
  w->Close();
  PumpEvents();
  // The weak reference turns null once the window is destroyed, which has happened after the
  // queued events are pumped.
  EXPECT_FALSE(w);
}

TEST_F(DiagnosticMainTest, CloseDuringARunningLoopAsksAndLeavesTheDestroyToTheLoop) {
  wxWeakRef<DiagnosticMain> w = Open();
  {
    // RunningLoop marks the window as held by a loop for its scope; while held, a close that goes
    // ahead stops the run and only sets a pending close.
    DiagnosticMain::RunningLoop loop(*w);
    w->SelfTestRunning = true;
    {
      ScriptedQuestions no({false});
      // Answering no vetoes the close: Close returns false and the run flag stays set.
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
    // Yes clears the run flag but leaves the window alive with the close pending.
    EXPECT_FALSE(w->SelfTestRunning);
    EXPECT_TRUE(w->ClosePending());
    // The yields of the loop go on with the window alive.
    PumpEvents();
    ASSERT_TRUE(w);
    {
      ScriptedQuestions none({});
      // A second close while one is pending asks nothing and returns false.
      EXPECT_FALSE(w->Close());
    }
    // FinishPendingClose returns false while the loop still holds the window, and true once the
    // loop's scope has ended, after which a pump destroys the window.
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
    // A forced close asks nothing and clears both run flags, yet still only sets a pending close
    // while the loop holds the window.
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
    // Without a loop the questions come in turn, memory dump first: yes clears DumpRunning, and no
    // to the self-test question vetoes the whole close.
    EXPECT_FALSE(w->Close());
    ASSERT_EQ(answers.Asked().size(), 2u);
    EXPECT_EQ(answers.Asked()[0].text,
              "Memory Dump is running, Do you still want to close the Window?");
  }
  EXPECT_FALSE(w->DumpRunning);
  EXPECT_TRUE(w->SelfTestRunning);
  {
    ScriptedQuestions yes({true});
    // With only the self test left, one yes closes it, and with no loop holding the window it is
    // destroyed at the next pump.
    w->Close();
  }
  PumpEvents();
  EXPECT_FALSE(w);
}

}  // namespace

namespace {

TEST_F(DiagnosticMainTest, SelfTestRowsShowTheirMarksAndKeepTheResultBytes) {
  DiagnosticMain* w = Open();
  // Marks are compared pixel by pixel against the bitmap files.
  const wxImage check = FileImage("Check.bmp");
  const wxImage cross = FileImage("Cross.bmp");

  const uint8_t pressureFailed[2] = {0x00, 0x80};
  // At firmware 2.0 rows 10 and 12 are hidden, the other ten show a mark, and the 0x80 bit of the
  // second byte gives row 8 a cross.
  w->ShowSelfTestRows(2.0f, 0, pressureFailed);
  PumpEvents();
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i + 1);
    const auto& row = w->SelfTestRowsUi[i];
    const bool shown = i != 9 && i != 11;
    EXPECT_EQ(row.Label->IsShown(), shown);
    EXPECT_EQ(row.Result->IsShown(), shown);
    EXPECT_FALSE(row.Hint->IsShown());
    if (shown) {
      EXPECT_TRUE(SamePixels(row.Result->GetBitmap().ConvertToImage(), i == 7 ? cross : check));
    }
  }
  EXPECT_EQ(w->SelfTestResult[0], 0x00);
  EXPECT_EQ(w->SelfTestResult[1], 0x80);
  EXPECT_EQ(w->SelfTestRowsUi[4].Label->GetLabel(), "EEPROM Test #1" + wxString('.', 45));
  // The window leaves its start size for its contents.
  EXPECT_NE(w->GetSize(), wxSize(600, 600));
  // The client size equals the panel sizer's minimum, so the window fitted itself to the rows it
  // now shows.
  EXPECT_EQ(w->GetClientSize(), w->Panel->GetSizer()->GetMinSize());

  const uint8_t passed[2] = {0x00, 0x00};
  // Firmware 3.0 switches to the later row labels and hides row 4; the zero byte turns row 8 back
  // to a check, and SelfTestResult takes the new bytes.
  w->ShowSelfTestRows(3.0f, 0, passed);
  EXPECT_EQ(w->SelfTestRowsUi[4].Label->GetLabel(), "Logging Memory Test " + wxString('.', 39));
  EXPECT_FALSE(w->SelfTestRowsUi[3].Label->IsShown());
  EXPECT_TRUE(SamePixels(w->SelfTestRowsUi[7].Result->GetBitmap().ConvertToImage(), check));
  EXPECT_EQ(w->SelfTestResult[1], 0x00);
}

TEST_F(DiagnosticMainTest, InformationLabelsTakeDeviceTextsAsTheyStand) {
  DiagnosticMain* w = Open();
  LoggerSettings settings;
  settings.SerialNum = 42;
  settings.HW_ID = 0;
  // The ampersand must survive GetLabelText, which strips mnemonic markers, so the window has to
  // set these texts escaped.
  std::memcpy(settings.ModelNum, "A&BXXXXX", 8);
  settings.Channels.resize(3);
  std::strcpy(settings.Channels[0].Name, "Level");
  std::strcpy(settings.Channels[1].Name, "Temperature");
  std::strcpy(settings.Channels[2].Name, "Conductivity");
  settings.Channels[0].Dp = 3;
  settings.Channels[1].Dp = 2;
  settings.Channels[2].Dp = 1;
  settings.NumChannel = 3;
  struct_K_cmd_param k{};
  k.FW_Version = 2.006f;
  std::memcpy(k.Model, "TQ\0\0\0\0\0\0", 8);
  k.Battery_Voltage = 3.55f;
  k.Battery_Charge = 10.0f;
  w->ShowLoggerInfo(settings, k);
  EXPECT_EQ(w->SerialNumberLabel->GetLabelText(), "Serial Number: 42");
  EXPECT_EQ(w->ModelLabel->GetLabelText(), "Model Number: A&BXXXXX");
  EXPECT_EQ(w->FirmwareLabel->GetLabelText(), "Firmware Version: 2.006TQ");
  EXPECT_EQ(w->BatteryVoltageLabel->GetLabelText(), "Battery Voltage: 3.55 Volt");
  EXPECT_EQ(w->ChargeLevelLabel->GetLabelText(), "Charge Level: 10.00 mAH");

  std::vector<struct_CQ_Data> items(kReadingItems);
  items[0].SetValue(1.25f);
  std::strcpy(items[0].Unit, "m");
  items[1].SetValue(20.5f);
  std::strcpy(items[1].Unit, "\xB0" "C");
  items[2].SetValue(100.0f);
  std::strcpy(items[2].Unit, "\xB5S/cm");
  // Dp values of 3, 2 and 1 give three, two and one decimals.
  w->ShowReadings(settings, items.data());
  EXPECT_EQ(w->Reading1Label->GetLabelText(), "Level: 1.250m");
  EXPECT_EQ(w->Reading2Label->GetLabelText(), wxString::FromUTF8("Temperature: 20.50\xC2\xB0" "C"));
  EXPECT_EQ(w->Reading3Label->GetLabelText(),
            wxString::FromUTF8("Conductivity: 100.0\xC2\xB5S/cm"));

  // A two-channel logger next leaves the third reading on display.
  settings.NumChannel = 2;
  settings.Channels.resize(2);
  items[0].SetValue(2.0f);
  // Only the first reading changes, because the unset third entry leaves the earlier conductivity
  // text in place.
  w->ShowReadings(settings, items.data());
  EXPECT_EQ(w->Reading1Label->GetLabelText(), "Level: 2.000m");
  EXPECT_EQ(w->Reading3Label->GetLabelText(),
            wxString::FromUTF8("Conductivity: 100.0\xC2\xB5S/cm"));

  struct_diag_info diag{};
  diag.ElapsedTime = 77;
  diag.EstimatedLogs = 5;
  diag.MaxConductivity = 1.5f;
  // Type 60 at firmware 2.002 shows all four extremes, and elapsed time in place of the estimate.
  w->ShowDiag(60, 2.002f, diag);
  EXPECT_TRUE(w->MaxTemperatureLabel->IsShown());
  EXPECT_TRUE(w->MaxConductivityLabel->IsShown());
  EXPECT_EQ(w->MaxConductivityLabel->GetLabelText(), "Max. Record Conductivity: 1.500 uS/cm");
  EXPECT_TRUE(w->ElapsedTimeLabel->IsShown());
  EXPECT_FALSE(w->EstimateLabel->IsShown());
  EXPECT_EQ(w->ElapsedTimeLabel->GetLabelText(), "Elapsed Time: 77 second(s)");
  // Type 30 at 1.005 hides every extreme and shows the estimate instead of elapsed time.
  w->ShowDiag(30, 1.005f, diag);
  EXPECT_FALSE(w->MaxTemperatureLabel->IsShown());
  EXPECT_FALSE(w->MinTemperatureLabel->IsShown());
  EXPECT_FALSE(w->MaxPressureLabel->IsShown());
  EXPECT_FALSE(w->MaxConductivityLabel->IsShown());
  EXPECT_TRUE(w->EstimateLabel->IsShown());
  EXPECT_FALSE(w->ElapsedTimeLabel->IsShown());
  EXPECT_EQ(w->EstimateLabel->GetLabelText(), "Estimate of data logs: 5");
}

// The right column is 250 pixels wide at least, wide enough for its texts
// whole, units and all, whatever the font, and one width for all its labels.
TEST_F(DiagnosticMainTest, DiagnosticLabelsHoldTheirTextsWhole) {
  DiagnosticMain* w = Open();
  // Large values give the longest texts, and the all-zero diag in the cases checks that short
  // texts do not shrink the labels.
  struct_diag_info large{};
  large.MaxTemperature = -12345.678f;
  large.MinTemperature = -12345.678f;
  large.MaxPressure = 123456.5f;
  large.MaxConductivity = 1234567.0f;
  large.ElapsedTime = 16777215;
  large.EstimatedLogs = 16777215;
  const struct {
    uint8_t type;
    float firmware;
    struct_diag_info diag;
  } cases[] = {{60, 1.1f, large}, {0, 3.0f, large}, {0, 3.0f, struct_diag_info{}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.type));
    w->ShowDiag(c.type, c.firmware, c.diag);
    PumpEvents();
    std::vector<int> widths;
    for (wxStaticText* label : {w->MaxTemperatureLabel, w->MinTemperatureLabel,
                                w->MaxPressureLabel, w->MaxConductivityLabel, w->EstimateLabel,
                                w->ElapsedTimeLabel}) {
      if (!label->IsShown()) continue;
      SCOPED_TRACE(label->GetLabelText());
      EXPECT_GE(label->GetSize().x, 250);
      // Each shown label must be at least 250 wide and at least as wide as its text, so nothing is
      // cut.
      EXPECT_GE(label->GetSize().x, label->GetTextExtent(label->GetLabelText()).x);
      widths.push_back(label->GetSize().x);
    }
    ASSERT_FALSE(widths.empty());
    // Every shown label has the same width as the first.
    EXPECT_EQ(std::count(widths.begin(), widths.end(), widths[0]),
              static_cast<std::ptrdiff_t>(widths.size()));
  }
}

TEST_F(DiagnosticMainTest, BusyControlsAreDisabledAndGetTheirEarlierStatesBack) {
  DiagnosticMain* w = Open();
  wxWindow* hexToXtq = wxWindow::FindWindowById(10013, w);
  // HexTo_xtq has no member pointer, so it is found by id.
  std::vector<wxWindow*> controls = {w->RunDiagnosticsButton, w->ReadDumpButton, hexToXtq,
                                     w->EmailReportButton,    w->CreateReportButton,
                                     w->CalReportButton,      w->PortChoice};
  std::vector<bool> before;
  for (wxWindow* c : controls) before.push_back(c->IsEnabled());
  {
    // BusyControls disables these controls for its scope and afterwards restores each one's
    // earlier state, so the report button that started disabled stays disabled.
    DiagnosticMain::BusyControls busy(*w);
    for (wxWindow* c : controls) EXPECT_FALSE(c->IsEnabled()) << c->GetId();
  }
  for (size_t i = 0; i < controls.size(); ++i) {
    EXPECT_EQ(controls[i]->IsEnabled(), before[i]) << controls[i]->GetId();
  }
  EXPECT_FALSE(w->CreateReportButton->IsEnabled());
}

// Records the gauge at each one-second step and can act at a chosen step.
class WaitSteps {
 public:
  // The hook records each sleep's length and the gauge value at that moment; the destructor
  // removes the hook, so an instance must outlive the wait it watches.
  explicit WaitSteps(DiagnosticMain* w) : m_window(w) {
    SetSleepHook([this](uint32_t ms) {
      m_waits.push_back(ms);
      m_gauge.push_back(m_window->Gauge->GetValue());
      // Steps count from 1, so At(5) acts inside the fifth sleep, and only once.
      if (m_action && m_waits.size() == m_actionStep) m_action();
    });
  }
  ~WaitSteps() { ClearSleepHook(); }
  void At(size_t step, std::function<void()> action) {
    m_actionStep = step;
    m_action = std::move(action);
  }
  const std::vector<uint32_t>& Waits() const { return m_waits; }
  const std::vector<int>& Gauge() const { return m_gauge; }

 private:
  DiagnosticMain* m_window;
  std::vector<uint32_t> m_waits;
  std::vector<int> m_gauge;
  // Zero never matches, since the count is at least 1 when it is checked.
  size_t m_actionStep = 0;
  std::function<void()> m_action;
};

TEST_F(DiagnosticMainTest, TheSelfTestWaitCounts180StepsOfOneSecond) {
  DiagnosticMain* w = Open();
  WaitSteps steps(w);
  // A full wait returns 0 after 180 sleeps of 1000 ms, with the gauge at i during sleep i;
  // afterwards the run flag is clear and the gauge stays shown, reset to 0.
  EXPECT_EQ(w->WaitForSelfTest(), 0);
  ASSERT_EQ(steps.Waits().size(), 180u);
  for (size_t i = 0; i < 180; ++i) {
    EXPECT_EQ(steps.Waits()[i], 1000u);
    EXPECT_EQ(steps.Gauge()[i], static_cast<int>(i));
  }
  EXPECT_FALSE(w->SelfTestRunning);
  EXPECT_TRUE(w->Gauge->IsShown());
  EXPECT_EQ(w->Gauge->GetValue(), 0);
}

// The gauge is the last thing in the panel, below what a 600 x 600 window
// may show: the wait brings it into view, within the panel's scrolling area.
TEST_F(DiagnosticMainTest, TheSelfTestWaitShowsItsGauge) {
  DiagnosticMain* w = Open();
  // Shrinking the scrolling area to 200 pixels high puts the gauge out of view before the wait
  // starts.
  w->ScrollArea->SetClientSize(w->ScrollArea->GetClientSize().x, 200);
  bool inView = false;
  int top = 0;
  SetSleepHook([&](uint32_t) {
    if (inView) return;
    // In the scrolling window's visible area.
    const wxRect gauge = w->Gauge->GetRect();
    // The panel's y inside the scrolling area turns negative as it scrolls, so adding the gauge's
    // y gives the gauge's top in the visible area.
    top = w->Panel->GetPosition().y + gauge.y;
    inView = top >= 0 && top + gauge.height <= w->ScrollArea->GetClientSize().y;
  });
  EXPECT_EQ(w->WaitForSelfTest(), 0);
  ClearSleepHook();
  EXPECT_TRUE(inView) << "gauge at " << top << " in a scrolling area "
                      << w->ScrollArea->GetClientSize().y << " high";
}

// The close arrives as the user's would: queued, and handled inside the
// wait's safe yield.
TEST_F(DiagnosticMainTest, YesToACloseDuringTheWaitEndsItAndTheHandlerDestroysTheWindow) {
  wxWeakRef<DiagnosticMain> w = Open();
  ScriptedQuestions yes({true});
  int result = 0;
  {
    WaitSteps steps(w.get());
    // The close is queued with CallAfter rather than called from the hook, so the wait's own yield
    // handles it.
    steps.At(5, [&] { w->CallAfter([&] { w->Close(); }); });
    DiagnosticMain::RunningLoop loop(*w);
    // The wait ends after the fifth sleep and returns -20, while the loop keeps the window alive.
    result = w->WaitForSelfTest();
    EXPECT_EQ(steps.Waits().size(), 5u);
    // Still whole after the yields that handled the close.
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->ClosePending());
  }
  EXPECT_EQ(result, -20);
  ASSERT_EQ(yes.Asked().size(), 1u);
  EXPECT_EQ(yes.Asked()[0].text, "Self Test is running, Do you still want to close the Window?");
  EXPECT_TRUE(w->FinishPendingClose());
  PumpEvents();
  EXPECT_FALSE(w);
}

TEST_F(DiagnosticMainTest, NoToACloseDuringTheWaitLetsItRunOut) {
  wxWeakRef<DiagnosticMain> w = Open();
  ScriptedQuestions no({false});
  WaitSteps steps(w.get());
  // No to the queued close leaves the run going: all 180 sleeps happen and nothing is pending.
  steps.At(10, [&] { w->CallAfter([&] { w->Close(); }); });
  DiagnosticMain::RunningLoop loop(*w);
  EXPECT_EQ(w->WaitForSelfTest(), 0);
  EXPECT_EQ(steps.Waits().size(), 180u);
  EXPECT_EQ(no.Asked().size(), 1u);
  EXPECT_FALSE(w->ClosePending());
  EXPECT_FALSE(w->FinishPendingClose());
}

TEST_F(DiagnosticMainTest, AForcedCloseDuringTheWaitEndsItWithoutAQuestion) {
  wxWeakRef<DiagnosticMain> w = Open();
  ScriptedQuestions none({});
  int result = 0;
  {
    WaitSteps steps(w.get());
    // A forced close at the third sleep also ends the wait with -20, asking nothing.
    steps.At(3, [&] { w->CallAfter([&] { w->Close(true); }); });
    DiagnosticMain::RunningLoop loop(*w);
    result = w->WaitForSelfTest();
    ASSERT_TRUE(w);
  }
  EXPECT_EQ(result, -20);
  EXPECT_TRUE(w->FinishPendingClose());
  PumpEvents();
  EXPECT_FALSE(w);
}

}  // namespace

namespace {

using PortChoiceTest = DiagnosticMainTest;

TEST_F(PortChoiceTest, ListsThePortsInTheOrderFoundWithTheFirstSelected) {
  // Ports are listed in the order found rather than sorted, and the first is selected; PortNames
  // hold each path with a trailing colon, and AttachPortLabel gives back the label without its
  // bracketed path.
  ScopedPortList ports({"/tmp/sim-b", "/tmp/sim-a"});
  DiagnosticMain* w = Open();
  ASSERT_EQ(w->PortChoice->GetCount(), 2u);
  EXPECT_EQ(w->PortChoice->GetString(0), "Simulated port (/tmp/sim-b)");
  EXPECT_EQ(w->PortChoice->GetString(1), "Simulated port (/tmp/sim-a)");
  EXPECT_EQ(w->PortChoice->GetSelection(), 0);
  EXPECT_EQ(w->PortNames[0], "/tmp/sim-b:");
  EXPECT_EQ(w->PortLabels[1], "Simulated port (/tmp/sim-a)");
  EXPECT_EQ(AttachPortLabel(w->PortLabels[0], w->PortNames[0]), "Simulated port");
}

TEST_F(PortChoiceTest, HoldsAtMost256Ports) {
  std::vector<std::string> many;
  // 300 ports are offered, but the choice keeps only the first 256, indices 0 to 255.
  for (int i = 0; i < 300; ++i) many.push_back("/tmp/sim-" + std::to_string(i));
  ScopedPortList ports(many);
  DiagnosticMain* w = Open();
  ASSERT_EQ(w->PortChoice->GetCount(), 256u);
  EXPECT_EQ(w->PortChoice->GetString(255), "Simulated port (/tmp/sim-255)");
}

TEST_F(PortChoiceTest, NoPortLeavesTheChoiceEmptyWithoutASelection) {
  ScopedPortList ports;
  DiagnosticMain* w = Open();
  EXPECT_EQ(w->PortChoice->GetCount(), 0u);
  // An empty list leaves no selection rather than index 0.
  EXPECT_EQ(w->PortChoice->GetSelection(), wxNOT_FOUND);
}

}  // namespace
