#include "platform/RegularFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kWriteFailed = -410;
constexpr int kNameAttempts = 64;

// Opens a new file in `folder` under a name no other writer picks, created
// with `mode` (the mask narrows it). -1 with errno set when none could be
// made.
int CreateTemporary(const std::string& folder, unsigned mode, std::string* name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "/.wqtmp-%ld-%u-%lx", static_cast<long>(::getpid()), counter++,
                  static_cast<unsigned long>(ts.tv_nsec));
    *name = folder + suffix;
    const int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

int WriteAllBytes(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return kWriteFailed;
    done += static_cast<size_t>(n);
  }
  return 0;
}

FILE* OpenChecked(const char* path, int flags, const char* mode) {
  if (path == nullptr) return nullptr;
  // O_NONBLOCK keeps the open of a FIFO from waiting for its other end; the
  // flag is cleared again once the descriptor is known to be a plain file.
  const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  FILE* f = ::fdopen(fd, mode);
  if (f == nullptr) ::close(fd);
  return f;
}
}  // namespace

void MakeFileSizeLimitAnError() {
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) != 0) return;
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, nullptr);
}

FILE* OpenRegularFileForReading(const char* path) { return OpenChecked(path, O_RDONLY, "rb"); }

FILE* CreateRegularFile(const char* path) {
  if (path == nullptr) return nullptr;
  struct stat st;
  // An existing non-regular file is refused before O_TRUNC could touch it.
  if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return nullptr;
  return OpenChecked(path, O_RDWR | O_CREAT | O_TRUNC, "w+b");
}

FILE* CreateNewRegularFile(const char* path) {
  // O_EXCL refuses any existing name, a FIFO or a link included, without
  // opening it.
  return OpenChecked(path, O_RDWR | O_CREAT | O_EXCL, "w+b");
}

bool ReadRegularFileCapped(const char* path, size_t maxBytes, std::string& out) {
  out.clear();
  FILE* f = OpenRegularFileForReading(path);
  if (f == nullptr) return false;
  struct stat st;
  bool ok = ::fstat(::fileno(f), &st) == 0 && st.st_size >= 0 &&
            static_cast<unsigned long long>(st.st_size) <= maxBytes;
  if (ok) {
    // One byte more than the size on record shows a file that grew; the
    // buffer then grows up to one byte past the cap.
    size_t have = 0;
    out.resize(std::min(static_cast<size_t>(st.st_size), maxBytes) + 1);
    for (;;) {
      if (have == out.size()) {
        if (have > maxBytes) break;
        out.resize(std::min(have * 2, maxBytes + 1));
      }
      const size_t n = std::fread(&out[have], 1, out.size() - have, f);
      if (n == 0) break;
      have += n;
    }
    ok = have <= maxBytes && std::ferror(f) == 0;
    out.resize(ok ? have : 0);
  }
  if (std::fclose(f) != 0) ok = false;
  if (!ok) std::string().swap(out);
  return ok;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int ReplaceFileWhole(const std::string& path, const std::string& bytes, std::optional<unsigned> mode) {
  MakeFileSizeLimitAnError();
  std::string temp;
  const int fd = CreateTemporary(FolderOf(path), mode ? *mode : 0666u, &temp);
  if (fd < 0) return errno;
  int rc = 0;
  struct stat old;
  if (mode) {
    // The mask narrowed the mode at the create; the owner must be able to
    // read the file back whatever the mask.
    if (::fchmod(fd, *mode) != 0) rc = errno;
  } else if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    if (::fchmod(fd, old.st_mode & 07777) != 0) rc = errno;
  }
  if (rc == 0) rc = WriteAllBytes(fd, bytes.data(), bytes.size());
  if (rc == 0 && ::fsync(fd) != 0) rc = errno;
  if (::close(fd) != 0 && rc == 0) rc = errno;
  if (rc == 0 && ::rename(temp.c_str(), path.c_str()) != 0) rc = errno;
  if (rc != 0) ::unlink(temp.c_str());
  return rc;
}

int SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int rc = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return rc;
}
