/*
 * Takes a flock on "<path>.lock" in a forked child, so the lock belongs to another process. Two
 * pipes link the two sides: the child reports on ready whether it got the lock, then blocks
 * reading release until LetGo closes the parent's end, and its exit drops the lock.
 */
#include "support/LockHolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

LockHolder::LockHolder(const std::string& path, int how) {
  int ready[2], release[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return;
  if (::pipe2(release, O_CLOEXEC) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  m_pid = ::fork();
  if (m_pid == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    const int fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const char held = fd >= 0 && ::flock(fd, how) == 0 ? 'y' : 'n';
    if (::write(ready[1], &held, 1) != 1) _exit(1);
    // Until the other end closes.
    char c = 0;
    while (::read(release[0], &c, 1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  m_release = release[1];
  char held = 0;
  m_held = m_pid > 0 && ::read(ready[0], &held, 1) == 1 && held == 'y';
  ::close(ready[0]);
}

LockHolder::~LockHolder() { LetGo(); }

void LockHolder::LetGo() {
  // Closing first gives the child end of file on its read; waiting before the close would hang,
  // because the child only ends after that read returns.
  if (m_release >= 0) ::close(m_release);
  m_release = -1;
  if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
  m_pid = -1;
}
