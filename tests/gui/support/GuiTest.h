#pragma once
// Harness for window tests. Linking it starts one wx application for the test
// process (GTK on the X display that xvfb-run provides; run with
// GDK_BACKEND=x11), before the first test and shut down after the last. Any
// wx assertion, and any error or warning wx logs, becomes a failure of the
// running test instead of a modal box; so does any critical or warning that
// GTK or GLib logs (GuiTest.cpp). Fixtures derive from
// GuiTest; it leaves no top-level window behind between tests.
#include <gtest/gtest.h>

class wxApp;
class wxWindow;

class GuiTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// Makes the test process start `make()`'s application in place of the
// harness's own, for a test of a program's start-up: its OnInit runs as the
// program's does, before the first test, and the harness's failure handlers
// are put back after it. Call it from a namespace-scope initialiser of the
// test source; it answers true.
using GuiTestAppFactory = wxApp* (*)();
bool UseApplicationInGuiTests(GuiTestAppFactory make);

// Lets the event loop handle what is pending (paints, sizes, idle and
// pending deletions), as a safe yield does, `passes` times.
void PumpEvents(int passes = 3);

// Destroys every top-level window still open and deletes pending windows.
void DestroyTopLevelWindows();
