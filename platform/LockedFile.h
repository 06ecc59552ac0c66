#pragma once
// A small file that programs of one user share and change at once (each for
// its own entries): a change takes an exclusive lock, reads the file as it
// stands, and writes it whole; a reader takes a shared lock. The lock is
// held on a file of its own beside the data ("<path>.lock"), since a whole
// write renames a new file over the data and so replaces its inode: a lock
// on the data file itself would be left on the file that was replaced.
//
// A whole write goes to a temporary file in the same folder (mode 0600,
// readable by the user alone), is synced to disk, renamed over the file,
// and the folder synced: a program killed midway, or a full disk, leaves
// the old file or the new one, never a part of either.
//
// Results: 0, a positive errno, or -400 for a file that is no plain file or
// is larger than a read takes.
#include <cstddef>
#include <string>

class LockedFile {
 public:
  explicit LockedFile(std::string path);
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // Takes the lock, waiting while another holder keeps it (holders keep it
  // only for a read and a write). The folder is made (0700, as every
  // missing folder above it) and the lock file (0600) when missing.
  int Lock(bool exclusive);
  void Unlock();

  // The whole file, at most maxBytes, into *text; *exists false (and 0) when
  // there is no file.
  int Read(size_t maxBytes, std::string* text, bool* exists) const;
  // Replaces the file by `text`, whole. Only under the exclusive lock.
  int Write(const std::string& text);
  // Removes the file; none there is no failure. Only under the exclusive lock.
  int Remove();

  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
  std::string m_folder;
  int m_lockFd = -1;
  bool m_exclusive = false;
};
