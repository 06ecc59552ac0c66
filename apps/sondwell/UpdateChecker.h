#pragma once
// Sondwell's check for newer program and firmware versions: it downloads the
// maker's version list over HTTP into the data folder, keeps its rows in
// memory, compares dotted versions and builds the links of the two update
// notices. The main window holds one for its whole life; nothing in the
// program starts it.
//
// The server is the `update_host` setting ([settings], host or host:port);
// a value of another form counts as unset, and then nothing is fetched and
// no link is built. Every value a link carries is percent-encoded, so a row
// of the downloaded list cannot add query items or change the address.
#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

struct UpdateCheckerOptions {
  // Connection attempts, and the wait between two of them.
  int attempts = 6;
  uint32_t retryDelayMs = 5000;
  // The socket time-out of every wait for the server.
  long socketTimeoutS = 10;
  // The whole fetch, from the first connection attempt to the end of the
  // body, without the waits between attempts.
  uint32_t fetchLimitMs = 60000;
  // Where the local copy of the list goes; empty: the program folder.
  std::string dataFolder;
};

class UpdateChecker {
 public:
  // The largest list taken, downloaded or read.
  static constexpr size_t kMaxListBytes = 1024 * 1024;
  // The most a reply's status and header lines may take, in all.
  static constexpr size_t kMaxHeaderBytes = 64 * 1024;
  static constexpr const char* kListPath = "/su/WQ_Update.csv";
  static constexpr const char* kListFile = "WQ_Update.csv";

  UpdateChecker() = default;
  explicit UpdateChecker(const UpdateCheckerOptions& options) : m_options(options) {}
  UpdateChecker(const UpdateChecker&) = delete;
  UpdateChecker& operator=(const UpdateChecker&) = delete;

  void SetOptions(const UpdateCheckerOptions& options) { m_options = options; }
  const UpdateCheckerOptions& Options() const { return m_options; }
  // <data folder>/WQ_Update.csv.
  std::string LocalFilePath() const;

  // Downloads the list into the local file. True only when the server
  // answered 200 with header lines of at most kMaxHeaderBytes and a complete
  // body of at most kMaxListBytes (its Content-Length bytes when it names
  // one, else all up to the close), all within fetchLimitMs, and the file
  // holds it; on every other path no local file is left.
  bool GetUpdateInfoFile();
  // Reads the local file into the rows: 0, or -400 when it is missing,
  // unreadable, larger than kMaxListBytes, or not valid in the encoding its
  // byte-order mark names (the rows are then kept).
  int Update_prj_info();

  // The firmware key of a logger family and hardware generation; empty for
  // a type code without one.
  wxString prj_str_from_HWID(unsigned typeCode, unsigned hwVersion) const;
  bool Is_SW_UpdateAvailable(const wxString& key, const wxString& current) const;
  bool Is_FW_UpdateAvailable(unsigned typeCode, unsigned hwVersion, float fwVersion) const;
  wxString GetLastestSW(const wxString& key) const;
  wxString GetLastestFW(unsigned typeCode, unsigned hwVersion) const;
  wxString GetSW(const wxString& key, const wxString& current) const;
  wxString GetFW(unsigned typeCode, unsigned hwVersion, float fwVersion, unsigned serial,
                 const wxString& swVersion) const;
  // 1 when a is the higher dotted version, -1 when lower, 0 otherwise.
  int ver_cmp(const wxString& a, const wxString& b) const;

  size_t RowCount() const { return m_keys.size(); }
  const wxString& Key(size_t i) const { return m_keys[i]; }
  const wxString& Version(size_t i) const { return m_versions[i]; }
  const wxString& ThirdColumn(size_t i) const { return m_thirdColumn[i]; }

 private:
  // Index of the last row with `key`, or -1.
  long FindRow(const wxString& key) const;

  UpdateCheckerOptions m_options;
  std::vector<wxString> m_keys;
  std::vector<wxString> m_versions;
  std::vector<wxString> m_thirdColumn;
};
