#include "apps/sondwell/UpdateChecker.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <wx/filename.h>
#include <wx/socket.h>
#include <wx/version.h>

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

// The list's bytes as text: the encoding its byte-order mark names (UTF-8,
// UTF-16 in either byte order), else UTF-8 when valid, else ISO-8859-1.
// False when the text after a mark is not valid in that encoding.
bool ListText(const std::string& bytes, wxString* text) {
  const char* rest = bytes.data();
  size_t restLen = bytes.size();
  const wxMBConvUTF8 utf8;
  const wxMBConvUTF16LE utf16le;
  const wxMBConvUTF16BE utf16be;
  const wxMBConv* marked = nullptr;
  size_t markLen = 0;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    marked = &utf8;
    markLen = 3;
  } else if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
    marked = &utf16le;
    markLen = 2;
  } else if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
    marked = &utf16be;
    markLen = 2;
  }
  rest += markLen;
  restLen -= markLen;
  if (marked != nullptr) {
    *text = restLen == 0 ? wxString() : wxString(rest, *marked, restLen);
    // The toolkit gives an empty text for bytes it cannot convert.
    return restLen == 0 || !text->empty();
  }
  if (IsValidUtf8(bytes))
    *text = wxString::FromUTF8(bytes.data(), bytes.size());
  else
    *text = wxString(bytes.data(), wxConvISO8859_1, bytes.size());
  return true;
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

// The time a fetch may take: the attempts count, the waits between them do
// not. A wait for the server takes the socket time-out or what is left,
// whichever is shorter, so a server that keeps sending a byte just inside
// each time-out still cannot hold the program past the limit.
class FetchClock {
 public:
  explicit FetchClock(uint32_t limitMs) : m_limitMs(limitMs) {}
  void Resume() { m_since = TickMs(); }
  void Pause() { m_usedMs += TickMs() - m_since; }
  uint32_t LeftMs() const {
    const uint64_t used = static_cast<uint64_t>(m_usedMs) + (TickMs() - m_since);
    return used >= m_limitMs ? 0 : static_cast<uint32_t>(m_limitMs - used);
  }
  uint32_t WaitMs(uint32_t socketTimeoutMs) const { return std::min(socketTimeoutMs, LeftMs()); }

 private:
  uint32_t m_limitMs;
  uint32_t m_usedMs = 0;
  uint32_t m_since = 0;
};

// True once the connection stands, within one socket time-out.
bool ConnectWithin(wxSocketClient& socket, const UpdateHost& host, uint32_t waitMs) {
  wxIPV4address address;
  if (waitMs == 0 || !address.Hostname(wxString::FromAscii(host.name.c_str())) || !address.Service(host.port))
    return false;
  if (socket.Connect(address, false)) return true;
  // A refusal can come at once; only an attempt still under way is waited for.
  if (socket.LastError() != wxSOCKET_WOULDBLOCK) return false;
  return socket.WaitOnConnect(static_cast<long>(waitMs / 1000), static_cast<long>(waitMs % 1000)) &&
         socket.IsConnected();
}

// The request the update server has always been sent: HTTP/1.0, and the
// same header lines in the same order. A server still may keep the
// connection open after a body of a named length.
std::string ListRequest(const UpdateHost& host) {
  std::string hostField = host.name;
  if (host.port != kDefaultPort) hostField += ":" + std::to_string(host.port);
  return std::string("GET ") + UpdateChecker::kListPath + " HTTP/1.0\r\n" +
         "Content-type: text/html; charset=utf-8\r\n" + "Host: " + hostField + "\r\n" +
         "User-Agent: " + std::string(wxString(wxVERSION_STRING).ToAscii()) + "\r\n\r\n";
}

bool SendAll(wxSocketClient& socket, const std::string& bytes, const FetchClock& clock, uint32_t timeoutMs) {
  size_t done = 0;
  while (done < bytes.size()) {
    const uint32_t waitMs = clock.WaitMs(timeoutMs);
    if (waitMs == 0 || !socket.WaitForWrite(static_cast<long>(waitMs / 1000), static_cast<long>(waitMs % 1000)))
      return false;
    socket.Write(bytes.data() + done, static_cast<wxUint32>(bytes.size() - done));
    if (socket.LastWriteCount() == 0) return false;
    done += socket.LastWriteCount();
  }
  return true;
}

// What the server sends next: the count, 0 when it has closed, -1 when it
// stays silent for the whole wait.
long ReceiveSome(wxSocketClient& socket, const FetchClock& clock, uint32_t timeoutMs, char* buffer, size_t size) {
  const uint32_t waitMs = clock.WaitMs(timeoutMs);
  if (waitMs == 0 || !socket.WaitForRead(static_cast<long>(waitMs / 1000), static_cast<long>(waitMs % 1000)))
    return -1;
  socket.Read(buffer, static_cast<wxUint32>(size));
  return static_cast<long>(socket.LastReadCount());
}

bool EqualsNoCase(const std::string& text, size_t pos, size_t len, const char* word) {
  const size_t n = std::strlen(word);
  if (len != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[pos + i])) != word[i]) return false;
  return true;
}

// The status line and header lines of a reply (its first `end` bytes, the
// blank line included): true for status 200, with the Content-Length in
// *length or all ones when there is none. A length that is not a number,
// or two lengths that differ, make the reply unusable.
bool ParseReplyHead(const std::string& head, size_t end, size_t* length) {
  *length = static_cast<size_t>(-1);
  size_t lineStart = 0;
  bool statusLine = true;
  while (lineStart < end) {
    size_t lineEnd = head.find('\n', lineStart);
    if (lineEnd == std::string::npos || lineEnd >= end) lineEnd = end;
    size_t stop = lineEnd;
    if (stop > lineStart && head[stop - 1] == '\r') --stop;
    if (statusLine) {
      // "HTTP/<version> 200 <reason>"
      if (head.compare(lineStart, 5, "HTTP/") != 0) return false;
      size_t p = head.find(' ', lineStart);
      if (p == std::string::npos || p >= stop) return false;
      while (p < stop && head[p] == ' ') ++p;
      if (stop - p < 3 || head.compare(p, 3, "200") != 0 || (stop - p > 3 && head[p + 3] != ' ')) return false;
      statusLine = false;
    } else if (stop > lineStart) {
      const size_t colon = head.find(':', lineStart);
      if (colon != std::string::npos && colon < stop &&
          EqualsNoCase(head, lineStart, colon - lineStart, "content-length")) {
        size_t p = colon + 1, q = stop;
        while (p < q && (head[p] == ' ' || head[p] == '\t')) ++p;
        while (q > p && (head[q - 1] == ' ' || head[q - 1] == '\t')) --q;
        if (p == q) return false;
        size_t value = 0;
        for (; p < q; ++p) {
          if (head[p] < '0' || head[p] > '9') return false;
          // Anything past the list's cap is refused anyway.
          value = std::min(value * 10 + static_cast<size_t>(head[p] - '0'), UpdateChecker::kMaxListBytes + 1);
        }
        if (*length != static_cast<size_t>(-1) && *length != value) return false;
        *length = value;
      }
    }
    lineStart = lineEnd + 1;
  }
  return !statusLine;
}

// One reply: true with its body when the status is 200, the status and
// header lines end within kMaxHeaderBytes, and the body is complete and
// within kMaxListBytes, all inside the fetch's time. A body of a named
// length is complete when that many bytes have come, whether or not the
// server then closes; more bytes than that already in hand make the reply
// unusable. A body without a length runs to the close.
bool ReceiveList(wxSocketClient& socket, const FetchClock& clock, uint32_t timeoutMs, std::string* body) {
  std::string reply;
  char chunk[16384];
  // Find the blank line that ends the header lines, scanning only what is new.
  size_t headEnd = 0, lineStart = 0, scanned = 0;
  while (headEnd == 0) {
    const long n = ReceiveSome(socket, clock, timeoutMs, chunk, sizeof chunk);
    if (n <= 0) return false;
    reply.append(chunk, static_cast<size_t>(n));
    for (; scanned < reply.size() && headEnd == 0; ++scanned) {
      if (reply[scanned] != '\n') continue;
      const size_t len = scanned - lineStart;
      if (len == 0 || (len == 1 && reply[lineStart] == '\r')) headEnd = scanned + 1;
      lineStart = scanned + 1;
    }
    if ((headEnd == 0 ? reply.size() : headEnd) > UpdateChecker::kMaxHeaderBytes) return false;
  }
  size_t length;
  if (!ParseReplyHead(reply, headEnd, &length)) return false;
  const bool sized = length != static_cast<size_t>(-1);
  if (sized && length > UpdateChecker::kMaxListBytes) return false;
  body->assign(reply, headEnd, std::string::npos);
  for (;;) {
    if (body->size() > UpdateChecker::kMaxListBytes || (sized && body->size() > length)) return false;
    // A server that keeps the connection open after the body would
    // otherwise hold the wait to its time-out and lose a complete list.
    if (sized && body->size() == length) return true;
    const long n = ReceiveSome(socket, clock, timeoutMs, chunk, sizeof chunk);
    if (n < 0) return false;
    if (n == 0) break;
    body->append(chunk, static_cast<size_t>(n));
  }
  return !sized || body->size() == length;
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

  const uint32_t timeoutMs = static_cast<uint32_t>(std::max(0L, m_options.socketTimeoutS)) * 1000u;
  const std::string request = ListRequest(host);
  FetchClock clock(m_options.fetchLimitMs);
  std::string body;
  bool fetched = false;
  for (int attempt = 1; attempt <= m_options.attempts; ++attempt) {
    clock.Resume();
    // Blocking, so no event is handled while the program waits here.
    wxSocketClient socket(wxSOCKET_BLOCK);
    socket.SetTimeout(std::max(1L, m_options.socketTimeoutS));
    if (ConnectWithin(socket, host, clock.WaitMs(timeoutMs))) {
      // Once the server has answered, its answer stands: no second attempt.
      fetched = SendAll(socket, request, clock, timeoutMs) && ReceiveList(socket, clock, timeoutMs, &body);
      socket.Close();
      break;
    }
    socket.Close();
    clock.Pause();
    if (attempt == m_options.attempts || clock.LeftMs() == 0) break;
    SleepMs(m_options.retryDelayMs);
  }
  if (!fetched) return false;
  // Stored as received: a UTF-8 list is the same bytes its text re-encoded
  // would be, and an 8-bit one keeps its characters for the reader.
  return WriteFileAtomically(local, body) == 0;
}

int UpdateChecker::Update_prj_info() {
  std::string bytes;
  wxString text;
  if (!ReadListFile(LocalFilePath(), &bytes) || !ListText(bytes, &text)) return -400;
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
