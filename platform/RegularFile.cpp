#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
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

FILE* OpenRegularFileForReading(const char* path) { return OpenChecked(path, O_RDONLY, "rb"); }

FILE* CreateRegularFile(const char* path) {
  if (path == nullptr) return nullptr;
  struct stat st;
  // An existing non-regular file is refused before O_TRUNC could touch it.
  if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return nullptr;
  return OpenChecked(path, O_RDWR | O_CREAT | O_TRUNC, "w+b");
}
