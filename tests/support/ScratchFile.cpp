/*
 * Makes one uniquely named temporary file, which Write refills for each input and the destructor
 * closes and removes.
 */
#include "support/ScratchFile.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

ScratchFile::ScratchFile(const char* suffix) {
  const char* base = std::getenv("TMPDIR");
  m_path = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/wqfuzz-XXXXXX" + suffix;
  // The suffix length tells mkstemps which trailing characters to keep; only the six X before them
  // are replaced.
  m_fd = mkstemps(&m_path[0], static_cast<int>(std::strlen(suffix)));
}

ScratchFile::~ScratchFile() {
  if (m_fd >= 0) {
    close(m_fd);
    unlink(m_path.c_str());
  }
}

bool ScratchFile::Write(const uint8_t* data, size_t size) {
  // Truncating first drops any longer earlier content, and the loop repeats short writes at the
  // right offset.
  if (m_fd < 0 || ftruncate(m_fd, 0) != 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}
