/*
 * Points file descriptor 2 at a fresh temporary file and keeps a duplicate of the old one. On
 * destruction the old one is restored and the file removed.
 */
#include "StandardErrorFile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <unistd.h>

StandardErrorFile::StandardErrorFile() {
  const char* tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/wqtest-stderr-XXXXXX";
  std::vector<char> path(name.begin(), name.end());
  path.push_back('\0');
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return;
  m_path = path.data();
  // Flushing first sends text already buffered in stdio to the old target rather than into the
  // file.
  std::fflush(stderr);
  m_saved = ::dup(STDERR_FILENO);
  if (m_saved < 0 || ::dup2(fd, STDERR_FILENO) < 0) {
    if (m_saved >= 0) ::close(m_saved);
    m_saved = -1;
  }
  ::close(fd);
}

StandardErrorFile::~StandardErrorFile() {
  if (m_saved >= 0) {
    std::fflush(stderr);
    ::dup2(m_saved, STDERR_FILENO);
    ::close(m_saved);
  }
  if (!m_path.empty()) ::unlink(m_path.c_str());
}

std::string StandardErrorFile::Text() const {
  if (m_path.empty()) return "";
  // Text still buffered in stdio must reach the file before the file is read back.
  std::fflush(stderr);
  std::ifstream in(m_path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}
