#pragma once
// The kept identity records on disk: one file in the user's configuration
// folder, beside the user settings, shared by every Flashwright the user
// runs. It is read when a record may be offered, so a record kept by a
// program that has ended since is offered, and one that another program's
// upgrade has given back to its device is not. A change takes the lock,
// reads what the file holds and changes only the entries it names, so two
// programs, each on its own port, keep both their records.
//
// Results: 0, a positive errno, -400 (no plain file, or too large) or -440
// (not a list of kept records).
#include <functional>
#include <string>

#include "apps/flashwright/KeptIdentities.h"
#include "platform/LockedFile.h"

class KeptIdentityFile {
 public:
  // Which part of a change failed: the file as it stands could not be read,
  // or the changed list could not be written.
  enum class Failure { None, Read, Write };

  // "kept-identities" in the user's configuration folder; empty when the
  // user has none.
  static std::string DefaultPath();

  explicit KeptIdentityFile(std::string path);

  // What the file holds now; no file holds no record.
  int Read(KeptIdentities* kept);
  // Under the lock: the file's list given to `change`, which answers whether
  // it changed it; a changed list is written back whole, and a list left
  // empty removes the file. A file that cannot be read is left as it stands:
  // it may hold another program's records, or a later version's.
  int Change(const std::function<bool(KeptIdentities&)>& change, Failure* failure);

  const std::string& Path() const { return m_file.Path(); }

 private:
  int ReadLocked(KeptIdentities* kept);

  LockedFile m_file;
};
