#include "platform/RegularFile.h"

#include <algorithm>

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
