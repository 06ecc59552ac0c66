#include "apps/flashwright/KeptIdentityFile.h"

#include <cerrno>
#include <utility>

#include "platform/SettingsStore.h"

std::string KeptIdentityFile::DefaultPath() {
  const std::string folder = SettingsStore::UserFolder();
  return folder.empty() ? folder : folder + "/kept-identities";
}

KeptIdentityFile::KeptIdentityFile(std::string path) : m_file(std::move(path)) {}

int KeptIdentityFile::Read(KeptIdentities* kept) {
  *kept = KeptIdentities();
  if (Path().empty()) return 0;
  // A folder that takes no lock file takes no whole write either, so nobody
  // changes the file there and it reads whole without the lock.
  m_file.Lock(false);
  const int rc = ReadLocked(kept);
  m_file.Unlock();
  return rc;
}

int KeptIdentityFile::Change(const std::function<bool(KeptIdentities&)>& change, Failure* failure) {
  *failure = Failure::Write;
  if (Path().empty()) return ENOENT;
  int rc = m_file.Lock(true);
  if (rc != 0) return rc;
  KeptIdentities kept;
  rc = ReadLocked(&kept);
  if (rc != 0) {
    *failure = Failure::Read;
  } else if (change(kept)) {
    rc = kept.Empty() ? m_file.Remove() : m_file.Write(kept.Text());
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
