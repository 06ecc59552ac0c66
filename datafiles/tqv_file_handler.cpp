#include "datafiles/tqv_file_handler.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "datafiles/AtomicFileWrite.h"
#include "datafiles/CLocaleScope.h"
#include "datafiles/DataFileClock.h"
#include "datafiles/TextAppend.h"
#include "logger/CQ_Utility.h"
#include "platform/RegularFile.h"

namespace {
constexpr int kNoPath = -10;
constexpr int kOpenFailed = -400;
constexpr int kWriteFailed = -410;
constexpr int kNotOpen = -420;
constexpr int kCreateFailed = -430;

constexpr char kEndLine[] = "END OF DATA FILE OF DATALOGGER FOR WINDOWS";
constexpr char kCrLf[] = "\r\n";
constexpr char kSettingsDate[] = "D/M/Y H:m:S";
constexpr char kDataDate[] = "Y/M/D H:m:S";

// Field widths of the records, as the file's texts are cut to them.
constexpr size_t kUnitField = 6;   // channel and parameter unit
constexpr size_t kWrittenParamName = 64;
constexpr size_t kReadParamName = 63;

// A data line: 19 characters of date, ".", the tenths digit, then fields of
// 12 characters.
constexpr size_t kDateChars = 19;
constexpr size_t kTenthsColumn = 20;
constexpr size_t kFirstField = 21;
constexpr size_t kFieldWidth = 12;
constexpr size_t kShortestDataLine = 20;  // this many characters or fewer end the data
constexpr size_t kGetLoggerDataStrings = 10;
// Parameter rows: the value in the first 10 characters, the unit in the 6
// after them.
constexpr size_t kRowValueChars = 10;

constexpr uint8_t kDefaultDp = 3;

enum ReaderState : uint8_t {
  kTitle = 0,
  kCurrent = 1,
  kCurrentChannel = 2,
  kHeader = 3,
  kHeaderChannel = 4,
  kData = 5,
};

// Fills a fixed field: the text cut at the field's width, the rest NUL (a
// text that fills the field has no NUL, as the device writes it).
void StoreField(char* field, size_t width, const std::string& text) {
  const size_t n = std::min(text.size(), width);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, width - n);
}

// A terminated copy of at most maxChars, with every byte above 127 as "_".
void StoreSevenBit(char* field, size_t maxChars, const std::string& text) {
  const size_t n = std::min(text.size(), maxChars);
  for (size_t i = 0; i < n; ++i) field[i] = static_cast<unsigned char>(text[i]) > 127 ? '_' : text[i];
  field[n] = '\0';
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

void Trim(const char** data, size_t* length) {
  const char* p = *data;
  size_t n = *length;
  while (n > 0 && IsBlank(*p)) {
    ++p;
    --n;
  }
  while (n > 0 && IsBlank(p[n - 1])) --n;
  *data = p;
  *length = n;
}

// The toolkit's Mid: text from `first`, at most `count` characters; a start
// past the end gives empty text.
void AssignMid(std::string& out, const char* data, size_t length, size_t first, size_t count) {
  if (first >= length) {
    out.clear();
    return;
  }
  out.assign(data + first, std::min(count, length - first));
}

void AssignTrimmed(std::string& out, const char* data, size_t length) {
  Trim(&data, &length);
  out.assign(data, length);
}

bool EqualsNoCase(const std::string& text, const char* word) {
  const size_t n = std::strlen(word);
  if (text.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  return true;
}

const char* Find(const char* data, size_t length, const char* needle) {
  const size_t n = std::strlen(needle);
  if (n > length) return nullptr;
  for (size_t i = 0; i + n <= length; ++i)
    if (std::memcmp(data + i, needle, n) == 0) return data + i;
  return nullptr;
}

bool StartsWith(const char* text, size_t length, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return length >= n && std::memcmp(text, prefix, n) == 0;
}

// atof in the C locale: the number at the start, else 0.
double ParseDecimal(const char* text) { return strtod_l(text, nullptr, CLocaleScope::Locale()); }

double ParseDecimal(const char* data, size_t length) {
  char buf[kFieldWidth + 1];
  const size_t n = std::min(length, kFieldWidth);
  std::memcpy(buf, data, n);
  buf[n] = '\0';
  return ParseDecimal(buf);
}

// strtoll, cast by the caller to its field.
long long ParseInteger(const char* text) { return std::strtoll(text, nullptr, 10); }

// The channel number of a data-header section: all the digits after
// "CHANNEL" and its blanks; 0 when there are none. Saturates far above any
// channel count.
unsigned SectionChannel(const std::string& section) {
  const size_t at = section.find("CHANNEL");
  if (at == std::string::npos) return 0;
  size_t i = at + 7;
  while (i < section.size() && section[i] == ' ') ++i;
  unsigned n = 0;
  for (; i < section.size() && section[i] >= '0' && section[i] <= '9'; ++i) n = std::min(n * 10 + (section[i] - '0'), 100000u);
  return n;
}

// The number at the start of `text` as atoi reads it (blanks, a sign,
// digits), but one beyond the 32-bit range gives its nearest end, never a
// wrapped value. *exact tells whether the digits ran to the text's end and
// fitted.
int32_t SaturatedInt32(const char* text, size_t length, bool* exact) {
  size_t i = 0;
  while (i < length && IsBlank(text[i])) ++i;
  const bool negative = i < length && text[i] == '-';
  if (i < length && (text[i] == '-' || text[i] == '+')) ++i;
  const size_t first = i;
  const long long limit = negative ? 2147483648LL : 2147483647LL;
  long long n = 0;
  bool over = false;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = n * 10 + (text[i] - '0');
    if (n > limit) {
      n = limit;
      over = true;
    }
  }
  *exact = i > first && i == length && !over;
  return static_cast<int32_t>(negative ? -n : n);
}

// The serial number field "..%2d-%7d%2d..": battery, serial, channel count.
// Neither number has a fixed width (an 8-digit serial, a 3-digit count), so
// the block's "Channel" line (channels >= 0) tells how wide the count at the
// end is, and the serial is what stands between the first "-" and it. A
// field that does not end so gives the 7 characters after the first "-".
bool ParseSerial(const std::string& value, int channels, int32_t* serial) {
  const size_t dash = value.find('-');
  if (dash == std::string::npos) return false;
  const size_t start = dash + 1;
  bool exact = false;
  if (channels >= 0) {
    char tail[16];
    const int n = std::snprintf(tail, sizeof tail, "%2d..", channels);
    const size_t tailLength = n > 0 ? static_cast<size_t>(n) : 0;
    if (value.size() >= start + tailLength && value.compare(value.size() - tailLength, tailLength, tail) == 0) {
      const int32_t between = SaturatedInt32(value.data() + start, value.size() - tailLength - start, &exact);
      if (exact) {
        *serial = between;
        return true;
      }
    }
  }
  const size_t count = value.size() > start ? std::min<size_t>(7, value.size() - start) : 0;
  *serial = SaturatedInt32(value.data() + start, count, &exact);
  return true;
}

// What the serial number line needs from the rest of its block.
struct SerialLine {
  std::string value;  // the "Serial number" value; empty until one is read
  int channels = -1;  // the "Channel" line's count; -1 until one is read
  void Apply(LoggerSettings& s) const {
    if (!value.empty()) ParseSerial(value, channels, &s.SerialNum);
  }
};

struct ParamRow {
  std::string name;
  float value;
  std::string unit;
};

void StoreRows(ChSettings& channel, const std::vector<ParamRow>& rows) {
  channel.SetNumParam(static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size() && i < channel.Params.size(); ++i) {
    ChParam& p = channel.Params[i];
    StoreSevenBit(p.Name, kReadParamName, rows[i].name);
    p.Value = rows[i].value;
    StoreSevenBit(p.Unit, kUnitField, rows[i].unit);
  }
}

// The channels a section number may name: within the count and the array.
size_t ChannelsHeld(const LoggerSettings& s) { return std::min<size_t>(s.NumChannel, s.Channels.size()); }

// Keys of the current-settings block: only the identity and the count.
// The serial number is read again whenever the count is, wherever the two
// lines stand.
void ReadCurrentKey(const std::string& key, const std::string& value, LoggerSettings& s, SerialLine& serial) {
  if (EqualsNoCase(key, "Instrument type")) {
    s.HW_Version = 1.0f;
    if (value == "IXA Cond") {
      s.HW_ID = 60;
    } else if (value == "Q&ZR Mini") {
      s.HW_ID = 0;
    } else {
      s.HW_ID = 0;
      s.HW_Version = 3.0f;
    }
  } else if (EqualsNoCase(key, "Serial number")) {
    serial.value = value;
    serial.Apply(s);
  } else if (EqualsNoCase(key, "Channel")) {
    // The count is 8-bit: a value it cannot hold leaves the channels.
    const long long n = ParseInteger(value.c_str());
    if (n >= 0 && n <= 255) {
      s.SetSettingsCh(static_cast<int>(n));
      serial.channels = static_cast<int>(n);
      serial.Apply(s);
    }
  }
}

void ReadHeaderKey(const std::string& key, const std::string& value, LoggerSettings& s) {
  if (EqualsNoCase(key, "Instrument number"))
    StoreField(s.ProjectID, sizeof s.ProjectID, value);
  else if (EqualsNoCase(key, "Location"))
    StoreField(s.Location, sizeof s.Location, value);
  else if (EqualsNoCase(key, "Sample Rate"))
    s.SampleRate = static_cast<uint32_t>(ParseInteger(value.c_str()));
  else if (EqualsNoCase(key, "Sample Mode"))
    s.SampleMode = static_cast<uint8_t>(ParseInteger(value.c_str()));
  else if (EqualsNoCase(key, "Start Time"))
    s.StartTime = Clock_ExtractDate(kSettingsDate, value.c_str());
  else if (EqualsNoCase(key, "Stop Time"))
    s.StopTime = Clock_ExtractDate(kSettingsDate, value.c_str());
}

// A data-header channel section: name, unit, and any other key as a
// parameter row (the value in its first 10 characters, the unit in the 6
// after them).
void ReadChannelKey(const std::string& key, const std::string& value, ChSettings& ch, std::vector<ParamRow>& rows) {
  if (EqualsNoCase(key, "Identification")) {
    StoreField(ch.Name, sizeof ch.Name, value);
  } else if (EqualsNoCase(key, "Unit")) {
    const size_t n = std::min(value.size(), std::min(sizeof ch.Unit - 1, kUnitField));
    std::memcpy(ch.Unit, value.data(), n);
    std::memset(ch.Unit + n, 0, sizeof ch.Unit - n);
  } else if (rows.size() < tqv_file_handler::kMaxParamRows) {
    ParamRow row;
    row.name = key;
    std::string part;
    AssignMid(part, value.data(), value.size(), 0, kRowValueChars);
    AssignTrimmed(part, part.data(), part.size());
    row.value = static_cast<float>(ParseDecimal(part.c_str()));
    AssignMid(part, value.data(), value.size(), kRowValueChars, kUnitField);
    AssignTrimmed(row.unit, part.data(), part.size());
    rows.push_back(std::move(row));
  }
}
}  // namespace

tqv_file_handler::tqv_file_handler()
    : m_maxFileBytes(kMaxFileBytes), m_open(false), m_created(false), m_current(0) {}

tqv_file_handler::~tqv_file_handler() { CloseTqvFile(); }

void tqv_file_handler::Reset() {
  m_text.clear();
  m_lines.clear();
  m_current = 0;
}

void tqv_file_handler::ParseStoredLine(size_t index) {
  const char* data;
  size_t length;
  LineView(index, &data, &length);
  m_line.assign(data, length);
  ParseLine(m_line, m_section, m_key, m_value);
}

void tqv_file_handler::LineView(size_t index, const char** data, size_t* length) const {
  *data = m_text.data() + m_lines[index].offset;
  *length = m_lines[index].length;
}

// --- Writing ---------------------------------------------------------------

int tqv_file_handler::CreateTqvFile(const char* path) {
  if (path == nullptr) return kCreateFailed;
  return CreatePath(path);
}

int tqv_file_handler::CreateTqvFile(const wxString& path) { return CreatePath(std::string(path.fn_str())); }

int tqv_file_handler::CreatePath(const std::string& path) {
  CloseTqvFile();
  if (path.empty()) return kCreateFailed;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && unlink(path.c_str()) != 0) return kCreateFailed;
  FILE* f = CreateRegularFile(path.c_str());
  if (f == nullptr) return kCreateFailed;
  if (std::fclose(f) != 0) {
    unlink(path.c_str());
    return kCreateFailed;
  }
  m_path = path;
  m_open = true;
  m_created = true;
  return 0;
}

void tqv_file_handler::AddLine(const char* format, ...) {
  CLocaleScope c;
  const size_t start = m_text.size();
  va_list args;
  va_start(args, format);
  AppendFormatV(m_text, format, args);
  va_end(args);
  // A record's text may hold CR or LF (device memory holds any byte); in
  // the file it would end the line and the rest would read as a section or
  // a data line of its own, so each is written as a blank.
  std::replace_if(
      m_text.begin() + static_cast<std::ptrdiff_t>(start), m_text.end(), [](char b) { return b == '\r' || b == '\n'; },
      ' ');
  m_lines.push_back({start, m_text.size() - start});
}

void tqv_file_handler::AddText(const char* text, size_t length) {
  m_lines.push_back({m_text.size(), length});
  m_text.append(text, length);
}

void tqv_file_handler::AddKeyLine(const char* key, const char* text, size_t length) {
  AddLine("  %-24s=%.*s", key, static_cast<int>(length), text);
}

int tqv_file_handler::WriteTqvFileHeader() {
  if (!m_open) return kWriteFailed;
  Reset();
  const std::tm now = DataFileClock::LocalNow();
  static const char kTitle[] = "Data file for DataLogger.";
  AddText(kTitle, sizeof kTitle - 1);
  AddLine("%s", std::string(78, '=').c_str());
  AddLine("COMPANY    : Your Company Name");
  AddLine("LICENSE    : ");
  AddLine("DATE       : %02d/%02d/%02d", now.tm_mon + 1, now.tm_mday, now.tm_year % 100);
  AddLine("TIME       : %02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
  AddLine("FILENAME   :  ");
  AddLine("CREATED BY : Q&ZR MINI version 2.0.0");
  AddLine("==========================    BEGINNING OF DATA     ==========================");
  return 0;
}

int tqv_file_handler::WriteTqvSettings(LoggerSettings* settings, bool fromHeader) {
  if (settings == nullptr) return 0;
  const LoggerSettings& s = *settings;
  if (fromHeader) {
    AddLine("[Instrument info from data header]");
  } else {
    AddLine("[Instrument info]");
    const char* type = s.HW_ID == 60 ? "IXA Cond" : s.HW_Version >= 3.0f ? "Q&ZR Mini MKII" : "Q&ZR Mini";
    AddKeyLine("Instrument type", type, std::strlen(type));
    AddLine("  %-24s=STOPPED      =2", "Instrument state");
  }
  AddLine("  %-24s=..%2d-%7d%2d..", "Serial number", s.BatteryLevel, static_cast<int>(s.SerialNum), s.NumChannel);
  AddKeyLine("Instrument number", s.ProjectID, FixedFieldLength(s.ProjectID, sizeof s.ProjectID));
  AddLine("%26s=-0.00000000000000E-0000", "");
  AddKeyLine("Location", s.Location, FixedFieldLength(s.Location, sizeof s.Location));
  AddLine("  %-24s=%d", "Sample Rate", static_cast<int>(s.SampleRate));
  AddLine("  %-24s=%d", "Sample Mode", s.SampleMode);
  if (fromHeader) {
    char date[32];
    FormatStr(s.StartTime, date, kSettingsDate);
    AddKeyLine("Start Time", date, std::strlen(date));
    FormatStr(s.StopTime, date, kSettingsDate);
    AddKeyLine("Stop Time", date, std::strlen(date));
  } else {
    AddLine("  %-24s=%d", "Channel", s.NumChannel);
    AddLine("  %-24s=%.3f", "FW", static_cast<double>(s.FW_Version));
  }
  AddChannelSections(s, fromHeader);
  return 0;
}

void tqv_file_handler::AddChannelSections(const LoggerSettings& s, bool fromHeader) {
  const size_t channels = ChannelsHeld(s);
  for (size_t c = 0; c < channels; ++c) {
    const ChSettings& ch = s.Channels[c];
    if (fromHeader)
      AddLine("[CHANNEL %1d from data header]", static_cast<int>(c + 1));
    else
      AddLine("[Channel %1d]", static_cast<int>(c + 1));
    AddKeyLine("Identification", ch.Name, FixedFieldLength(ch.Name, sizeof ch.Name));
    if (fromHeader) AddKeyLine("Unit", ch.Unit, FixedFieldLength(ch.Unit, std::min(sizeof ch.Unit, kUnitField)));
    const size_t params = std::min<size_t>(ch.NumParam, ch.Params.size());
    for (size_t i = 0; i < params; ++i) {
      const ChParam& p = ch.Params[i];
      const size_t nameLen = FixedFieldLength(p.Name, std::min(sizeof p.Name, kWrittenParamName));
      const std::string name(p.Name, nameLen);
      const int unitLen = static_cast<int>(FixedFieldLength(p.Unit, std::min(sizeof p.Unit, kUnitField)));
      const double value = p.Value;
      if (StartsWith(p.Name, nameLen, "Density")) continue;
      if (StartsWith(p.Name, nameLen, "Offset"))
        AddLine("  %-24s=%-10.2f%-6.*s", "Reference", value, unitLen, p.Unit);
      else if (StartsWith(p.Name, nameLen, "Altitude"))
        AddLine("  %-24s=%-10.0f%-6.*s", name.c_str(), value, unitLen, p.Unit);
      else if (StartsWith(p.Name, nameLen, "Rain Cal. Constant"))
        AddLine("  %-24s=%-10f", "Rainfall Cal Constant", value);
      else
        AddLine("  %-24s=%-10.2f%-6.*s", name.c_str(), value, unitLen, p.Unit);
    }
  }
}

int tqv_file_handler::WriteNumData(unsigned count) {
  if (!m_open) return kWriteFailed;
  // Room for the data lines of two channels up front, so the text is not
  // copied again and again as it grows; a count from a damaged header
  // reserves no more than a large log needs.
  constexpr size_t kTypicalLine = 48;
  constexpr size_t kMostReserved = 1048576;
  m_text.reserve(m_text.size() + kTypicalLine * std::min<size_t>(count, kMostReserved));
  m_lines.reserve(m_lines.size() + std::min<size_t>(count, kMostReserved) + 3);  // and [Data], count, end
  AddLine("[Data]");
  AddLine("%5d", static_cast<int>(count));
  return 0;
}

int tqv_file_handler::WriteTqvData(long timeStamp, unsigned ms, unsigned numCh, const float* values,
                                   const uint8_t* dp) {
  // Whole seconds carry over, so the tenths stay one digit and the columns
  // stay where the readers look for them.
  timeStamp += static_cast<long>(ms / 1000);
  ms %= 1000;
  char date[32];
  FormatStr(static_cast<uint32_t>(timeStamp), date, kDataDate);
  CLocaleScope c;
  const size_t start = m_text.size();
  m_text.append(date);
  m_text += '.';
  m_text += static_cast<char>('0' + ms / 100);
  if (values != nullptr && dp != nullptr) {
    // "%12.*f" with the channel's own places; a wide value widens its field.
    for (unsigned i = 0; i < numCh; ++i) AppendFormat(m_text, "%12.*f", static_cast<int>(dp[i]), static_cast<double>(values[i]));
  }
  m_lines.push_back({start, m_text.size() - start});
  return 0;
}

int tqv_file_handler::WriteEOD() {
  if (!m_open) return kWriteFailed;
  AddText(kEndLine, sizeof kEndLine - 1);
  size_t size = 0;
  for (const Line& l : m_lines) size += l.length + 2;
  // A file the readers would refuse is not written.
  bool written = size <= m_maxFileBytes;
  if (written) {
    std::string bytes;
    bytes.reserve(size);
    for (const Line& l : m_lines) {
      bytes.append(m_text, l.offset, l.length);
      bytes += kCrLf;
    }
    written = WriteFileAtomically(m_path, bytes) == 0;
  }
  if (!written) {
    // The empty file made at creation must not pass for a written one.
    if (m_created) unlink(m_path.c_str());
    return kWriteFailed;
  }
  m_created = false;
  return 0;
}

void tqv_file_handler::CloseTqvFile() {
  if (!m_open) return;
  Reset();
  m_open = false;
  m_created = false;
  m_path.clear();
}

// --- Reading ---------------------------------------------------------------

int tqv_file_handler::OpenTqvFile(const char* path) {
  if (path == nullptr) return kNoPath;
  return OpenPath(path);
}

int tqv_file_handler::OpenTqvFile(const wxString& path) {
  if (path.empty()) return kNoPath;
  return OpenPath(std::string(path.fn_str()));
}

int tqv_file_handler::OpenPath(const std::string& path) {
  CloseTqvFile();
  if (path.empty()) return kNoPath;
  if (!ReadRegularFileCapped(path.c_str(), m_maxFileBytes, m_text)) {
    Reset();
    return kOpenFailed;
  }
  // LF, CR LF and a lone CR each end a line; a final line end opens no
  // empty line.
  size_t begin = 0;
  for (size_t i = 0; i < m_text.size(); ++i) {
    const char b = m_text[i];
    if (b != '\n' && b != '\r') continue;
    m_lines.push_back({begin, i - begin});
    if (b == '\r' && i + 1 < m_text.size() && m_text[i + 1] == '\n') ++i;
    begin = i + 1;
  }
  if (begin < m_text.size()) m_lines.push_back({begin, m_text.size() - begin});
  m_path = path;
  m_open = true;
  m_created = false;
  m_current = 0;
  return 0;
}

void tqv_file_handler::ParseLine(const wxString& line, wxString& section, wxString& key, wxString& value) {
  const wxCharBuffer bytes = line.To8BitData();
  const std::string text(bytes.data(), bytes.length());
  std::string s, k, v;
  ParseLine(text, s, k, v);
  section = wxString::From8BitData(s.data(), s.size());
  key = wxString::From8BitData(k.data(), k.size());
  value = wxString::From8BitData(v.data(), v.size());
}

void tqv_file_handler::ParseLine(const std::string& line, std::string& section, std::string& key,
                                 std::string& value) {
  section.clear();
  key.clear();
  value.clear();
  const char* data = line.data();
  size_t length = line.size();
  Trim(&data, &length);
  const char* eq = static_cast<const char*>(std::memchr(data, '=', length));
  if (eq != nullptr) {
    const size_t at = static_cast<size_t>(eq - data);
    AssignTrimmed(key, data, at);
    AssignTrimmed(value, eq + 1, length - at - 1);
    return;
  }
  const char* open = static_cast<const char*>(std::memchr(data, '[', length));
  const char* close = static_cast<const char*>(std::memchr(data, ']', length));
  if (open != nullptr && close != nullptr) {
    // From after the first "[", as many characters as the position of the
    // first "]" less one; "]" first of all takes the rest.
    const size_t closeAt = static_cast<size_t>(close - data);
    const size_t count = closeAt == 0 ? std::string::npos : closeAt - 1;
    AssignMid(section, data, length, static_cast<size_t>(open - data) + 1, count);
    return;
  }
  value.assign(data, length);
}

int tqv_file_handler::ReadTqvSettings(LoggerSettings* settings) {
  if (settings == nullptr) return kNoPath;
  if (!m_open) return kNotOpen;
  LoggerSettings& s = *settings;
  uint8_t state = kTitle;
  unsigned channel = 0;
  std::vector<ParamRow> rows;
  rows.reserve(kMaxParamRows);
  SerialLine serial;
  auto closeChannel = [&]() {
    if (state == kHeaderChannel && channel >= 1 && channel <= ChannelsHeld(s)) StoreRows(s.Channels[channel - 1], rows);
    rows.clear();
  };
  for (size_t i = 0; i < m_lines.size(); ++i) {
    ParseStoredLine(i);
    if (!m_section.empty()) {
      if (EqualsNoCase(m_section, "Instrument info")) {
        closeChannel();
        state = kCurrent;
      } else if (EqualsNoCase(m_section, "Instrument info from data header")) {
        closeChannel();
        state = kHeader;
      } else if (EqualsNoCase(m_section, "Data")) {
        closeChannel();
        state = kData;
      } else if (m_section.find("CHANNEL") != std::string::npos) {
        if (state == kCurrent || state == kCurrentChannel) {
          state = kCurrentChannel;
        } else if (state == kHeader || state == kHeaderChannel) {
          closeChannel();
          state = kHeaderChannel;
          channel = SectionChannel(m_section);
        }
      }
      continue;
    }
    if (m_value.empty()) continue;
    switch (state) {
      case kCurrent:
        ReadCurrentKey(m_key, m_value, s, serial);
        break;
      case kHeader:
        ReadHeaderKey(m_key, m_value, s);
        break;
      case kHeaderChannel:
        if (channel >= 1 && channel <= ChannelsHeld(s))
          ReadChannelKey(m_key, m_value, s.Channels[channel - 1], rows);
        break;
      case kData:
        s.NumLogs = static_cast<uint32_t>(ParseInteger(m_value.c_str()));
        m_current = i;
        return 0;
      default:
        break;
    }
  }
  closeChannel();
  m_current = m_lines.size();
  return kOpenFailed;
}

bool tqv_file_handler::NextDataLine(long& timeStamp, uint32_t& ms, const char** data, size_t* fields) {
  if (m_current + 1 >= m_lines.size()) {
    m_current = m_lines.size();
    return false;
  }
  ++m_current;
  const char* line;
  size_t length;
  LineView(m_current, &line, &length);
  if (length <= kShortestDataLine || Find(line, length, kEndLine) != nullptr) return false;
  const size_t count = (length - kFirstField) / kFieldWidth;
  if (count > kMaxFields) return false;
  char date[kDateChars + 1];
  std::memcpy(date, line, kDateChars);
  date[kDateChars] = '\0';
  timeStamp = static_cast<long>(Clock_ExtractDate(kDataDate, date));
  const char tenths = line[kTenthsColumn];
  ms = tenths >= '0' && tenths <= '9' ? static_cast<uint32_t>(tenths - '0') * 100 : 0;
  *data = line;
  *fields = count;
  return true;
}

int tqv_file_handler::ReadTqvData(long& timeStamp, uint32_t& ms, uint32_t& numCh, float* values) {
  const char* line;
  size_t fields;
  if (!NextDataLine(timeStamp, ms, &line, &fields)) return 0;
  numCh = static_cast<uint32_t>(fields);
  for (size_t i = 0; i < fields; ++i)
    values[i] = static_cast<float>(ParseDecimal(line + kFirstField + kFieldWidth * i, kFieldWidth));
  return 1;
}

int tqv_file_handler::ReadTqvData(long& timeStamp, uint32_t& ms, std::vector<float>& values) {
  float buf[kMaxFields];
  uint32_t n = 0;
  if (ReadTqvData(timeStamp, ms, n, buf) == 0) return 0;
  values.assign(buf, buf + n);
  return 1;
}

int tqv_file_handler::ReadTqvData(long& timeStamp, uint32_t& ms, wxString* strings) {
  const char* line;
  size_t fields;
  if (!NextDataLine(timeStamp, ms, &line, &fields)) return 0;
  for (size_t i = 0; i < fields; ++i) {
    const char* field = line + kFirstField + kFieldWidth * i;
    size_t length = kFieldWidth;
    Trim(&field, &length);
    strings[i] = wxString::From8BitData(field, length);
  }
  return 1;
}

void tqv_file_handler::GetLoggerData(LoggerData* set) {
  if (set == nullptr || set->GetLoggerSettings() == nullptr) return;
  const unsigned n = set->GetLoggerSettings()->NumChannel;
  // The strings keep their text from line to line: a short line repeats
  // the fields of an earlier one. Channels from the tenth on have no field.
  m_fields.assign(std::max<size_t>(n, kGetLoggerDataStrings), std::string());
  LoggerLog log;
  log.SetNumChannel(static_cast<int>(n));
  long timeStamp = 0;
  uint32_t ms = 0;
  const char* line;
  size_t fields;
  while (NextDataLine(timeStamp, ms, &line, &fields)) {
    for (size_t i = 0; i < fields; ++i) {
      const char* field = line + kFirstField + kFieldWidth * i;
      size_t length = kFieldWidth;
      Trim(&field, &length);
      m_fields[i].assign(field, length);
    }
    log.TimeStamp = static_cast<uint32_t>(timeStamp);
    log.ms = ms;
    for (unsigned c = 0; c < n && c < log.Value.size(); ++c) {
      const std::string& text = m_fields[c];
      log.Value[c] = static_cast<float>(ParseDecimal(text.c_str()));
      const size_t point = text.find('.');
      log.Dp[c] = point == std::string::npos ? kDefaultDp : static_cast<uint8_t>(text.size() - point - 1);
    }
    set->AddData(&log);
  }
}

int tqv_file_handler::FileSeekNumData(unsigned count) {
  if (!m_open) return kNotOpen;
  bool inData = false;
  for (size_t i = 0; i < m_lines.size(); ++i) {
    ParseStoredLine(i);
    if (!m_section.empty()) {
      if (EqualsNoCase(m_section, "Data")) inData = true;
      continue;
    }
    if (!inData || m_value.empty()) continue;
    // The new text goes behind the others; the line now points at it.
    CLocaleScope c;
    const size_t start = m_text.size();
    AppendFormat(m_text, "%5d", static_cast<int>(count));
    m_lines[i] = {start, m_text.size() - start};
    return 0;
  }
  return kOpenFailed;
}

int tqv_file_handler::FileSeekEndData() {
  if (!m_open) return kNotOpen;
  // Blank lines after the end line would end the reading before the new
  // samples; a file that lost its end line keeps its last sample.
  while (!m_lines.empty()) {
    const char* data;
    size_t length;
    LineView(m_lines.size() - 1, &data, &length);
    Trim(&data, &length);
    if (length != 0) break;
    m_lines.pop_back();
  }
  if (!m_lines.empty()) {
    const char* data;
    size_t length;
    LineView(m_lines.size() - 1, &data, &length);
    if (Find(data, length, kEndLine) != nullptr) m_lines.pop_back();
  }
  return 0;
}
