/*
 * Runs a program from the build's program folder as a child and watches it through its own X
 * connection. The constructor opens the display and starts watching the root window before it
 * spawns the child, so WaitForWindow cannot miss the map of the child's window. WaitForWindow
 * records that window for RequestClose and WindowAnswers, which message it through SendProtocol.
 * WaitForEvent serves both waits by draining and polling the connection. WaitForEnd reaps the
 * child and clears the process id, so the destructor kills and reaps only a child still unreaped.
 */
#include "ProgramWindowProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include "platform/ProgramFolder.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The longest a display server takes to start afresh.
constexpr int kDisplayResetMs = 5000;

// Milliseconds from now until `end`, clamped at 0, so the same value serves as a poll timeout and
// as the test for time up.
int MsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

ProgramWindowProcess::ProgramWindowProcess(const std::string& program, const std::string& errors,
                                           const std::vector<int>& ignored) {
  // The display server starts afresh once its last client has gone, as the
  // last program's end may have left it: it refuses connections meanwhile.
  const auto end = Clock::now() + std::chrono::milliseconds(kDisplayResetMs);
  while ((m_display = XOpenDisplay(nullptr)) == nullptr && MsLeft(end) > 0) usleep(20000);
  // With no display after the retries, no child is started and Started stays false.
  if (m_display == nullptr) return;
  // Watched before the start, so that no window can appear unseen.
  XSelectInput(m_display, DefaultRootWindow(m_display), SubstructureNotifyMask);
  XFlush(m_display);
  std::string path = ProgramFolder() + "/" + program;
  std::vector<char*> argv = {&path[0], nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's descriptor 2 opens the errors file, created or truncated, so each run starts it
  // empty.
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  // POSIX_SPAWN_SETSIGDEF resets SIGXFSZ to its default action in the child, even when this
  // process ignores it.
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  // An ignored signal stays ignored across the start, so this process
  // ignores them for its length.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  std::vector<struct sigaction> before(ignored.size());
  for (size_t i = 0; i < ignored.size(); ++i) sigaction(ignored[i], &ignore, &before[i]);
  // A failed spawn leaves m_pid at -1, so Started is false and the destructor neither kills nor
  // waits.
  if (posix_spawn(&m_pid, path.c_str(), &actions, &attributes, argv.data(), environ) != 0) m_pid = -1;
  for (size_t i = 0; i < ignored.size(); ++i) sigaction(ignored[i], &before[i], nullptr);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

ProgramWindowProcess::~ProgramWindowProcess() {
  if (m_pid > 0) {
    // WaitForEnd clears m_pid once it reaps, so only a child still unreaped is killed here; it is
    // then reaped so that no zombie stays.
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_display != nullptr) XCloseDisplay(m_display);
}

bool ProgramWindowProcess::IsProgramWindow(unsigned long window, const std::string& title) {
  const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  bool ours = false;
  if (XGetWindowProperty(m_display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    // Xlib hands back format-32 data as an array of long, so the one value is read as an unsigned
    // long and compared with the child's id.
    ours = format == 32 && count == 1 &&
           static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == m_pid;
  }
  if (data != nullptr) XFree(data);
  if (!ours) return false;
  char* name = nullptr;
  // The window's name must equal `title` exactly; a window without a name never matches.
  const bool titled = XFetchName(m_display, window, &name) != 0 && name != nullptr && title == name;
  if (name != nullptr) XFree(name);
  return titled;
}

bool ProgramWindowProcess::WaitForEvent(const std::function<bool(const XEvent&)>& match, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Events already queued are read first; each event that `match` refuses is dropped, not kept
    // for a later wait.
    while (XPending(m_display) > 0) {
      XEvent event;
      XNextEvent(m_display, &event);
      if (match(event)) return true;
    }
    const int left = MsLeft(end);
    if (left == 0) return false;
    pollfd fd = {ConnectionNumber(m_display), POLLIN, 0};
    // Sleeps until the connection has data or the time left runs out; either way the queue is
    // drained again, and the wait fails only once MsLeft reaches 0.
    poll(&fd, 1, left);
  }
}

void ProgramWindowProcess::SendProtocol(const char* protocol, long second, long third) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = m_window;
  event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  // The protocol's atom goes first in the data, then `second` and `third`; XFlush sends the
  // message at once instead of leaving it in Xlib's buffer.
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, protocol, False));
  event.xclient.data.l[1] = second;
  event.xclient.data.l[2] = third;
  XSendEvent(m_display, m_window, False, NoEventMask, &event);
  XFlush(m_display);
}

bool ProgramWindowProcess::WaitForWindow(const std::string& title, int timeoutMs) {
  if (!Started()) return false;
  // A map event tells of each top-level window shown; the title and the
  // process id are set before it is.
  return WaitForEvent([&](const XEvent& event) {
    // Only the map of a window whose _NET_WM_PID is the child's and whose name is `title` matches;
    // the first such window becomes m_window.
    if (event.type != MapNotify || !IsProgramWindow(event.xmap.window, title)) return false;
    m_window = event.xmap.window;
    return true;
  }, timeoutMs);
}

bool ProgramWindowProcess::IgnoresSignal(int signal) const { return SignalMaskHas("SigIgn:", signal); }

bool ProgramWindowProcess::CatchesSignal(int signal) const { return SignalMaskHas("SigCgt:", signal); }

bool ProgramWindowProcess::SignalMaskHas(const std::string& mask, int signal) const {
  // Signals above 64 do not fit the mask's 64 bits, so they count as absent, as every signal does
  // when no child runs.
  if (m_pid <= 0 || signal < 1 || signal > 64) return false;
  std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.compare(0, mask.size(), mask) != 0) continue;
    const unsigned long long bits = std::strtoull(line.c_str() + mask.size(), nullptr, 16);
    // Bit signal-1 of the hex mask stands for `signal`: in a line "SigIgn: 0000000000001000",
    // signal 13 reads bit 12, which is set.
    return ((bits >> (signal - 1)) & 1u) != 0;
  }
  return false;
}

void ProgramWindowProcess::RequestClose() {
  if (m_window != 0) SendProtocol("WM_DELETE_WINDOW", CurrentTime, 0);
}

bool ProgramWindowProcess::WindowAnswers(int timeoutMs) {
  if (m_window == 0) return false;
  // The toolkit sends the ping back to the root window, which this display
  // watches; the count tells this ping's answer from an earlier one's.
  const long stamp = ++m_pings;
  // The stamp travels in the timestamp slot and the window id in the third slot; the answer must
  // carry both back.
  SendProtocol("_NET_WM_PING", stamp, static_cast<long>(m_window));
  const Atom protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(m_display, "_NET_WM_PING", False);
  return WaitForEvent([&](const XEvent& answer) {
    return answer.type == ClientMessage && answer.xclient.message_type == protocols &&
           answer.xclient.data.l[0] == static_cast<long>(ping) && answer.xclient.data.l[1] == stamp &&
           answer.xclient.data.l[2] == static_cast<long>(m_window);
  }, timeoutMs);
}

void ProgramWindowProcess::SendSignal(int signal) {
  if (m_pid > 0) kill(m_pid, signal);
}

int ProgramWindowProcess::WaitForExit(int timeoutMs) {
  int signal = 0;
  return WaitForEnd(timeoutMs, &signal);
}

int ProgramWindowProcess::WaitForEnd(int timeoutMs, int* signal) {
  *signal = 0;
  if (m_pid <= 0) return -1;
  // The child's end interrupts nothing here, so its status is looked at in
  // short steps until the time is up.
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(m_pid, &status, WNOHANG);
    if (done == m_pid) break;
    // A waitpid error, such as for a child already reaped, counts as no end, just as a timeout
    // does.
    if (done < 0 || MsLeft(end) == 0) return -1;
    usleep(20000);
  }
  m_pid = -1;
  if (WIFSIGNALED(status)) *signal = WTERMSIG(status);
  // An exit gives its code and leaves *signal at 0; a death by signal gives -1, with the signal's
  // number in *signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
