#include "apps/flashwright/KeptIdentityFile.h"

#include <cerrno>
#include <utility>

#include "platform/SettingsStore.h"

std::string KeptIdentityFile::DefaultPath() {
  const std::string folder = SettingsStore::UserFolder();
  return folder.empty() ? folder : folder + "/kept-identities";
}

KeptIdentityFile::KeptIdentityFile(std::string path) : m_file(std::move(path)) {}

void KeptIdentityFile::SetLockWait(uint32_t maxMs, std::function<void(uint32_t ms)> wait) {
  m_file.SetLockWait(maxMs, std::move(wait));
}

int KeptIdentityFile::Read(KeptIdentities* kept, Failure* failure) {
  *kept = KeptIdentities();
  *failure = Failure::None;
  if (Path().empty()) return 0;
  LockedFile::LockFailure locked = LockedFile::LockFailure::None;
  const int held = m_file.Lock(false, &locked);
  // A program holds the lock while it changes the file: what the file holds
  // then is not known.
  if (locked == LockedFile::LockFailure::Held) {
    *failure = Failure::LockHeld;
    return held;
  }
  // A folder that takes no lock file takes no whole write either, so nobody
  // changes the file there and it reads whole without the lock.
  const int rc = ReadLocked(kept);
  m_file.Unlock();
  if (rc != 0) *failure = Failure::Read;
  return rc;
}

int KeptIdentityFile::Change(const std::function<bool(KeptIdentities&)>& change, Failure* failure) {
  *failure = Failure::Write;
  if (Path().empty()) return ENOENT;
  LockedFile::LockFailure locked = LockedFile::LockFailure::None;
  int rc = m_file.Lock(true, &locked);
  if (rc != 0) {
    if (locked == LockedFile::LockFailure::LockFile) *failure = Failure::Lock;
    if (locked == LockedFile::LockFailure::Held) *failure = Failure::LockHeld;
    return rc;
  }
  KeptIdentities kept;
  rc = ReadLocked(&kept);
  if (rc != 0) {
    *failure = Failure::Read;
  } else if (change(kept)) {
    if (kept.Empty()) {
      rc = m_file.Remove();
    } else {
      // A list the reader would refuse would put every record in it out of
      // reach.
      const std::string text = kept.Text();
      rc = text.size() > KeptIdentities::kMaxTextBytes ? EFBIG : m_file.Write(text);
    }
  }
  m_file.Unlock();
  if (rc == 0) *failure = Failure::None;
  return rc;
}

int KeptIdentityFile::ReadLocked(KeptIdentities* kept) {
  std::string text;
  bool exists = false;
  const int rc = m_file.Read(KeptIdentities::kMaxTextBytes, &text, &exists);
  if (rc != 0 || !exists) return rc;
  return KeptIdentities::Parse(text, kept);
}
