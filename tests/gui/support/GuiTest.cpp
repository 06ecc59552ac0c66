#include "GuiTest.h"

#include <cstdlib>
#include <string>

#include <glib.h>

#include <wx/app.h>
#include <wx/debug.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "platform/Time.h"

namespace {

class TestApp : public wxApp {
 public:
  bool OnInit() override { return true; }
};

void FailOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                  const wxString& msg) {
  const std::string where = file.ToStdString();
  ADD_FAILURE_AT(where.c_str(), line)
      << "wx assertion \"" << cond.ToStdString() << "\" failed in " << func.ToStdString()
      << (msg.empty() ? "" : ": ") << msg.ToStdString();
}

// The toolkit's errors and warnings fail the running test; under a GUI
// application they would otherwise end in a modal box that nobody closes.
class FailingLog : public wxLog {
 protected:
  void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override {
    if (level <= wxLOG_Warning) {
      ADD_FAILURE() << "wx logged: " << msg.ToStdString();
    }
  }
};

// GTK's and GLib's criticals and warnings (a failed g_return_if_fail among
// them) fail the running test as well; the toolkit only prints them and goes
// on with the call undone. Every message still reaches GLib's own handler,
// so it shows in the test's output where it came. Installed as the default
// handler, not as the log writer: the toolkit installs a writer of its own
// for a few known messages, and GLib allows only one writer per process.
void FailOnGLibMessage(const gchar* domain, GLogLevelFlags level, const gchar* message,
                       gpointer) {
  if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) != 0) {
    const char* kind = (level & G_LOG_LEVEL_WARNING) != 0    ? "WARNING"
                       : (level & G_LOG_LEVEL_CRITICAL) != 0 ? "CRITICAL"
                                                             : "ERROR";
    ADD_FAILURE() << (domain != nullptr ? domain : "") << "-" << kind << ": "
                  << (message != nullptr ? message : "");
  }
  g_log_default_handler(domain, level, message, nullptr);
}

GuiTestAppFactory& AppFactory() {
  static GuiTestAppFactory make = nullptr;
  return make;
}

wxApp* MakeApp() {
  const GuiTestAppFactory make = AppFactory();
  return make != nullptr ? make() : new TestApp;
}

// The failure handlers of the harness; a program's start-up installs its
// own, so they go in again after it.
void InstallFailureHandlers() {
  wxSetAssertHandler(FailOnAssert);
  delete wxLog::SetActiveTarget(new FailingLog);
}

class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Before the toolkit starts: its start-up can warn already.
    g_log_set_default_handler(FailOnGLibMessage, nullptr);
    wxSetAssertHandler(FailOnAssert);
    if (std::getenv("DISPLAY") == nullptr) {
      FAIL() << "no X display: run the window tests under xvfb-run with GDK_BACKEND=x11";
    }
    static int argc = 1;
    static char name[] = "guitest";
    static char* argv[] = {name, nullptr};
    // Many test processes connect to one Xvfb server at once; a connection
    // it refuses under that load is tried again before the run counts as
    // failed. A failed start deletes the application object. Its error goes
    // to the standard error: left to the toolkit's own log target, it would
    // come up at the next start as a message box that nobody closes.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    bool started = false;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
      if (attempt > 0) RealSleepMs(200);
      wxApp::SetInstance(MakeApp());
      started = wxEntryStart(argc, argv);
    }
    ASSERT_TRUE(started) << "the toolkit did not start";
    m_started = true;
    InstallFailureHandlers();
    const bool initialised = wxTheApp->CallOnInit();
    InstallFailureHandlers();
    ASSERT_TRUE(initialised);
  }

  void TearDown() override {
    if (!m_started) return;
    DestroyTopLevelWindows();
    delete wxLog::SetActiveTarget(nullptr);
    wxTheApp->OnExit();
    wxEntryCleanup();
  }

 private:
  bool m_started = false;
};

// Registered when the harness is linked, so every window test has the
// application from its first line.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

}  // namespace

bool UseApplicationInGuiTests(GuiTestAppFactory make) {
  AppFactory() = make;
  return true;
}

void PumpEvents(int passes) {
  for (int i = 0; i < passes; ++i) {
    wxTheApp->Yield(true);
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
  }
}

void DestroyTopLevelWindows() {
  wxTheApp->ProcessIdle();
  while (!wxTopLevelWindows.empty()) {
    wxWindow* window = wxTopLevelWindows.GetFirst()->GetData();
    delete window;
  }
  wxTheApp->ProcessIdle();
}

void GuiTest::SetUp() { ASSERT_NE(wxTheApp, nullptr) << "the toolkit did not start"; }

void GuiTest::TearDown() { DestroyTopLevelWindows(); }
