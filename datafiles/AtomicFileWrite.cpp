#include "datafiles/AtomicFileWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace {
constexpr int kWriteFailed = -410;
constexpr int kNameAttempts = 64;
constexpr char kLineEnd[] = "\r\n";

// A link is followed to the file it names, so the rename replaces that file
// and not the link. A dangling link is replaced as it stands.
std::string ResolveTarget(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Opens a new file beside the target. The mode 0666 lets the kernel apply
// the umask (and a default ACL) to a file that replaces nothing.
int CreateTemporary(const std::string& folder, std::string* name) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "/.wqtmp-%ld-%u-%lx", static_cast<long>(getpid()), counter++,
                  static_cast<unsigned long>(ts.tv_nsec));
    *name = folder + suffix;
    const int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool WriteAllBytes(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The rename is on disk once the folder is; the new content already is, so
// a failure here changes nothing about the result.
void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}
}  // namespace

int WriteFileAtomically(const std::string& path, const std::string& bytes) {
  if (path.empty()) return kWriteFailed;
  const std::string target = ResolveTarget(path);
  const std::string folder = FolderOf(target);
  std::string temp;
  const int fd = CreateTemporary(folder, &temp);
  if (fd < 0) return kWriteFailed;

  bool ok = true;
  struct stat old;
  if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ok = fchmod(fd, old.st_mode & 07777) == 0;
  ok = ok && WriteAllBytes(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    return kWriteFailed;
  }
  SyncFolder(folder);
  return 0;
}

int WriteFileAtomically(const std::string& path, const std::vector<std::string>& lines) {
  size_t size = 0;
  for (const std::string& line : lines) size += line.size() + sizeof kLineEnd - 1;
  std::string bytes;
  bytes.reserve(size);
  for (const std::string& line : lines) {
    bytes += line;
    bytes += kLineEnd;
  }
  return WriteFileAtomically(path, bytes);
}
