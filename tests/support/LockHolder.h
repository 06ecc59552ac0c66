#pragma once
// Another program that holds the lock of a shared file ("<path>.lock", by
// flock) until told to let go: a child process, so the lock is another
// process's as it would be another program's.
#include <sys/types.h>

#include <string>

class LockHolder {
 public:
  // Holds `how` (LOCK_EX or LOCK_SH) on "<path>.lock", made when missing.
  LockHolder(const std::string& path, int how);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // Whether the child took the lock.
  bool Held() const { return m_held; }
  // Returns once the child has ended, its lock with it.
  void LetGo();

 private:
  pid_t m_pid = -1;
  int m_release = -1;
  bool m_held = false;
};
