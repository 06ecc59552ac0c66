/*
 * Creates a uniquely named temporary file, reserves its whole size with posix_fallocate and maps
 * it shared read-write; Close undoes whichever of these steps took place and removes the file.
 * Create calls Close first, so one object holds at most one file.
 */
#include "platform/MappedTempFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

MappedTempFile::~MappedTempFile() { Close(); }

std::string MappedTempFile::TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string folder = (dir != nullptr && dir[0] != '\0') ? dir : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

int MappedTempFile::Create(char* pathTemplate, uint64_t size) {
  Close();
  // mmap takes no zero length, and a size past SIZE_MAX would be cut short by the size_t cast.
  if (size == 0 || size > static_cast<uint64_t>(SIZE_MAX)) return EINVAL;
  const int fd = mkostemp(pathTemplate, O_CLOEXEC);  // mode 0600, unique name
  if (fd < 0) return errno;
  // Reserve every block now: a full disk fails here, not as SIGBUS when a
  // page of the mapping is first written.
  int rc = posix_fallocate(fd, 0, static_cast<off_t>(size));
  void* data = MAP_FAILED;
  if (rc == 0) {
    data = mmap(nullptr, static_cast<size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) rc = errno;
  }
  // On failure the file is closed and its name removed; no member has changed.
  if (rc != 0) {
    ::close(fd);
    ::unlink(pathTemplate);
    return rc;
  }
  m_fd = fd;
  m_data = static_cast<uint8_t*>(data);
  m_size = size;
  m_path = pathTemplate;
  return 0;
}

// Each step checks its own member, so Close on a closed object does nothing.
void MappedTempFile::Close() {
  if (m_data != nullptr) munmap(m_data, static_cast<size_t>(m_size));
  if (m_fd >= 0) ::close(m_fd);
  if (!m_path.empty()) ::unlink(m_path.c_str());
  m_data = nullptr;
  m_fd = -1;
  m_size = 0;
  m_path.clear();
}
