#pragma once
// The process's standard error into a file for the object's life, readable
// at any time: what a program writes there across several steps of a test,
// each step reading what it has written so far. Standard error is back as
// it was once the object goes.
#include <string>

class StandardErrorFile {
 public:
  StandardErrorFile();
  ~StandardErrorFile();
  StandardErrorFile(const StandardErrorFile&) = delete;
  StandardErrorFile& operator=(const StandardErrorFile&) = delete;

  bool Capturing() const { return m_saved >= 0; }
  // Everything written to the standard error since the object was made.
  std::string Text() const;

 private:
  std::string m_path;
  int m_saved = -1;  // the standard error as it was
};
