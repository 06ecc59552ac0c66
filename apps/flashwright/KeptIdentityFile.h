#pragma once
// The kept identity records on disk: one file in the user's configuration
// folder, beside the user settings, shared by every Flashwright the user
// runs. It is read when a record may be offered, so a record kept by a
// program that has ended since is offered, and one that another program's
// upgrade has given back to its device is not. A change takes the lock,
// reads what the file holds and changes only the entries it names, so two
// programs keep both their records.
//
// Results: 0, a positive errno (EWOULDBLOCK for a lock another program
// kept past the wait, EFBIG for a list that would pass the size a read
// takes), -400 (no plain file, or too large) or -440 (not a list of kept
// records).
#include <cstdint>
#include <functional>
#include <string>

#include "apps/flashwright/KeptIdentities.h"
#include "platform/LockedFile.h"

class KeptIdentityFile {
 public:
  // Which part failed: the file as it stands could not be read, the changed
  // list could not be written (its folder could not be made either), the
  // lock file could not be opened or locked, or another program kept the
  // lock past the wait.
  enum class Failure { None, Read, Write, Lock, LockHeld };

  // "kept-identities" in the user's configuration folder; empty when the
  // user has none.
  static std::string DefaultPath();

  explicit KeptIdentityFile(std::string path);

  // What the file holds now; no file holds no record. A failure is Read or
  // LockHeld.
  int Read(KeptIdentities* kept, Failure* failure);
  // Under the lock: the file's list given to `change`, which answers whether
  // it changed it; a changed list is written back whole, and a list left
  // empty removes the file. A file that cannot be read is left as it stands:
  // it may hold another program's records, or a later version's; so is one
  // whose changed list would be larger than a read takes.
  int Change(const std::function<bool(KeptIdentities&)>& change, Failure* failure);

  // The longest wait for a lock another program holds, and how each slice
  // of it is waited out.
  void SetLockWait(uint32_t maxMs, std::function<void(uint32_t ms)> wait);

  const std::string& Path() const { return m_file.Path(); }
  std::string LockPath() const { return m_file.LockPath(); }

 private:
  int ReadLocked(KeptIdentities* kept);

  LockedFile m_file;
};
