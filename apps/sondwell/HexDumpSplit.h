#pragma once
// Splitting a memory-image file into one level-logger text data file per log
// it holds, without a logger: the model class the image's header names reads
// settings, data headers and samples out of the file. No window is involved,
// so the split runs headless; the window adds its boxes and the list.
#include <vector>

#include <wx/string.h>

class Logger;
class LoggerManager;

struct SplitOutcome {
  // 0; -430 when the image cannot be opened (nothing changed); -240 when its
  // header names no model class (no file written).
  int result = 0;
  std::vector<wxString> written;  // complete files, in log order
  std::vector<wxString> failed;   // files that could not be written; none is left
};

// Replaces the manager's model object by the image's, then writes
// "<image name>log<n>.ixa" beside the image for each log n = 0..15 the model
// finds in it, replacing a file of that name.
SplitOutcome SplitHexDump(LoggerManager& manager, const wxString& imagePath);

// The model's selected log as one text data file: the current settings, the
// log's data header, the count and every sample. 0, or the first non-zero
// result of the writer or of a model step (a negative count too); a file that
// fails is removed.
int SaveLogToTqvFile(Logger& model, const wxString& path);

// The same log as an XML data file: 0, or the first failure (-410 when the
// file cannot be written).
int SaveLogToXmlFile(Logger& model, const wxString& path);
