/*
 * Loads two INI files, a defaults file and a user file, into flat lists of group/key/value entries
 * and answers lookups from the user list first and the defaults second. The constructor, SetPaths
 * and Reload all call LoadLocked with m_mutex held, and each getter takes the same lock, so a
 * reader sees one whole load. A user file with any entry in a secret group is refused whole when
 * its mode grants group or others any permission. The refusal is kept as a message and written to
 * stderr, and lookups then use the defaults alone.
 */
#include "platform/SettingsStore.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <strings.h>

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>

#include "platform/ProgramFolder.h"

namespace {
// Compared without regard to ASCII case by IsSecretGroup; one entry in either group puts the whole
// user file under the permission check in LoadLocked.
const char* const kSecretGroups[] = {"access", "phrases"};

bool EqualNoCase(const std::string& a, const std::string& b) {
  // Sizes are compared first, so strcasecmp only decides between strings of equal length.
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}
}  // namespace

SettingsStore& SettingsStore::Instance() {
  // A function-local static is built once, on the first call, with thread-safe initialization;
  // that first caller pays for reading both files.
  static SettingsStore store;
  return store;
}

// The paths are set in the initializer list before LoadLocked runs; the lock is taken even here so
// that every call of LoadLocked has m_mutex held.
SettingsStore::SettingsStore() : m_defaultsPath(DefaultDefaultsPath()), m_userPath(DefaultUserPath()) {
  std::lock_guard<std::mutex> lock(m_mutex);
  LoadLocked();
}

std::string SettingsStore::DefaultDefaultsPath() {
  const std::string folder = ProgramFolder();
  // With no program folder there is no defaults file: the empty path makes ReadEntries return
  // false and leaves the defaults list empty.
  if (folder.empty()) return std::string();
  return folder + "/settings.ini";
}

std::string SettingsStore::UserFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // Only an absolute XDG_CONFIG_HOME is used; a relative one falls through to HOME, e.g.
  // XDG_CONFIG_HOME=cfg with HOME=/home/u gives /home/u/.config/wqii.
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    // Without an absolute HOME there is no user folder, and the empty string carries through
    // DefaultUserPath as "no user file".
    if (home == nullptr || home[0] != '/') return std::string();
    base = std::string(home) + "/.config";
  }
  return base + "/wqii";
}

std::string SettingsStore::DefaultUserPath() {
  const std::string folder = UserFolder();
  return folder.empty() ? folder : folder + "/settings.ini";
}

bool SettingsStore::IsSecretGroup(const std::string& group) {
  for (const char* g : kSecretGroups)
    if (EqualNoCase(group, g)) return true;
  return false;
}

void SettingsStore::SetPaths(const std::string& defaultsPath, const std::string& userPath) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_defaultsPath = defaultsPath;
  m_userPath = userPath;
  // The reload happens under the same lock as the path change, so no reader sees the new paths
  // paired with entries from the old files.
  LoadLocked();
}

// The default paths are worked out again on each call, so environment changes made since
// construction take effect.
void SettingsStore::UseDefaultPaths() { SetPaths(DefaultDefaultsPath(), DefaultUserPath()); }

void SettingsStore::Reload() {
  std::lock_guard<std::mutex> lock(m_mutex);
  LoadLocked();
}

bool SettingsStore::ReadEntries(const std::string& path, std::vector<Entry>* out) {
  out->clear();
  if (path.empty()) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The whole file is read raw and parsed from memory, so wxFileConfig works on a copy rather than
  // on the path.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  wxLogNull quiet;  // a malformed line must not become a message box
  wxMemoryInputStream stream(bytes.data(), bytes.size());
  wxFileConfig config(stream, wxConvUTF8);
  // Values are taken literally: a "$VAR" in a value stays as written instead of being filled in
  // from the environment.
  config.SetExpandEnvVars(false);
  wxString group;
  long groupCookie = 0;
  // Only groups at the root are walked; entries before any [group] and entries of nested subgroups
  // are not collected.
  for (bool g = config.GetFirstGroup(group, groupCookie); g; g = config.GetNextGroup(group, groupCookie)) {
    // Enumeration cookies belong to the current path; entering the group for the entry walk and
    // returning to "/" afterwards keeps groupCookie valid for GetNextGroup.
    config.SetPath("/" + group);
    wxString key;
    long keyCookie = 0;
    for (bool k = config.GetFirstEntry(key, keyCookie); k; k = config.GetNextEntry(key, keyCookie)) {
      wxString value;
      config.Read(key, &value);
      // Entries keep the order wxFileConfig gives them, and FindLocked returns the first match in
      // that order.
      out->push_back({group.ToStdString(wxConvUTF8), key.ToStdString(wxConvUTF8),
                      value.ToStdString(wxConvUTF8)});
    }
    config.SetPath("/");
  }
  // True means the file could be opened; a file with no groups still succeeds with an empty list.
  return true;
}

void SettingsStore::LoadLocked() {
  // The result is ignored: a missing defaults file just leaves m_defaults empty, because
  // ReadEntries clears it first.
  ReadEntries(m_defaultsPath, &m_defaults);
  // The user state is reset before reading, so a missing or refused file never leaves entries or a
  // message from an earlier load.
  m_user.clear();
  m_userUsed = false;
  m_userMessage.clear();
  std::vector<Entry> user;
  // A missing or unreadable user file is not an error: m_userUsed stays false and the message
  // stays empty.
  if (!ReadEntries(m_userPath, &user)) return;
  bool holdsSecret = false;
  for (const Entry& e : user)
    if (IsSecretGroup(e.group)) holdsSecret = true;
  struct stat st;
  // The mode is checked only when a secret group is present. E.g. mode 0644 with an [access] entry
  // has group and other read bits set and is refused, while 0600 passes. If stat fails, the file
  // is used.
  if (holdsSecret && stat(m_userPath.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    m_userMessage = "The settings file " + m_userPath +
                    " holds secrets and can be read by other users, so it is not used. "
                    "Run: chmod 600 " + m_userPath;
    // Only the path is printed, never a value from the file.
    std::fprintf(stderr, "%s\n", m_userMessage.c_str());
    return;
  }
  m_user = std::move(user);
  m_userUsed = true;
}

const SettingsStore::Entry* SettingsStore::FindLocked(const std::vector<Entry>& entries,
                                                      const std::string& group,
                                                      const std::string& key) const {
  // A linear search compares both group and key without regard to ASCII case; the first match
  // wins.
  for (const Entry& e : entries)
    if (EqualNoCase(e.group, group) && EqualNoCase(e.key, key)) return &e;
  return nullptr;
}

bool SettingsStore::GetText(const std::string& group, const std::string& key, std::string* value) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The user list is searched first, so a key there overrides the same key in the defaults; after
  // a refusal the user list is empty and the defaults serve alone.
  const Entry* e = FindLocked(m_user, group, key);
  if (e == nullptr) e = FindLocked(m_defaults, group, key);
  if (e == nullptr) return false;
  // A null value turns the call into a presence test.
  if (value != nullptr) *value = e->value;
  return true;
}

bool SettingsStore::GetAccessCode(const std::string& key, uint32_t* code) const {
  std::string text;
  if (!GetText("access", key, &text)) return false;
  // The value must be exactly ten characters: "0x" or "0X" and eight hex digits, so it always fits
  // 32 bits. E.g. "0x1A" is refused for its length.
  if (text.size() != 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  uint32_t v = 0;
  for (size_t i = 2; i < text.size(); ++i) {
    const char c = text[i];
    uint32_t d;
    if (c >= '0' && c <= '9') d = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<uint32_t>(c - 'A' + 10);
    else return false;
    // Each digit shifts in four bits: the digits of "0x0000012F" leave v = 0x12F.
    v = (v << 4) | d;
  }
  // code is written only on success, so a malformed value leaves the caller's variable untouched.
  if (code != nullptr) *code = v;
  return true;
}

std::string SettingsStore::UserFileMessage() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_userMessage;
}

bool SettingsStore::UserFileUsed() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_userUsed;
}

std::string SettingsStore::DefaultsPath() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_defaultsPath;
}

std::string SettingsStore::UserPath() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_userPath;
}
