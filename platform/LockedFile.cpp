#include "platform/LockedFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/RegularFile.h"
#include "platform/Time.h"

namespace {
constexpr int kErrFile = -400;
constexpr int kErrWrite = -410;
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// The folder and every missing folder above it, each readable by the user
// alone, as a configuration folder is made.
int MakeFolders(const std::string& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  if (errno != ENOENT) return errno;
  const std::string parent = FolderOf(folder);
  if (parent != folder) {
    const int rc = MakeFolders(parent);
    if (rc != 0) return rc;
  }
  if (::mkdir(folder.c_str(), kFolderMode) != 0) return errno == EEXIST ? 0 : errno;
  // The process's mask narrows mkdir's mode: a folder the owner could not
  // write into would take no file.
  return ::chmod(folder.c_str(), kFolderMode) == 0 ? 0 : errno;
}
}  // namespace

LockedFile::LockedFile(std::string path) : m_path(std::move(path)), m_folder(FolderOf(m_path)) {}

LockedFile::~LockedFile() { Unlock(); }

int LockedFile::Lock(bool exclusive, LockFailure* failure) {
  Unlock();
  LockFailure failed = LockFailure::Folder;
  int rc = MakeFolders(m_folder);
  int fd = -1;
  if (rc == 0) {
    failed = LockFailure::LockFile;
    fd = ::open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, kFileMode);
    if (fd < 0) rc = errno;
  }
  if (fd >= 0) {
    // As for the folder: the mask must not leave a lock file the owner
    // cannot open again. One that is not the owner's keeps its mode.
    ::fchmod(fd, kFileMode);
    // flock has no time-out of its own: the lock is tried without waiting,
    // once more after each slice.
    uint32_t waited = 0;
    for (;;) {
      rc = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0 ? 0 : errno;
      if (rc == EINTR) continue;
      if (rc != EWOULDBLOCK || waited >= m_maxLockWaitMs) break;
      const uint32_t slice = std::min(kLockSliceMs, m_maxLockWaitMs - waited);
      if (m_lockWait)
        m_lockWait(slice);
      else
        SleepMs(slice);
      waited += slice;
    }
    if (rc == EWOULDBLOCK) failed = LockFailure::Held;
    if (rc != 0) ::close(fd);
  }
  if (failure != nullptr) *failure = rc == 0 ? LockFailure::None : failed;
  if (rc != 0) return rc;
  m_lockFd = fd;
  m_exclusive = exclusive;
  return 0;
}

void LockedFile::SetLockWait(uint32_t maxMs, std::function<void(uint32_t ms)> wait) {
  m_maxLockWaitMs = maxMs;
  m_lockWait = std::move(wait);
}

void LockedFile::Unlock() {
  // Closing the descriptor releases its lock.
  if (m_lockFd >= 0) ::close(m_lockFd);
  m_lockFd = -1;
  m_exclusive = false;
}

int LockedFile::Read(size_t maxBytes, std::string* text, bool* exists) const {
  text->clear();
  *exists = false;
  // O_NONBLOCK keeps the open of a FIFO put there from waiting.
  const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? 0 : errno;
  *exists = true;
  struct stat st;
  int rc = ::fstat(fd, &st) == 0 ? 0 : errno;
  if (rc == 0 && (!S_ISREG(st.st_mode) || st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > maxBytes))
    rc = kErrFile;
  // One byte past the size on record shows a file that grew meanwhile.
  std::vector<char> buffer(rc == 0 ? static_cast<size_t>(st.st_size) + 1 : 0);
  size_t have = 0;
  while (rc == 0 && have < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + have, buffer.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) rc = errno;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  if (rc == 0 && have > static_cast<size_t>(st.st_size)) rc = kErrFile;
  ::close(fd);
  if (rc == 0) text->assign(buffer.data(), have);
  return rc;
}

int LockedFile::Write(const std::string& text) {
  if (m_lockFd < 0 || !m_exclusive) return kErrWrite;
  const int rc = ReplaceFileWhole(m_path, text, kFileMode);
  return rc != 0 ? rc : SyncFolder(m_folder);
}

int LockedFile::Remove() {
  if (m_lockFd < 0 || !m_exclusive) return kErrWrite;
  if (::unlink(m_path.c_str()) != 0) return errno == ENOENT ? 0 : errno;
  return SyncFolder(m_folder);
}
