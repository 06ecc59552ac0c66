// The window-test harness itself: what it turns into a failure of the
// running test, and what it lets pass.
#include <string>

#include <glib.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/log.h>

#include "GuiTest.h"

namespace {

using GuiHarnessTest = GuiTest;

struct ToolkitMessage {
  const char* domain;
  GLogLevelFlags level;
  const char* failure;
};

const ToolkitMessage kFailing[] = {
    {"Gtk", G_LOG_LEVEL_CRITICAL,
     "Gtk-CRITICAL: gtk_widget_set_allocation: assertion 'visible' failed"},
    {"Gdk", G_LOG_LEVEL_WARNING, "Gdk-WARNING: gtk_widget_set_allocation: assertion 'visible'"},
    {"GLib-GObject", G_LOG_LEVEL_CRITICAL, "GLib-GObject-CRITICAL: gtk_widget_set_allocation"},
};

TEST_F(GuiHarnessTest, ToolkitCriticalsAndWarningsFailTheTest) {
  for (const ToolkitMessage& m : kFailing) {
    SCOPED_TRACE(m.domain);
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
  EXPECT_NONFATAL_FAILURE(wxFAIL_MSG("no such row"), "no such row");
#endif
  EXPECT_NONFATAL_FAILURE(wxLogError("port lost"), "wx logged: port lost");
  EXPECT_NONFATAL_FAILURE(wxLogWarning("port slow"), "wx logged: port slow");
}

TEST_F(GuiHarnessTest, LowerLevelsPass) {
  g_log("Gtk", G_LOG_LEVEL_MESSAGE, "%s", "a message");
  g_log("Gtk", G_LOG_LEVEL_INFO, "%s", "an information");
  g_log("Gtk", G_LOG_LEVEL_DEBUG, "%s", "a debug line");
  wxLogMessage("a message");
  wxLogVerbose("a detail");
}

}  // namespace
