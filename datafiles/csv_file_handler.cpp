/*
 * Writes CSV text through one FILE* opened by OpenPath. Each line is built in m_line and passed to
 * WriteLine, which either writes the whole line or marks the handler failed. Callers open or
 * create a file, may write the settings block, the header (which fixes whether rows carry
 * milliseconds) and rows, and finish with CloseCsvFile. Once one failure sets m_failed, every
 * later write is refused, and the close undoes the file.
 */
#include "datafiles/csv_file_handler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstring>

#include "datafiles/TextAppend.h"
#include "logger/CQ_Utility.h"
#include "platform/RegularFile.h"

namespace {
constexpr int kWriteFailed = -410;
constexpr int kCreateFailed = -430;

constexpr size_t kTextField = 32;  // project id, location, channel name
constexpr size_t kUnitField = 6;
constexpr size_t kParamName = 64;
constexpr char kSubstitute = '_';

// Looked at when a file is created or opened: "," is the decimal point of
// the locale's numbers, so the fields need another separator.
const char* SeparatorForLocale() {
  // localeconv reports the current LC_NUMERIC, which is also what "%f" in AppendFormat follows, so
  // the separator and the numbers agree.
  const lconv* lc = std::localeconv();
  return lc != nullptr && lc->decimal_point != nullptr && lc->decimal_point[0] == ',' ? ";" : ",";
}

// NumChannel is clamped to the Channels array.
size_t ChannelsHeld(const LoggerSettings& s) { return std::min<size_t>(s.NumChannel, s.Channels.size()); }
}  // namespace

csv_file_handler::csv_file_handler()
    : m_file(nullptr), m_separator(","), m_withMs(true), m_failed(false), m_created(false), m_sizeAtOpen(0) {}

csv_file_handler::~csv_file_handler() { CloseCsvFile(); }

int csv_file_handler::CreateCsvFile(const wxString& path) { return OpenPath(std::string(path.fn_str()), true); }

int csv_file_handler::OpenCsvFile(const wxString& path) { return OpenPath(std::string(path.fn_str()), false); }

int csv_file_handler::OpenPath(const std::string& path, bool create) {
  // Any earlier file is closed first, with its own flush and undo rules.
  CloseCsvFile();
  if (path.empty()) return kCreateFailed;
  FILE* f = nullptr;
  long long size = 0;
  if (create) {
    f = CreateRegularFile(path.c_str());
  } else {
    // No O_CREAT: appending never makes a file that was not there.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st;
    // The S_ISREG check refuses directories, FIFOs and devices. F_SETFL with O_APPEND alone clears
    // O_NONBLOCK, so later writes block normally.
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fcntl(fd, F_SETFL, O_APPEND) == 0) {
      // The length at open is what the file is cut back to if writing fails.
      size = st.st_size;
      f = ::fdopen(fd, "ab");
    }
    // The descriptor is closed here only when fdopen did not take it over.
    if (f == nullptr && fd >= 0) ::close(fd);
  }
  if (f == nullptr) return kCreateFailed;
  m_file = f;
  m_path = path;
  m_created = create;
  m_sizeAtOpen = size;
  m_failed = false;
  // Each open turns the milliseconds column back on; WriteCsvHdr may turn it off.
  m_withMs = true;
  m_separator = SeparatorForLocale();
  return 0;
}

int csv_file_handler::CloseCsvFile() {
  // With no file open, the result only reports whether the last file failed.
  if (m_file == nullptr) return m_failed ? 0 : 1;
  // Flush and fsync are skipped once a write has failed, but fclose still runs so the stream is
  // released.
  bool ok = !m_failed && std::fflush(m_file) == 0 && ::fsync(::fileno(m_file)) == 0;
  ok = std::fclose(m_file) == 0 && ok;
  m_file = nullptr;
  if (!ok) {
    m_failed = true;
    // Nothing half-written stays: bytes that stdio still held reach the
    // file at fclose, so the cut comes after it.
    if (m_created)
      ::unlink(m_path.c_str());
    else
      if (::truncate(m_path.c_str(), static_cast<off_t>(m_sizeAtOpen)) != 0) m_failed = true;
  }
  return ok ? 1 : 0;
}

int csv_file_handler::SaveToFile(const char* /*path*/) { return CloseCsvFile(); }

// A field as it stands, or quoted when it holds the separator, '"', CR or
// LF, with every '"' doubled.
void csv_file_handler::AppendField(const char* text, size_t length) {
  bool quote = false;
  // The scan stops at the first character that needs quoting. Only the separator's first byte is
  // compared, which covers both "," and ";".
  for (size_t i = 0; i < length && !quote; ++i)
    quote = text[i] == m_separator[0] || text[i] == '"' || text[i] == '\r' || text[i] == '\n';
  if (!quote) {
    m_line.append(text, length);
    return;
  }
  m_line += '"';
  for (size_t i = 0; i < length; ++i) {
    // For example, ab"c is written as "ab""c".
    if (text[i] == '"') m_line += '"';
    m_line += text[i];
  }
  m_line += '"';
}

int csv_file_handler::WriteLine() {
  // After a failure nothing more is written: a row cut in two would pass
  // for data.
  if (m_file == nullptr || m_failed) return kWriteFailed;
  if (std::fwrite(m_line.data(), 1, m_line.size(), m_file) != m_line.size()) {
    m_failed = true;
    return kWriteFailed;
  }
  return 0;
}

int csv_file_handler::WriteCsvSettings(LoggerSettings* settings) {
  // A null record writes nothing and answers 0 when a file is open.
  if (m_file == nullptr || settings == nullptr) return m_file == nullptr ? kWriteFailed : 0;
  const LoggerSettings& s = *settings;
  // Each item is one field on a line of its own.
  auto item = [this](const char* text, size_t length) {
    m_line.clear();
    AppendField(text, length);
    m_line += '\n';
    return WriteLine();
  };
  std::string text;
  // Each step runs only while rc is 0, so the first failure ends the block and is returned.
  int rc = item("Serial_number:", 14);
  text = std::to_string(s.SerialNum);
  if (rc == 0) rc = item(text.data(), text.size());
  if (rc == 0) rc = item("Project ID:", 11);
  // Texts are measured up to their first NUL, never past 32 bytes or the array.
  if (rc == 0) rc = item(s.ProjectID, FixedFieldLength(s.ProjectID, std::min(sizeof s.ProjectID, kTextField)));
  if (rc == 0) rc = item("Location:", 9);
  if (rc == 0) rc = item(s.Location, FixedFieldLength(s.Location, std::min(sizeof s.Location, kTextField)));
  const size_t channels = ChannelsHeld(s);
  for (size_t c = 0; c < channels && rc == 0; ++c) {
    const ChSettings& ch = s.Channels[c];
    rc = item(ch.Name, FixedFieldLength(ch.Name, std::min(sizeof ch.Name, kTextField)));
    text = "UNIT: ";
    text.append(ch.Unit, FixedFieldLength(ch.Unit, std::min(sizeof ch.Unit, kUnitField)));
    if (rc == 0) rc = item(text.data(), text.size());
    const size_t params = std::min<size_t>(ch.NumParam, ch.Params.size());
    for (size_t i = 0; i < params && rc == 0; ++i) {
      const ChParam& p = ch.Params[i];
      m_line.clear();
      // "%.*s" prints exactly the measured bytes, so a name or unit with no terminating NUL is not
      // read past.
      AppendFormat(m_line, "%.*s: %f %.*s", static_cast<int>(FixedFieldLength(p.Name, std::min(sizeof p.Name, kParamName))), p.Name,
                   static_cast<double>(p.Value), static_cast<int>(FixedFieldLength(p.Unit, std::min(sizeof p.Unit, kUnitField))),
                   p.Unit);
      // The line is copied out because item clears m_line before writing the text again as a
      // quoted field.
      text = m_line;
      rc = item(text.data(), text.size());
    }
  }
  return rc;
}

int csv_file_handler::WriteCsvHdr(LoggerSettings* settings, bool withMs) {
  // Kept for WriteCsvData, so the rows have the same columns as this header.
  m_withMs = withMs;
  m_line = "Date";
  m_line += m_separator;
  m_line += "Time";
  if (withMs) {
    m_line += m_separator;
    m_line += "ms";
  }
  if (settings != nullptr) {
    const size_t channels = ChannelsHeld(*settings);
    for (size_t c = 0; c < channels; ++c) {
      const ChSettings& ch = settings->Channels[c];
      m_line += m_separator;
      AppendField(ch.Name, FixedFieldLength(ch.Name, std::min(sizeof ch.Name, kTextField)));
    }
  }
  m_line += '\n';
  return WriteLine();
}

int csv_file_handler::WriteCsvData(long timeStamp, unsigned ms, unsigned numCh, const float* values, const uint8_t* dp) {
  char date[32], time[32];
  FormatStr(static_cast<uint32_t>(timeStamp), date, "Y/M/D");
  FormatStr(static_cast<uint32_t>(timeStamp), time, "H:m:S");
  m_line = date;
  m_line += m_separator;
  m_line += time;
  if (m_withMs) {
    m_line += m_separator;
    AppendFormat(m_line, "%u", ms);
  }
  // Without values or decimal places, the row holds only the time columns.
  if (values != nullptr && dp != nullptr) {
    for (unsigned i = 0; i < numCh; ++i) {
      m_line += m_separator;
      // dp[i] is the number of decimal places for that value: 1.5f with 3 prints "1.500", or
      // "1,500" in a comma locale, which is why the separator is then ";".
      AppendFormat(m_line, "%.*f", static_cast<int>(dp[i]), static_cast<double>(values[i]));
    }
  }
  m_line += '\n';
  return WriteLine();
}

int csv_file_handler::WriteCsvData(const wxString& line) {
  m_line.clear();
  for (wxString::const_iterator it = line.begin(); it != line.end(); ++it) {
    const wxUniChar c = *it;
    // Code points up to U+00FF map one to one onto ISO-8859-1 bytes. The line goes out unquoted,
    // exactly as given.
    m_line += c.GetValue() > 0xFF ? kSubstitute : static_cast<char>(c.GetValue());
  }
  return WriteLine();
}
