#include "apps/sondwell/HexDumpSplit.h"

#include <algorithm>

#include <wx/filefn.h>

#include "apps/sondwell/DumpNames.h"
#include "datafiles/hex_file_handler.h"
#include "datafiles/tqv_file_handler.h"
#include "datafiles/xml_file_handler.h"
#include "devices/LoggerManager.h"
#include "logger/Logger.h"
#include "logger/LoggerLog.h"

namespace {

constexpr int kCannotOpen = -430;
constexpr int kWriteFailed = -410;
constexpr int kLogSlots = 16;

// The sample's channels that its value and place arrays both hold.
unsigned SampleChannels(const LoggerLog& sample) {
  return static_cast<unsigned>(
      std::min({size_t{sample.NumChannel}, sample.Value.size(), sample.Dp.size()}));
}

// Runs the model's conversion over every sample of the selected log, handing
// each to `write`: 0, or the first non-zero result of either.
template <typename Write>
int ForEachSample(Logger& model, int count, Write write) {
  LoggerLog sample;
  for (int i = 0; i < count; ++i) {
    const int step = i == 0 ? model.StartConv_log_item(sample) : model.NextConv_log_item(sample);
    if (step != 0) return step;
    const int written = write(sample);
    if (written != 0) return written;
  }
  return 0;
}

int WriteTqv(tqv_file_handler& file, Logger& model) {
  int rc = file.WriteTqvFileHeader();
  if (rc == 0) rc = file.WriteTqvSettings(&model.CurrentSettings, false);
  if (rc == 0) rc = file.WriteTqvSettings(&model.DataHeader, true);
  if (rc != 0) return rc;
  const int count = model.NumDL_Log();
  if (count < 0) return count;
  rc = file.WriteNumData(static_cast<unsigned>(count));
  if (rc != 0) return rc;
  rc = ForEachSample(model, count, [&](const LoggerLog& s) {
    return file.WriteTqvData(static_cast<long>(s.TimeStamp), s.ms, SampleChannels(s),
                             s.Value.data(), s.Dp.data());
  });
  if (rc != 0) return rc;
  return file.WriteEOD();
}

}  // namespace

int SaveLogToTqvFile(Logger& model, const wxString& path) {
  tqv_file_handler file;
  const int created = file.CreateTqvFile(path);
  if (created != 0) return created;
  const int rc = WriteTqv(file, model);
  file.CloseTqvFile();
  // The create left an empty file; a failed write leaves nothing.
  if (rc != 0 && wxFileExists(path)) wxRemoveFile(path);
  return rc;
}

int SaveLogToXmlFile(Logger& model, const wxString& path) {
  xml_file_handler file;
  int rc = file.CreateXmlFile();
  if (rc == 0) rc = file.WriteXmlSettings(&model.CurrentSettings, false);
  if (rc == 0) rc = file.WriteXmlSettings(&model.DataHeader, true);
  if (rc != 0) return rc;
  const int count = model.NumDL_Log();
  if (count < 0) return count;
  rc = ForEachSample(model, count, [&](LoggerLog& s) {
    return file.WriteXmlData(static_cast<long>(s.TimeStamp), s.ms, SampleChannels(s),
                             s.Value.data(), s.Dp.data());
  });
  if (rc != 0) return rc;
  return file.SaveToFile(path) ? 0 : kWriteFailed;
}

SplitOutcome SplitHexDump(LoggerManager& manager, const wxString& imagePath) {
  SplitOutcome outcome;
  hex_file_handler image;
  if (image.OpenhexFile(imagePath) != 0) {
    outcome.result = kCannotOpen;
    return outcome;
  }
  // Without a header the descriptor holds the fallback identity.
  image.HasHexHdr();
  const int identified = manager.RefreshLoggerInfoFromHexDump(image.GetHexHdr());
  if (identified != 0) {
    // The model left in place belongs to another logger: it would read the
    // image by the wrong layout.
    outcome.result = identified;
    return outcome;
  }
  for (int n = 0; n < kLogSlots; ++n) {
    if (!manager.LoggerObj->GetHexLog(n, image)) continue;
    const wxString path = LogFileName(imagePath, n);
    if (SaveLogToTqvFile(*manager.LoggerObj, path) == 0)
      outcome.written.push_back(path);
    else
      outcome.failed.push_back(path);
  }
  return outcome;
}
