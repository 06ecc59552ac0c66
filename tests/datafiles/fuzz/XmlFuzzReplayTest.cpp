// Replays the XML fuzz targets' seed corpus (files the writers make, the
// golden data file, and their older forms) and every input the fuzzers ever
// found, kept under corpus/. With WQ_FUZZ_SEED_DIR set, the seeds are also
// written there, one folder per target, to start a fuzzing run from.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "datafiles/DataFileClock.h"
#include "datafiles/dft_file_handler.h"
#include "datafiles/fuzz/XmlFuzzHarness.h"
#include "datafiles/xml_common.h"
#include "datafiles/xml_file_handler.h"
#include "support/FuzzSeedFolder.h"
#include "support/TempDir.h"
#include "tests/datafiles/XmlTestSupport.h"

namespace {
// One replay input. target picks the harness in RunTarget: "dft" runs FuzzDftFile and any other
// value runs FuzzXmlDataFile. name labels the trace and the seed file. bytes go to the harness
// unchanged.
struct Input {
  std::string target;  // dft or xml
  std::string name;
  std::string bytes;
};

// Makes the older form of a written file. A leading ISO-8859-1 declaration becomes a bare version
// declaration, then each LF becomes CRLF, so "a\nb" turns into "a\r\nb". A CR that is already
// there is kept, so "\r\n" turns into "\r\r\n".
std::string OldForm(std::string text) {
  const std::string decl = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>";
  if (text.compare(0, decl.size(), decl) == 0) text.replace(0, decl.size(), "<?xml version=\"1.0\" ?>");
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

std::string SettingsFile(LoggerSettings s) {
  dft_file_handler h;
  h.CreateDftFile();
  h.WriteDftSettings(&s);
  return XmlPrint(h.Document());
}

// Writes both settings blocks, then the compensation records when asked for, then three rows at
// consecutive seconds from 1342780215 with second values 0, 100 and 200 for the two channels.
std::string DataFile(bool compensation) {
  LoggerSettings s = TwoChannelLevel();
  xml_file_handler h;
  h.CreateXmlFile();
  h.WriteXmlSettings(&s, false);
  h.WriteXmlSettings(&s, true);
  if (compensation) {
    float refs[2] = {1.5f, 2.5f};
    h.WriteXmlBaroInfo(&s);
    h.WriteXmlManualDataAdjInfo(1342780215, 5, 2, refs);
    h.WriteXmlChCompensatedInfo(&s);
  }
  float v[2] = {12.3456f, 21.5f};
  unsigned char dp[2] = {3, 1};
  for (int i = 0; i < 3; ++i) h.WriteXmlData(1342780215 + i, 100u * i, 2, v, dp);
  return XmlPrint(h.Document());
}

// data.xtq also goes to the dft target and level.dft to the xml target, so each harness sees the
// other's file kind as well as its own.
std::vector<Input> Seeds() {
  LoggerSettings cond = TwoChannelLevel();
  cond.HW_ID = 60;
  cond.SetSettingsCh(3);
  const std::string level = SettingsFile(TwoChannelLevel());
  const std::string data = DataFile(false);
  const std::string comp = DataFile(true);
  return {
      {"dft", "level.dft", level},
      {"dft", "level-old.dft", OldForm(level)},
      {"dft", "cond.dft", SettingsFile(cond)},
      {"dft", "data.xtq", data},
      {"xml", "data.xtq", data},
      {"xml", "data-old.xtq", OldForm(data)},
      {"xml", "compensation.xtq", comp},
      {"xml", "level.dft", level},
  };
}

std::vector<Input> Findings() {
  std::vector<Input> found;
  for (const char* target : {"dft", "xml"}) {
    const std::filesystem::path folder = std::filesystem::path(WQ_XML_FUZZ_CORPUS_DIR) / target;
    // The error_code overload makes a missing corpus folder yield no entries instead of throwing,
    // and only regular files are taken.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      if (entry.is_regular_file()) found.push_back({target, entry.path().filename().string(), ReadFileBytes(entry.path().string())});
  }
  return found;
}

bool RunTarget(const Input& in) {
  const auto* p = reinterpret_cast<const uint8_t*>(in.bytes.data());
  return in.target == "dft" ? FuzzDftFile(p, in.bytes.size()) : FuzzXmlDataFile(p, in.bytes.size());
}
}  // namespace

TEST(XmlFuzzReplay, SeedsAndFindings) {
  // A fixed clock makes the writers produce the same bytes on every run. The empty source set at
  // the end takes it away again for later tests.
  DataFileClock::SetSource([] { return std::time_t{1342780215}; });
  const FuzzSeedFolder out = FuzzSeedFolder::FromEnvironment();
  for (const Input& in : Seeds()) {
    SCOPED_TRACE(in.target + "/" + in.name);
    EXPECT_TRUE(RunTarget(in));
    EXPECT_TRUE(out.Write(in.target, in.name, in.bytes));
  }
  // Findings are only replayed; they are not copied into the seed folder.
  for (const Input& in : Findings()) {
    SCOPED_TRACE(in.target + "/" + in.name);
    EXPECT_TRUE(RunTarget(in));
  }
  DataFileClock::SetSource({});
}
