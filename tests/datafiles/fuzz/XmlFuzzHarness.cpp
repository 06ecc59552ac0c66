/*
 * Writes each fuzz input to a static scratch file and runs the settings-file or data-file handler
 * on it. Inputs that can't be written or opened count as a pass. A settings file is read into two
 * starting records, with HW_ID 0 and two channels or HW_ID 60 and three channels, each channel
 * having three parameters. Each record read without error is written and read back again.
 */
#include "datafiles/fuzz/XmlFuzzHarness.h"

#include <string>
#include <vector>

#include "datafiles/LoggerData.h"
#include "datafiles/dft_file_handler.h"
#include "datafiles/xml_common.h"
#include "datafiles/xml_file_handler.h"
#include "support/ScratchFile.h"

namespace {
LoggerSettings Record(uint8_t type, int channels) {
  LoggerSettings s;
  s.HW_ID = type;
  s.HW_Version = 2.0f;
  s.SetSettingsCh(channels);
  // SetSettingsCh must run first so that Channels holds the channels this loop gives three
  // parameters each.
  for (ChSettings& ch : s.Channels) ch.SetNumParam(3);
  return s;
}

// A record that a settings file was merged into is written again and must
// merge into a copy of itself.
bool RewritesAndReadsBack(LoggerSettings& record) {
  static ScratchFile again(".dft");
  dft_file_handler w;
  w.CreateDftFile();
  // A record that fails to write or save counts as a pass; only a refused read-back fails.
  if (w.WriteDftSettings(&record) != 0 || !w.SaveToFile(again.Path().c_str())) return true;
  dft_file_handler r;
  // The copy starts equal to the record, so the read-back merges into an identical record.
  LoggerSettings copy = record;
  return r.OpenDftFile(again.Path().c_str()) == 0 && r.ReadDftSettings(&copy) == 0;
}
}  // namespace

bool FuzzDftFile(const uint8_t* data, size_t size) {
  static ScratchFile scratch(".dft");
  if (!scratch.Write(data, size)) return true;
  dft_file_handler h;
  if (h.OpenDftFile(scratch.Path().c_str()) != 0) return true;
  for (LoggerSettings record : {Record(0, 2), Record(60, 3)}) {
    if (h.ReadDftSettings(&record) == 0 && !RewritesAndReadsBack(record)) return false;
  }
  return true;
}

bool FuzzXmlDataFile(const uint8_t* data, size_t size) {
  static ScratchFile scratch(".xtq");
  if (!scratch.Write(data, size)) return true;
  xml_file_handler h;
  if (h.OpenXmlFile(scratch.Path().c_str()) != 0) return true;
  LoggerSettings settings;
  h.ReadXMLSettings(&settings);
  LoggerData set(&settings);
  h.GetLoggerData(&set);
  LoggerSettings baro;
  h.ReadBaroSettings(&baro);
  LoggerSettings comp = Record(0, 2);
  h.ReadCompSettings(&comp);
  std::vector<struct_manual_adj> manual;
  h.ReadXmlManualAdj(manual);
  struct_manual_adj few[2];
  // count goes in as the capacity of few; more than 2 coming back fails the run.
  unsigned count = 2;
  h.ReadXmlManualAdj(few, count);
  if (count > 2) return false;
  h.UpdateXMLSettings(&settings);
  float values[6] = {1.5f, 2, 3, 4, 5, 6};
  unsigned char decimals[6] = {1, 2, 3, 0, 255, 9};
  h.WriteXmlData(0, 1500, 6, values, decimals);
  TiXmlDocument again;
  // Passes only if the updated and appended document, once printed, loads again.
  return XmlLoadBuffer(again, XmlPrint(h.Document())) == kXmlLoaded;
}
