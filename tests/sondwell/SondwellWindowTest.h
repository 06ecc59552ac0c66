#pragma once
// Shared pieces of Sondwell's window tests: a fixture with the image readers
// and a settings store of its own (the download page), and the result marks
// as the build drew them, for comparing with the bitmap a control holds
// (never with pixels read off the shared screen).
#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <wx/image.h>

#include "GuiTest.h"
#include "apps/sondwell/DiagnosticMain.h"
#include "apps/sondwell/ImageFolder.h"
#include "platform/SettingsStore.h"
#include "support/TempDir.h"

class SondwellWindowTest : public GuiTest {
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

  // A window as the program opens it, shown and painted.
  DiagnosticMain* Open() {
    auto* window = new DiagnosticMain(nullptr);
    window->Show();
    PumpEvents();
    return window;
  }

  TempDir m_dir;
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
