#pragma once
// One scratch file for a whole fuzzing run, rewritten for every input and
// removed when it goes: the readers under test take paths.
#include <cstddef>
#include <cstdint>
#include <string>

class ScratchFile {
 public:
  // A new file in $TMPDIR (else /tmp) whose name ends in suffix.
  explicit ScratchFile(const char* suffix);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Replaces the content: false when the file could not be written.
  bool Write(const uint8_t* data, size_t size);
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
  int m_fd = -1;
};
