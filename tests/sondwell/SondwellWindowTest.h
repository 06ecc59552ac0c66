#pragma once
// Shared pieces of Sondwell's window tests: a fixture with the image readers,
// the models' diagnostic variant, a settings store of its own (the download
// page, the support address) and a data folder of its own that opens the window
// and presses its buttons, and the result marks as the build drew them, for
// comparing with the bitmap a control holds (never with pixels read off the
// shared screen).
#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "GuiTest.h"
#include "apps/sondwell/DiagnosticMain.h"
#include "apps/sondwell/ImageFolder.h"
#include "logger/models/common/ModelVariant.h"
#include "platform/SettingsStore.h"
#include "support/TempDir.h"

class SondwellWindowTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // As the program's start-up leaves it.
    ModelVariant::SetDiagnostic(true);
    RegisterImageHandlers();
    ASSERT_TRUE(WriteFileBytes(m_dir.File("settings.ini"),
                               "[settings]\ndownload_page=https://downloads.example.com/x\n"
                               "support_email=support@example.com\n"));
    SettingsStore::Instance().SetPaths(m_dir.File("settings.ini"), "");
    SetDataFolder(m_data.Path());
  }
  void TearDown() override {
    SetDataFolder("");
    SetImageFolder("");
    SettingsStore::Instance().UseDefaultPaths();
    ModelVariant::SetDiagnostic(false);
    GuiTest::TearDown();
  }

  // A window as the program opens it, shown and painted.
  DiagnosticMain* Open() {
    auto* window = new DiagnosticMain(nullptr);
    window->Show();
    PumpEvents();
    return window;
  }

  // Presses "Run Diagnostics" as a user does; returns once its handler has.
  static void Press(DiagnosticMain* w, int id = DiagnosticMain::ID_RUN_DIAGNOSTICS) {
    wxWindow* button = wxWindow::FindWindowById(id, w);
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
  }

  TempDir m_dir;
  TempDir m_data;  // the program's data folder: default report paths
};

// The pixels of an image file of the build's images folder.
inline wxImage FileImage(const char* name) {
  wxImage image;
  EXPECT_TRUE(image.LoadFile(wxString::FromUTF8(ImageFolder() + "/" + name), wxBITMAP_TYPE_BMP));
  return image;
}

inline bool SamePixels(const wxImage& a, const wxImage& b) {
  return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
         std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

// Each row as shown: ' ' hidden, '-' its label without a mark (before any
// run), 'v' a check mark, 'x' a cross.
inline std::string Marks(DiagnosticMain* w) {
  const wxImage check = FileImage("Check.bmp");
  const wxImage cross = FileImage("Cross.bmp");
  std::string marks;
  for (const auto& row : w->SelfTestRowsUi) {
    EXPECT_FALSE(row.Hint->IsShown());
    if (!row.Label->IsShown() || !row.Result->IsShown()) {
      EXPECT_FALSE(row.Result->IsShown());
      marks += row.Label->IsShown() ? '-' : ' ';
      continue;
    }
    const wxImage shown = row.Result->GetBitmap().ConvertToImage();
    marks += SamePixels(shown, check) ? 'v' : SamePixels(shown, cross) ? 'x' : '?';
  }
  return marks;
}
