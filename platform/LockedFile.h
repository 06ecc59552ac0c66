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
#include <cstdint>
#include <functional>
#include <string>

class LockedFile {
 public:
  explicit LockedFile(std::string path);
  ~LockedFile();
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // Which step of a Lock failed: the folder could not be made, the lock file
  // could not be opened or locked, or another holder kept the lock for the
  // whole wait.
  enum class LockFailure { None, Folder, LockFile, Held };

  // Takes the lock. The folder is made (0700, as every missing folder above
  // it) and the lock file (0600) when missing. While another holder keeps
  // the lock, it is tried again after each slice of the wait, up to the
  // longest wait (SetLockWait); past that the result is EWOULDBLOCK. A
  // holder keeps it only for a read and a write, but a program stopped or
  // frozen while holding it must not hold up every other.
  int Lock(bool exclusive, LockFailure* failure = nullptr);
  void Unlock();

  // The longest a Lock waits for another holder, and how it waits out each
  // slice (SleepMs unless given): a window keeps painting through it.
  static constexpr uint32_t kDefaultLockWaitMs = 3000;
  static constexpr uint32_t kLockSliceMs = 100;
  void SetLockWait(uint32_t maxMs, std::function<void(uint32_t ms)> wait);

  // The whole file, at most maxBytes, into *text; *exists false (and 0) when
  // there is no file.
  int Read(size_t maxBytes, std::string* text, bool* exists) const;
  // Replaces the file by `text`, whole. Only under the exclusive lock.
  int Write(const std::string& text);
  // Removes the file; none there is no failure. Only under the exclusive lock.
  int Remove();

  const std::string& Path() const { return m_path; }
  std::string LockPath() const { return m_path + ".lock"; }

 private:
  std::string m_path;
  std::string m_folder;
  int m_lockFd = -1;
  bool m_exclusive = false;
  uint32_t m_maxLockWaitMs = kDefaultLockWaitMs;
  std::function<void(uint32_t ms)> m_lockWait;
};
