// Replays the text data file's fuzz seeds (files the writer makes, in every
// line-end form, and hand-made damage) and every input the fuzzer ever
// found, kept under corpus/tqv. With WQ_FUZZ_SEED_DIR set, the seeds are
// also written to its tqv folder, to start a fuzzing run from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "datafiles/DataFileClock.h"
#include "datafiles/fuzz/TextFuzzHarness.h"
#include "datafiles/tqv_file_handler.h"
#include "support/FuzzSeedFolder.h"
#include "support/TempDir.h"
#include "tests/datafiles/XmlTestSupport.h"

namespace {
// The name labels the trace and names the seed file; the bytes are the whole input.
struct Input {
  std::string name;
  std::string bytes;
};

// Takes the settings by value because WriteTqvSettings gets a non-const pointer. It writes the
// settings twice, with the flag false and then true, before the count, the samples and the end
// marker.
std::string Written(LoggerSettings s, int samples) {
  TempDir dir;
  const std::string path = dir.File("seed.ixa");
  tqv_file_handler w;
  w.CreateTqvFile(path.c_str());
  w.WriteTqvFileHeader();
  w.WriteTqvSettings(&s, false);
  w.WriteTqvSettings(&s, true);
  w.WriteNumData(static_cast<unsigned>(samples));
  const float v[12] = {12.3456f, 21.5f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const uint8_t dp[12] = {3, 1, 0, 1, 2, 3, 4, 5, 6, 0, 1, 2};
  // v and dp hold 12 entries, so NumChannel must not exceed 12; timestamps advance one second and
  // milliseconds by 100 per sample.
  for (int i = 0; i < samples; ++i) w.WriteTqvData(1342780215 + i, 100u * static_cast<unsigned>(i), s.NumChannel, v, dp);
  w.WriteEOD();
  return ReadFileBytes(path);
}

// Each CRLF pair becomes end and its LF is skipped; a lone CR or LF stays as it is, so "a\r\nb"
// with "\n" gives "a\nb".
std::string Ends(const std::string& crlf, const char* end) {
  std::string out;
  for (size_t i = 0; i < crlf.size(); ++i) {
    if (crlf.compare(i, 2, "\r\n") == 0) {
      out += end;
      ++i;
    } else {
      out += crlf[i];
    }
  }
  return out;
}

std::vector<Input> Seeds() {
  const std::string level = Written(TwoChannelLevel(), 3);
  LoggerSettings many = TwoChannelLevel();
  many.SetSettingsCh(12);
  const std::string twelve = Written(many, 2);
  return {
      {"level.ixa", level},
      {"level-lf.ixa", Ends(level, "\n")},
      {"level-cr.ixa", Ends(level, "\r")},
      {"twelve.ixa", twelve},
      {"cut.ixa", level.substr(0, level.size() / 2)},
      {"count.ixa", "[Instrument info]\r\n  Channel =2\r\n[Data]\r\n4294967295\r\n"},
      {"channel.ixa", "[Instrument info]\r\n  Channel =2\r\n[Instrument info from data header]\r\n"
                      "[CHANNEL 99999999999 from data header]\r\n  x=1\r\n[Data]\r\n 1\r\n"},
  };
}
}  // namespace

TEST(TextFuzzReplay, SeedsAndFindings) {
  // A fixed clock keeps the written seeds the same on every run; the empty source set at the end
  // removes it.
  DataFileClock::SetSource([] { return std::time_t{1342780215}; });
  const FuzzSeedFolder out = FuzzSeedFolder::FromEnvironment();
  for (const Input& in : Seeds()) {
    SCOPED_TRACE(in.name);
    EXPECT_TRUE(FuzzTqvFile(reinterpret_cast<const uint8_t*>(in.bytes.data()), in.bytes.size()));
    EXPECT_TRUE(out.Write("tqv", in.name, in.bytes));
  }
  std::error_code ec;
  // With the error_code overload, a missing corpus folder sets ec and gives an empty loop instead
  // of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(WQ_TEXT_FUZZ_CORPUS_DIR), ec)) {
    // Only regular files are replayed, and the folder's .keep placeholder is skipped.
    if (!entry.is_regular_file() || entry.path().filename() == ".keep") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string bytes = ReadFileBytes(entry.path().string());
    EXPECT_TRUE(FuzzTqvFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  }
  DataFileClock::SetSource({});
}
