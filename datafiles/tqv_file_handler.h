#pragma once
// The level-logger text data file (".ixa"): a fixed-layout ISO-8859-1 text
// with a title block, the logger's current settings, the settings stored
// with the log, a record count and one line per sample. Every line, the last
// one too, ends with CR LF.
//
// The handler holds the file as lines in memory. The writer adds lines and
// writes them all in one atomic step at WriteEOD, so a failed write leaves
// no file (a new one) or the previous bytes (an append). The readers take the
// whole file in at OpenTqvFile (LF, CR LF and a lone CR each end a line) and
// then walk its lines; a damaged file gives a code, never a crash.
//
// Numbers are printed and read in the C locale whatever the process's
// locale; texts stay 8-bit bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

#include "datafiles/LoggerData.h"
#include "logger/LoggerSettings.h"

class tqv_file_handler {
 public:
  // Larger files are neither read nor written: no logger holds a log
  // anywhere near it (120,000 samples of nine channels are 16 MB).
  static constexpr size_t kMaxFileBytes = 64u * 1024u * 1024u;
  // The most value fields a data line can carry.
  static constexpr unsigned kMaxFields = 9;
  // Parameter rows gathered per channel section.
  static constexpr unsigned kMaxParamRows = 10;

  tqv_file_handler();
  // CloseTqvFile: lines not yet written are lost.
  ~tqv_file_handler();
  tqv_file_handler(const tqv_file_handler&) = delete;
  tqv_file_handler& operator=(const tqv_file_handler&) = delete;

  // --- Writing -----------------------------------------------------------
  // Closes what is open, removes an existing file of that name and creates
  // it empty: 0, or -430. A narrow path is taken as bytes.
  int CreateTqvFile(const char* path);
  int CreateTqvFile(const wxString& path);
  // Empties the lines and adds the title block (today's date and time from
  // DataFileClock): 0, or -410 with no file open.
  int WriteTqvFileHeader();
  // Adds the instrument block of the current settings (false) or of the
  // log's data header (true) with its channel sections: 0. Loops stop at the
  // channels and parameters the record holds; texts stop at their fields.
  int WriteTqvSettings(LoggerSettings* settings, bool fromHeader);
  // Adds "[Data]" and the count: 0, or -410 with no file open.
  int WriteNumData(unsigned count);
  // Adds one data line of numCh values, each with its own decimal places.
  // Milliseconds of 1000 or more carry into the seconds. 0.
  int WriteTqvData(long timeStamp, unsigned ms, unsigned numCh, const float* values, const uint8_t* dp);
  // Adds the end line and writes every line to the file atomically: 0, or
  // -410 with no file open, when the file would be larger than the readers
  // take, or when the write fails (a file made by CreateTqvFile is then
  // removed; an opened file keeps its bytes). The lines stay, so a second
  // call writes a second end line.
  int WriteEOD();
  // Drops the lines and the open state; writes nothing.
  void CloseTqvFile();
  bool IsOpen() const { return m_open; }
  // The cap of this handler's reads and writes, kMaxFileBytes until set
  // (tests reach it with small files).
  void SetMaxFileBytes(size_t bytes) { m_maxFileBytes = bytes; }

  // --- Reading -----------------------------------------------------------
  // Reads the whole file: 0; -10 for a null or empty path; -400 when it
  // cannot be read, is no regular file or is larger than the cap.
  int OpenTqvFile(const char* path);
  int OpenTqvFile(const wxString& path);
  // Splits a line into section, key and value (see the 8-bit form).
  void ParseLine(const wxString& line, wxString& section, wxString& key, wxString& value);
  // Trims blanks; "key = value" gives both trimmed; else "[name]" gives the
  // section; else the line is a value. Positions past the end give empty
  // text.
  static void ParseLine(const std::string& line, std::string& section, std::string& key, std::string& value);
  // Fills the record from the file up to the count line after "[Data]",
  // which becomes the current line: 0; -10 for a null record; -420 with no
  // file open; -400 when no count line follows "[Data]" (the record keeps
  // what was read).
  int ReadTqvSettings(LoggerSettings* settings);
  // Reads the line after the current one: 1 for a data line, 0 at the end
  // line, at the end, at a line of 20 characters or fewer, or at a line of
  // more than kMaxFields values. `values` must have room for kMaxFields.
  int ReadTqvData(long& timeStamp, uint32_t& ms, uint32_t& numCh, float* values);
  // The same, with the values resized to the fields found.
  int ReadTqvData(long& timeStamp, uint32_t& ms, std::vector<float>& values);
  // The fields as trimmed texts into strings[0..fields-1]; the others keep
  // what they held. `strings` must have room for kMaxFields.
  int ReadTqvData(long& timeStamp, uint32_t& ms, wxString* strings);
  // Appends one sample per data line after the current line to the set,
  // with the set's channel count; channels without a field read 0.0 with
  // 3 places. Nothing happens for a null set or null settings.
  void GetLoggerData(LoggerData* set);
  // Replaces the count line after "[Data]" in memory: 0; -420 with no file
  // open; -400 when there is none.
  int FileSeekNumData(unsigned count);
  // Prepares an append: drops trailing empty lines, then the end line when
  // it is the last: 0; -420 with no file open.
  int FileSeekEndData();

 private:
  // One line of m_text, without its line end.
  struct Line {
    size_t offset;
    size_t length;
  };

  void Reset();
  // ParseLine of a held line into m_section, m_key and m_value.
  void ParseStoredLine(size_t index);
  void LineView(size_t index, const char** data, size_t* length) const;
  // printf into a new line (C locale).
  void AddLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void AddText(const char* text, size_t length);
  void AddKeyLine(const char* key, const char* text, size_t length);
  void AddChannelSections(const LoggerSettings& settings, bool fromHeader);
  // Moves to the next line when it is a data line: its text and field count.
  bool NextDataLine(long& timeStamp, uint32_t& ms, const char** data, size_t* fields);
  int CreatePath(const std::string& path);
  int OpenPath(const std::string& path);

  std::string m_path;
  size_t m_maxFileBytes;
  bool m_open;
  // Set by CreateTqvFile: a failed write then removes the file.
  bool m_created;
  std::string m_text;
  std::vector<Line> m_lines;
  size_t m_current;
  // Reused by the readers so that no line allocates.
  std::string m_line, m_section, m_key, m_value;
  std::vector<std::string> m_fields;
};
