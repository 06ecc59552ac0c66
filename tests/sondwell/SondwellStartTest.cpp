// Sondwell's own start-up: this test process runs DiagnosticToolApp's
// OnInit as the program does, and looks at what it left.
#include <signal.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>
#include <wx/image.h>
#include <wx/toplevel.h>

#include "ControlsInView.h"
#include "GuiTest.h"
#include "apps/sondwell/DiagnosticMain.h"
#include "apps/sondwell/DiagnosticToolApp.h"
#include "datafiles/hex_file_handler.h"
#include "logger/models/common/ModelVariant.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace {

// The start finds SIGXFSZ at its default action, as a program started from
// a shell does, whatever the one that started these tests left it at.
[[maybe_unused]] const bool kDefaultFileSizeSignal = signal(SIGXFSZ, SIG_DFL) != SIG_ERR;

wxApp* MakeDiagnosticToolApp() { return new DiagnosticToolApp; }
[[maybe_unused]] const bool kProgramApp = UseApplicationInGuiTests(MakeDiagnosticToolApp);

using SondwellStartTest = GuiTest;

TEST_F(SondwellStartTest, OpensTheMainWindowWithTheModelsDiagnosticVariant) {
  ASSERT_TRUE(wxTheApp->IsKindOf(wxCLASSINFO(DiagnosticToolApp)));
  EXPECT_STREQ(wxTheApp->GetClassInfo()->GetClassName(), L"DiagnosticToolApp");
  EXPECT_TRUE(ModelVariant::Diagnostic());

  // The four readers, in this order.
  std::vector<wxBitmapType> handlers;
  for (wxObject* handler : wxImage::GetHandlers()) {
    handlers.push_back(static_cast<wxImageHandler*>(handler)->GetType());
  }
  std::vector<size_t> at;
  for (wxBitmapType type : {wxBITMAP_TYPE_XPM, wxBITMAP_TYPE_PNG, wxBITMAP_TYPE_JPEG,
                            wxBITMAP_TYPE_GIF}) {
    const auto found = std::find(handlers.begin(), handlers.end(), type);
    ASSERT_NE(found, handlers.end()) << "no reader of type " << type;
    at.push_back(static_cast<size_t>(std::distance(handlers.begin(), found)));
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));

  // One window, the main one, shown.
  ASSERT_EQ(wxTopLevelWindows.GetCount(), 1u);
  auto* w = dynamic_cast<DiagnosticMain*>(wxTopLevelWindows.GetFirst()->GetData());
  ASSERT_NE(w, nullptr);
  PumpEvents();
  EXPECT_TRUE(w->IsShown());
  EXPECT_EQ(w->GetParent(), nullptr);
  EXPECT_EQ(w->GetId(), 10000);
  EXPECT_EQ(w->GetTitle(), "Sondwell Version 1.2.0");
  EXPECT_EQ(w->GetName(), "frame");
  EXPECT_GE(w->GetSize().x, 600);
  EXPECT_GE(w->GetSize().y, 600);
  EXPECT_TRUE(ShownControlsInView(w));
  EXPECT_EQ(w->GetWindowStyleFlag() & (wxMINIMIZE_BOX | wxMAXIMIZE_BOX), 0);
  EXPECT_TRUE(w->HasFlag(wxCAPTION) && w->HasFlag(wxSYSTEM_MENU) && w->HasFlag(wxCLOSE_BOX) &&
              w->HasFlag(wxRESIZE_BORDER));
}

// A write past a file-size limit, in a process as the start left it, fails
// with the writer's error: the program is not ended in the middle of its
// file.
TEST_F(SondwellStartTest, AFileSizeLimitFailsTheWriteInsteadOfEndingTheProgram) {
  TempDir dir;
  const std::string path = dir.File("image.hex");
  EXPECT_TRUE(WithFileSizeLimit(
      100,
      [&] {
        hex_file_handler image;
        const std::string block(256, 'x');
        return image.CreatehexFile(path) == 0 &&
               image.WritehexData(reinterpret_cast<const uint8_t*>(block.data()), 256) == -410;
      },
      FileSizeSignal::Inherited));
}

}  // namespace
