#pragma once
// The one settings store of the system: a defaults file shipped in the
// program folder ("settings.ini"), overridden key by key by the user's file
// "$XDG_CONFIG_HOME/wqii/settings.ini" (default ~/.config).
//
// Groups that hold secrets (the device access codes in [access], the image
// pass phrases in [phrases]) are only taken from a user file that nobody but
// its owner can read; such a file that group or others can read is refused
// whole, and the defaults serve. Values read from here are never logged.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class SettingsStore {
 public:
  // The process-wide store; loads from the default paths on first use.
  static SettingsStore& Instance();

  SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Points the store at other files and reloads (tests). An empty path means
  // "no such file".
  void SetPaths(const std::string& defaultsPath, const std::string& userPath);
  // Back to the program folder's defaults and the user's config file.
  void UseDefaultPaths();
  // Reads both files again.
  void Reload();

  // The value of group/key (key compared without regard to ASCII case);
  // false when neither file holds it.
  bool GetText(const std::string& group, const std::string& key, std::string* value) const;
  // A 4-byte device access code from [access]: "0x" and 8 hex digits.
  // False when the key is missing or its value is malformed.
  bool GetAccessCode(const std::string& key, uint32_t* code) const;

  // Why the user file was refused; empty when it was used or absent.
  std::string UserFileMessage() const;
  bool UserFileUsed() const;

  std::string DefaultsPath() const;
  std::string UserPath() const;

  static std::string DefaultDefaultsPath();
  static std::string DefaultUserPath();
  // The user's configuration folder, where the user file lies and where
  // the programs keep what must outlive them: "$XDG_CONFIG_HOME/wqii"
  // (default ~/.config/wqii); empty when neither names an absolute path.
  static std::string UserFolder();
  static bool IsSecretGroup(const std::string& group);

 private:
  struct Entry {
    std::string group;
    std::string key;
    std::string value;
  };
  void LoadLocked();
  static bool ReadEntries(const std::string& path, std::vector<Entry>* out);
  const Entry* FindLocked(const std::vector<Entry>& entries, const std::string& group,
                          const std::string& key) const;

  mutable std::mutex m_mutex;
  std::string m_defaultsPath;
  std::string m_userPath;
  std::vector<Entry> m_defaults;
  std::vector<Entry> m_user;
  bool m_userUsed = false;
  std::string m_userMessage;
};
