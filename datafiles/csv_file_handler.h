#pragma once
// CSV export of a log for spreadsheets: an optional settings block, a header
// row and one row per sample, each line ended by LF alone. The bytes are
// ISO-8859-1 text. The separator is "," or, where the current locale writes
// "," as its decimal point, ";"; numbers follow that same locale.
//
// A text that holds the separator, '"', CR or LF is quoted ('"' doubled), so
// no logger text can shift the columns after it. Every failure is reported:
// a write with no file open or one that fails answers -410, and after any
// failure the close answers 0 and the file does not stay behind half
// written (a created file is removed, an appended one is cut back to the
// bytes it held).
#include <cstdint>
#include <cstdio>
#include <string>

#include <wx/string.h>

#include "logger/LoggerSettings.h"

class csv_file_handler {
 public:
  csv_file_handler();
  // Closes the file if one is open.
  ~csv_file_handler();
  csv_file_handler(const csv_file_handler&) = delete;
  csv_file_handler& operator=(const csv_file_handler&) = delete;

  // Creates the file (an existing one is overwritten; mode 0666 less the
  // umask) and chooses the separator: 0, or -430 (the separator then stays).
  int CreateCsvFile(const wxString& path);
  // Opens an existing file to append to it and chooses the separator: 0, or
  // -430 when it cannot be opened; a missing file is not created.
  int OpenCsvFile(const wxString& path);
  // The identity and channel block, one field per line: 0 or -410.
  int WriteCsvSettings(LoggerSettings* settings);
  // "Date", "Time", "ms" when withMs, then the channel names: 0 or -410.
  // The flag holds for the rows that follow (true until set).
  int WriteCsvHdr(LoggerSettings* settings, bool withMs);
  // One row: date "Y/M/D", time "H:m:S", the milliseconds as an unsigned
  // decimal (unless the header left them out), then numCh values with their
  // own decimal places: 0 or -410.
  int WriteCsvData(long timeStamp, unsigned ms, unsigned numCh, const float* values, const uint8_t* dp);
  // The text as ISO-8859-1 bytes (a character above U+00FF as "_"), with no
  // line end added: 0 or -410.
  int WriteCsvData(const wxString& line);
  // Closes the file: nonzero when it was closed with every byte written; 0
  // after any failure.
  int CloseCsvFile();
  // The same as CloseCsvFile: the rows are already in the file.
  int SaveToFile(const char* path);
  bool IsOpen() const { return m_file != nullptr; }

 private:
  int OpenPath(const std::string& path, bool create);
  // Writes m_line to the file.
  int WriteLine();
  void AppendField(const char* text, size_t length);

  FILE* m_file;
  std::string m_separator;
  bool m_withMs;
  bool m_failed;
  // What a failure undoes: a created file goes, an opened one is cut back.
  bool m_created;
  long long m_sizeAtOpen;
  std::string m_path;
  std::string m_line;  // reused for every line
};
