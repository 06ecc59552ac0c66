// Writes past the process's file-size limit: MakeFileSizeLimitAnError turns
// the limit's signal into the write's error, and leaves a handler the
// program set in place.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "platform/RegularFile.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace {

volatile sig_atomic_t g_handled = 0;
void CountSignal(int) { g_handled = g_handled + 1; }
void CountSignalWithInfo(int, siginfo_t*, void*) { g_handled = g_handled + 1; }

// A write of more bytes than the limit takes: its errno, 0 when it took
// every byte.
int WritePastTheLimit(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  const std::string bytes(4096, 'x');
  int rc = 0;
  for (size_t done = 0; done < bytes.size() && rc == 0;) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      rc = errno;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  ::close(fd);
  return rc;
}

TEST(RegularFile, AFileSizeLimitFailsTheWriteAndAProgramsOwnHandlerStays) {
  TempDir dir;
  const struct {
    const char* what;
    void (*handler)(int);
    void (*infoHandler)(int, siginfo_t*, void*);
    bool handled;  // the row's own handler saw the signal
  } cases[] = {
      {"default action", SIG_DFL, nullptr, false},
      {"ignored", SIG_IGN, nullptr, false},
      {"a handler of the program's", CountSignal, nullptr, true},
      {"a handler with the signal's details", nullptr, CountSignalWithInfo, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(WithFileSizeLimit(
        1024,
        [&] {
          struct sigaction own {};
          sigemptyset(&own.sa_mask);
          if (c.infoHandler != nullptr) {
            own.sa_sigaction = c.infoHandler;
            own.sa_flags = SA_SIGINFO;
          } else {
            own.sa_handler = c.handler;
          }
          if (::sigaction(SIGXFSZ, &own, nullptr) != 0) return false;
          MakeFileSizeLimitAnError();
          g_handled = 0;
          return WritePastTheLimit(dir.File("big")) == EFBIG && (g_handled > 0) == c.handled;
        },
        FileSizeSignal::Inherited));
  }
}

}  // namespace
