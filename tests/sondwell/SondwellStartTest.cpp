// Sondwell's own start-up: this test process runs DiagnosticToolApp's
// OnInit as the program does, and looks at what it left.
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
#include "logger/models/common/ModelVariant.h"

namespace {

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

}  // namespace
