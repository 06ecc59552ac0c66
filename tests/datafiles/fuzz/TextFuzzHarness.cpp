/*
 * Writes the fuzz input to one temporary file, then reads it with tqv_file_handler in several
 * passes: settings and samples into a LoggerData set, then the float and the string line readers,
 * then an append preparation with one written sample. Returns false on any open or write failure
 * and whenever counts disagree.
 */
#include "datafiles/fuzz/TextFuzzHarness.h"

#include <string>

#include "datafiles/LoggerData.h"
#include "datafiles/tqv_file_handler.h"
#include "support/TempDir.h"

bool FuzzTqvFile(const uint8_t* data, size_t size) {
  // Static, so one folder and path serve every call, and each input overwrites the same file.
  static TempDir dir;
  static const std::string path = dir.File("input.ixa");
  if (!WriteFileBytes(path, std::string(reinterpret_cast<const char*>(data), size))) return false;

  tqv_file_handler r;
  if (r.OpenTqvFile(path.c_str()) != 0) return false;
  LoggerSettings settings;
  const int rc = r.ReadTqvSettings(&settings);
  if (rc != 0 && rc != -400) return false;
  if (settings.NumChannel != settings.Channels.size()) return false;
  for (const ChSettings& ch : settings.Channels)
    if (ch.Params.size() > tqv_file_handler::kMaxParamRows) return false;
  LoggerData set(&settings);
  r.GetLoggerData(&set);
  // At most one sample per line of the input.
  size_t lines = 1;
  // LF and CR each count, so CRLF counts twice and the bound is loose: "a\r\nb" gives 3.
  for (size_t i = 0; i < size; ++i) lines += data[i] == '\n' || data[i] == '\r';
  if (set.GetNumData() > lines) return false;
  for (unsigned i = 0; i < set.GetNumData(); ++i)
    if (set.GetData(i)->NumChannel != settings.NumChannel && settings.NumChannel != 0) return false;

  // Both line-reader forms from the count line on.
  if (r.OpenTqvFile(path.c_str()) != 0) return false;
  LoggerSettings again;
  r.ReadTqvSettings(&again);
  long ts = 0;
  uint32_t ms = 0, n = 0;
  float values[tqv_file_handler::kMaxFields];
  while (r.ReadTqvData(ts, ms, n, values) == 1)
    if (n > tqv_file_handler::kMaxFields || ms > 900) return false;
  if (r.OpenTqvFile(path.c_str()) != 0) return false;
  r.ReadTqvSettings(&again);
  wxString strings[tqv_file_handler::kMaxFields];
  while (r.ReadTqvData(ts, ms, strings) == 1) {
  }

  // The append preparation, in memory only.
  r.FileSeekNumData(set.GetNumData() + 1);
  r.FileSeekEndData();
  const float v[2] = {1.0f, 2.0f};
  const uint8_t dp[2] = {3, 2};
  return r.WriteTqvData(1342780215, 1999, 2, v, dp) == 0;
}
