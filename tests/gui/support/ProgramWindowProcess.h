#pragma once
// One of the build's window programs (beside the test executable) run as a
// child process on the test's X display, for smoke tests of the program as
// shipped: it starts with its standard error into a file, its main window is
// found by the title it shows, and it is asked to close as the window's close
// box asks. It finds SIGXFSZ at its default action, as a program started
// from a shell does, whatever this process has, and the signals it is
// asked to find ignored ignored, as nohup or a script's background job
// leaves them. Killed on destruction if it still runs.
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// Xlib's types without its header, whose macros (None, Success, Bool, ...)
// would clash with the names of the code under test.
struct _XDisplay;

class ProgramWindowProcess {
 public:
  // `program`: a file name of the build's program folder; `errors`: the file
  // its standard error goes to; `ignored`: signals it starts with ignored.
  ProgramWindowProcess(const std::string& program, const std::string& errors, const std::vector<int>& ignored = {});
  ~ProgramWindowProcess();
  ProgramWindowProcess(const ProgramWindowProcess&) = delete;
  ProgramWindowProcess& operator=(const ProgramWindowProcess&) = delete;

  bool Started() const { return m_pid > 0 && m_display != nullptr; }
  // Waits up to `timeoutMs` for the program's top-level window titled
  // `title` to be mapped; true when it was.
  bool WaitForWindow(const std::string& title, int timeoutMs);
  // Whether the running program ignores `signal`, or has a handler of its
  // own for it, as the system shows it.
  bool IgnoresSignal(int signal) const;
  bool CatchesSignal(int signal) const;
  // Sends the found window the window manager's close request.
  void RequestClose();
  // Pings the found window as a window manager does and waits up to
  // `timeoutMs` for the program's answer: true when its event loop ran
  // since the call.
  bool WindowAnswers(int timeoutMs);
  // Sends the program `signal`, as a session's end or a kill sends it.
  void SendSignal(int signal);
  // Waits up to `timeoutMs` for the program to end; its exit code, or -1
  // when it did not end by itself (it is killed then) or died of a signal.
  int WaitForExit(int timeoutMs);
  // The same; *signal is the signal it died of, 0 when it exited.
  int WaitForEnd(int timeoutMs, int* signal);

 private:
  bool IsProgramWindow(unsigned long window, const std::string& title);
  // Waits up to `timeoutMs` for an event of the display that `match` takes.
  bool WaitForEvent(const std::function<bool(const union _XEvent&)>& match, int timeoutMs);
  // Sends the found window a window manager's message of `protocol`, with
  // the two values after it.
  void SendProtocol(const char* protocol, long second, long third);
  bool SignalMaskHas(const std::string& mask, int signal) const;

  pid_t m_pid = -1;
  _XDisplay* m_display = nullptr;
  unsigned long m_window = 0;  // an X window id
  long m_pings = 0;
};
