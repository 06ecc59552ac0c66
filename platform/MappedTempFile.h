#pragma once
// A temporary file mapped shared read-write into memory: created with a
// unique name (mode 0600), its whole size reserved on disk before mapping so
// a full disk is a failure result, never a fault on first touch. The file
// stays visible until Close, which unmaps, closes and deletes it.
#include <cstddef>
#include <cstdint>
#include <string>

class MappedTempFile {
 public:
  MappedTempFile() = default;
  ~MappedTempFile();
  MappedTempFile(const MappedTempFile&) = delete;
  MappedTempFile& operator=(const MappedTempFile&) = delete;

  // The folder for temporary files: $TMPDIR when set, else /tmp.
  static std::string TempFolder();

  // pathTemplate ends in "XXXXXX" and receives the file's name. 0, or a
  // positive errno (ENOSPC for a full disk, EFBIG past the file-size limit
  // of a process that makes it an error, see MakeFileSizeLimitAnError);
  // nothing is left behind on failure.
  int Create(char* pathTemplate, uint64_t size);
  void Close();

  bool IsOpen() const { return m_data != nullptr; }
  uint8_t* Data() const { return m_data; }
  uint64_t Size() const { return m_size; }

 private:
  uint8_t* m_data = nullptr;
  int m_fd = -1;
  uint64_t m_size = 0;
  std::string m_path;
};
