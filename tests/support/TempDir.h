#pragma once
// A private temporary folder, removed with everything in it on destruction.
#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return m_path; }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// Writes bytes to a file; false on failure.
bool WriteFileBytes(const std::string& path, const std::string& bytes, int mode = 0644);
// Whole file content; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
