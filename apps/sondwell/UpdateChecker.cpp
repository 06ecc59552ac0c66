#include "apps/sondwell/UpdateChecker.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <wx/filename.h>
#include <wx/protocol/http.h>

#include "datafiles/AtomicFileWrite.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"

namespace {

constexpr const char* kPagePath = "/su/ud.php";
constexpr unsigned short kDefaultPort = 80;

// The update server as the setting names it: a host name or address, and
// an optional port.
struct UpdateHost {
  std::string name;
  unsigned short port = kDefaultPort;
  std::string authority;  // the setting's text, as the links carry it
};

bool IsHostChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Only [A-Za-z0-9.-]+ with an optional :port (1-65535) is taken, so the
// setting can never bring a path, a user or a second host into an address.
bool ParseUpdateHost(const std::string& value, UpdateHost* host) {
  const size_t colon = value.find(':');
  const std::string name = value.substr(0, colon);
  if (name.empty()) return false;
  for (char c : name)
    if (!IsHostChar(c)) return false;
  unsigned long port = kDefaultPort;
  if (colon != std::string::npos) {
    const std::string digits = value.substr(colon + 1);
    if (digits.empty() || digits.size() > 5) return false;
    port = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      port = port * 10 + static_cast<unsigned long>(c - '0');
    }
    if (port < 1 || port > 65535) return false;
  }
  host->name = name;
  host->port = static_cast<unsigned short>(port);
  host->authority = value;
  return true;
}

bool ConfiguredHost(UpdateHost* host) {
  std::string value;
  if (!SettingsStore::Instance().GetText("settings", "update_host", &value)) return false;
  return ParseUpdateHost(value, host);
}

// RFC 3986's unreserved characters stay; every other byte of the UTF-8 form
// becomes %XX.
wxString PercentEncoded(const wxString& value) {
  static const char kHex[] = "0123456789ABCDEF";
  const wxScopedCharBuffer utf8 = value.utf8_str();
  std::string out;
  out.reserve(utf8.length());
  for (size_t i = 0; i < utf8.length(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8.data()[i]);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return wxString::FromAscii(out.c_str());
}

// The update page's address with its first query item, or empty when the
// setting is unset or of another form.
wxString PageLink(const char* firstKey, const wxString& firstValue, const char* secondKey,
                  const wxString& secondValue) {
  UpdateHost host;
  if (!ConfiguredHost(&host)) return wxString();
  wxString link = wxString::FromAscii(("http://" + host.authority + kPagePath).c_str());
  link << "?" << firstKey << "=" << PercentEncoded(firstValue) << "&" << secondKey << "="
       << PercentEncoded(secondValue);
  return link;
}

// A dotted-version field as a base-10 integer from its leading digits, after
// optional blanks and a sign; 0 without digits; saturated, never undefined.
long long FieldNumber(const std::string& field) {
  errno = 0;
  return std::strtoll(field.c_str(), nullptr, 10);
}

bool IsValidUtf8(const std::string& b) {
  size_t i = 0;
  while (i < b.size()) {
    const unsigned char c = static_cast<unsigned char>(b[i]);
    size_t more = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (i + more >= b.size()) return false;
    for (size_t k = 1; k <= more; ++k) {
      const unsigned char d = static_cast<unsigned char>(b[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = cp << 6 | (d & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += more + 1;
  }
  return true;
}

// The list's bytes as text: UTF-8 after a byte-order mark or when valid,
// else ISO-8859-1.
wxString ListText(const std::string& bytes) {
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return wxString::FromUTF8(bytes.data() + 3, bytes.size() - 3);
  if (IsValidUtf8(bytes)) return wxString::FromUTF8(bytes.data(), bytes.size());
  return wxString(bytes.data(), wxConvISO8859_1, bytes.size());
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The whole file, or false when it is missing, unreadable or too large.
bool ReadListFile(const std::string& path, std::string* bytes) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  bytes->clear();
  char chunk[16384];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) {
    if (bytes->size() + n > UpdateChecker::kMaxListBytes) return false;
    bytes->append(chunk, n);
  }
  return !std::ferror(f.get());
}

// The body of one answer: true with exactly Content-Length bytes when the
// server named a length, else with everything up to the close; false for a
// body that breaks off, runs past its length or past the cap.
bool ReadBody(wxInputStream& in, std::string* body) {
  // The stream tells the Content-Length, or all ones when there was none.
  const size_t declared = in.GetSize();
  const bool sized = declared != static_cast<size_t>(-1);
  body->clear();
  char chunk[16384];
  for (;;) {
    in.Read(chunk, sizeof chunk);
    const size_t n = in.LastRead();
    if (n > 0) {
      if (body->size() + n > UpdateChecker::kMaxListBytes) return false;
      body->append(chunk, n);
    }
    if (n == 0 || in.Eof()) break;
  }
  if (in.GetLastError() != wxSTREAM_NO_ERROR && in.GetLastError() != wxSTREAM_EOF) return false;
  return !sized || body->size() == declared;
}

}  // namespace

std::string UpdateChecker::LocalFilePath() const {
  const std::string folder = m_options.dataFolder.empty() ? ProgramFolder() : m_options.dataFolder;
  wxFileName name(wxString::FromUTF8(folder.c_str()), wxString::FromAscii(kListFile));
  return std::string(name.GetFullPath().fn_str());
}

bool UpdateChecker::GetUpdateInfoFile() {
  const std::string local = LocalFilePath();
  // An old list never stands in for one this fetch did not get.
  std::remove(local.c_str());
  UpdateHost host;
  if (!ConfiguredHost(&host)) return false;

  std::string body;
  bool fetched = false;
  for (int attempt = 1; attempt <= m_options.attempts; ++attempt) {
    wxHTTP http;
    http.SetHeader("Content-type", "text/html; charset=utf-8");
    http.SetTimeout(m_options.socketTimeoutS);
    http.SetFlags(wxSOCKET_BLOCK);
    // Connect only resolves the name; the connection itself is made when
    // the request goes out, so a refused one shows there.
    bool connectionFailed = !http.Connect(wxString::FromAscii(host.name.c_str()), host.port);
    if (!connectionFailed) {
      std::unique_ptr<wxInputStream> in(http.GetInputStream(wxString::FromAscii(kListPath)));
      if (in) {
        fetched = http.GetResponse() == 200 && ReadBody(*in, &body);
        in.reset();
        http.Close();
        break;
      }
      connectionFailed = http.GetError() == wxPROTO_CONNERR;
      http.Close();
      if (!connectionFailed) break;  // the server answered, with an error
    }
    if (attempt < m_options.attempts) SleepMs(m_options.retryDelayMs);
  }
  if (!fetched) return false;
  // Stored as received: a UTF-8 list is the same bytes its text re-encoded
  // would be, and an 8-bit one keeps its characters for the reader.
  return WriteFileAtomically(local, body) == 0;
}

int UpdateChecker::Update_prj_info() {
  std::string bytes;
  if (!ReadListFile(LocalFilePath(), &bytes)) return -400;
  const wxString text = ListText(bytes);
  std::vector<wxString> keys, versions, third;
  size_t i = 0;
  bool header = true;
  const size_t n = text.length();
  while (i < n) {
    size_t j = i;
    while (j < n && text[j] != '\r' && text[j] != '\n') ++j;
    if (!header) {
      const wxString line = text.Mid(i, j - i);
      const int c1 = line.Find(',');
      wxString key = line, version, rest;
      if (c1 != wxNOT_FOUND) {
        key = line.Left(static_cast<size_t>(c1));
        const wxString after = line.Mid(static_cast<size_t>(c1) + 1);
        const int c2 = after.Find(',');
        version = c2 == wxNOT_FOUND ? after : after.Left(static_cast<size_t>(c2));
        if (c2 != wxNOT_FOUND) {
          rest = after.Mid(static_cast<size_t>(c2) + 1);
          const int c3 = rest.Find(',');
          if (c3 != wxNOT_FOUND) rest = rest.Left(static_cast<size_t>(c3));
        }
      }
      keys.push_back(key);
      versions.push_back(version);
      third.push_back(rest);
    }
    header = false;
    if (j < n && text[j] == '\r' && j + 1 < n && text[j + 1] == '\n') ++j;
    i = j + 1;
  }
  m_keys = std::move(keys);
  m_versions = std::move(versions);
  m_thirdColumn = std::move(third);
  return 0;
}

wxString UpdateChecker::prj_str_from_HWID(unsigned typeCode, unsigned hwVersion) const {
  const bool second = hwVersion > 2;
  switch (typeCode) {
    case 0: return second ? "tq_apex_fw" : "tq_onyx_fw";
    case 50: return second ? "tq_pt_apex_fw" : "tq_onyx_fw";
    case 60: return second ? "cxq_apex_fw" : "cxq_pt_fw";
    case 30: return second ? "dq_apex_fw" : "dq_onyx_fw";
    case 29: return "wqdr_onyx_fw";
    default: return wxString();
  }
}

long UpdateChecker::FindRow(const wxString& key) const {
  long found = -1;
  for (size_t i = 0; i < m_keys.size(); ++i)
    if (m_keys[i] == key) found = static_cast<long>(i);
  return found;
}

bool UpdateChecker::Is_SW_UpdateAvailable(const wxString& key, const wxString& current) const {
  const long row = FindRow(key);
  return row >= 0 && ver_cmp(m_versions[static_cast<size_t>(row)], current) == 1;
}

namespace {
wxString ThreeDecimals(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
  return wxString::FromAscii(text);
}
}  // namespace

bool UpdateChecker::Is_FW_UpdateAvailable(unsigned typeCode, unsigned hwVersion, float fwVersion) const {
  const wxString key = prj_str_from_HWID(typeCode, hwVersion);
  if (key.empty()) return false;
  const long row = FindRow(key);
  return row >= 0 && ver_cmp(m_versions[static_cast<size_t>(row)], ThreeDecimals(fwVersion)) == 1;
}

wxString UpdateChecker::GetLastestSW(const wxString& key) const {
  const long row = FindRow(key);
  if (row < 0) return wxString();
  return PageLink("s", key, "sv", m_versions[static_cast<size_t>(row)]);
}

wxString UpdateChecker::GetLastestFW(unsigned typeCode, unsigned hwVersion) const {
  const wxString key = prj_str_from_HWID(typeCode, hwVersion);
  if (key.empty()) return wxString();
  const long row = FindRow(key);
  if (row < 0) return wxString();
  return PageLink("fw", key, "fwv", m_versions[static_cast<size_t>(row)]);
}

wxString UpdateChecker::GetSW(const wxString& key, const wxString& current) const {
  wxString link = GetLastestSW(key);
  link << "&csv=" << PercentEncoded(current) << "&rt=wq_sw";
  return link;
}

wxString UpdateChecker::GetFW(unsigned typeCode, unsigned hwVersion, float fwVersion, unsigned serial,
                              const wxString& swVersion) const {
  wxString link = GetLastestFW(typeCode, hwVersion);
  char sn[32];
  std::snprintf(sn, sizeof sn, "%d", static_cast<int>(serial));
  link << "&cfwv=" << PercentEncoded(ThreeDecimals(fwVersion)) << "&sn=" << PercentEncoded(wxString::FromAscii(sn))
       << "&csv=" << PercentEncoded(swVersion) << "&rt=wq_fw";
  return link;
}

int UpdateChecker::ver_cmp(const wxString& a, const wxString& b) const {
  if (a == b) return 0;
  std::string x(a.utf8_str()), y(b.utf8_str());
  while (!x.empty() && !y.empty()) {
    const size_t dx = x.find('.'), dy = y.find('.');
    const long long nx = FieldNumber(x.substr(0, dx)), ny = FieldNumber(y.substr(0, dy));
    if (nx > ny) return 1;
    if (nx < ny) return -1;
    x = dx == std::string::npos ? std::string() : x.substr(dx + 1);
    y = dy == std::string::npos ? std::string() : y.substr(dy + 1);
  }
  return 0;
}
