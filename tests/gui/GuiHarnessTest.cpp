// The window-test harness itself: what it turns into a failure of the
// running test, and what it lets pass.
#include <string>

#include <glib.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/debug.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>

#include "ControlsInView.h"
#include "GuiTest.h"

namespace {

using GuiHarnessTest = GuiTest;

// Pairs a toolkit log call's domain and level with the text its raised failure must contain.
struct ToolkitMessage {
  const char* domain;
  GLogLevelFlags level;
  const char* failure;
};

// Each expected text starts with domain and level joined by a hyphen, as in "Gdk-WARNING:",
// followed by the logged message; the later rows give only a prefix of it.
const ToolkitMessage kFailing[] = {
    {"Gtk", G_LOG_LEVEL_CRITICAL,
     "Gtk-CRITICAL: gtk_widget_set_allocation: assertion 'visible' failed"},
    {"Gdk", G_LOG_LEVEL_WARNING, "Gdk-WARNING: gtk_widget_set_allocation: assertion 'visible'"},
    {"GLib-GObject", G_LOG_LEVEL_CRITICAL, "GLib-GObject-CRITICAL: gtk_widget_set_allocation"},
};

TEST_F(GuiHarnessTest, ToolkitCriticalsAndWarningsFailTheTest) {
  for (const ToolkitMessage& m : kFailing) {
    SCOPED_TRACE(m.domain);
    // Passes only if the statement raises exactly one nonfatal failure whose message contains
    // m.failure.
    EXPECT_NONFATAL_FAILURE(
        g_log(m.domain, m.level, "%s", "gtk_widget_set_allocation: assertion 'visible' failed"),
        m.failure);
  }
}

TEST_F(GuiHarnessTest, AFailedGLibPreconditionFailsTheTest) {
  // A real one: GLib refuses the call and logs why.
  EXPECT_NONFATAL_FAILURE(g_hash_table_insert(nullptr, nullptr, nullptr),
                          "GLib-CRITICAL: g_hash_table_insert");
}

TEST_F(GuiHarnessTest, WxAssertionsAndLoggedErrorsFailTheTest) {
#if wxDEBUG_LEVEL
  // wxFAIL_MSG does nothing when the debug level is zero, so this check is compiled only when it
  // can fire.
  EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("no such row"), "no such row");
#endif
  // Logged wx errors and warnings reach the failure prefixed with "wx logged: ".
  EXPECT_NONFATAL_FAILURE(wxLogError("port lost"), "wx logged: port lost");
  EXPECT_NONFATAL_FAILURE(wxLogWarning("port slow"), "wx logged: port slow");
}

// Passes only if none of these lower-level messages raises a failure.
TEST_F(GuiHarnessTest, LowerLevelsPass) {
  g_log("Gtk", G_LOG_LEVEL_MESSAGE, "%s", "a message");
  g_log("Gtk", G_LOG_LEVEL_INFO, "%s", "an information");
  g_log("Gtk", G_LOG_LEVEL_DEBUG, "%s", "a debug line");
  wxLogMessage("a message");
  wxLogVerbose("a detail");
}

// A control over the frame's right edge, and one scrolled out of view,
// are named; hidden ones are not looked at.
TEST_F(GuiHarnessTest, ShownControlsInViewNamesWhatIsCut) {
  // The frame is 300 wide; a button at x 250 and 100 wide reaches 350, past the right edge.
  auto* frame = new wxFrame(nullptr, wxID_ANY, "cut", wxPoint(10, 10), wxSize(300, 200));
  auto* panel = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(300, 200));
  new wxButton(panel, 7001, "Whole", wxPoint(10, 10), wxSize(100, 30));
  auto* hidden = new wxButton(panel, 7002, "Hidden", wxPoint(250, 10), wxSize(100, 30));
  // This button crosses the edge too, but once hidden it must not be reported.
  hidden->Show(false);
  frame->Show();
  PumpEvents();
  EXPECT_TRUE(ShownControlsInView(frame));

  auto* over = new wxButton(panel, 7003, "Over the edge", wxPoint(250, 50), wxSize(100, 30));
  PumpEvents();
  ::testing::AssertionResult result = ShownControlsInView(frame);
  EXPECT_FALSE(result);
  // The message names a cut control by its id and its quoted label.
  EXPECT_NE(std::string(result.message()).find("7003 \"Over the edge\""), std::string::npos)
      << result.message();
  // Destroyed so the next check reports only the scrolled button.
  over->Destroy();

  auto* scrolled = new wxScrolledWindow(panel, wxID_ANY, wxPoint(0, 90), wxSize(300, 100));
  // The scrolled window is 100 tall, so a button at y 150 lies below what it shows.
  new wxButton(scrolled, 7004, "Below", wxPoint(10, 150), wxSize(100, 30));
  PumpEvents();
  result = ShownControlsInView(frame);
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("7004"), std::string::npos) << result.message();
}

}  // namespace
