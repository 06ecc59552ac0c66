// Replays the fuzz targets' seed corpus (the reader fixtures, plain and
// enciphered) and every input the fuzzers ever found, kept under corpus/.
// With WQ_FUZZ_SEED_DIR set, the seeds are also written there, one folder
// per target, to start a fuzzing run from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/FirmwareFixtures.h"
#include "firmware/corvane_firmware.h"
#include "firmware/fuzz/FirmwareFuzzHarness.h"
#include "support/FuzzSeedFolder.h"

namespace {
struct Input {
  std::string target;  // s19, hex or container
  std::string name;
  std::string bytes;
};

std::vector<Input> Seeds(const TempDir& dir) {
  TestPhraseStore phrases;
  std::vector<Input> seeds;
  for (const SeedImage& s : MakeSeedImages(dir.Path())) {
    const std::string text = ReadFileBytes(s.path);
    const bool s19 = s.name.find(".s19") != std::string::npos;
    seeds.push_back({s19 ? "s19" : "hex", s.name, text});
    CFW_file_handler w;
    const std::string container = s.path + ".ixf";
    if (w.CreateCFWFile(container) == 0 && w.EncryptLines("TQA", SplitText(text)) == 0) {
      w.CloseCFWFile();
      seeds.push_back({"container", s.name + ".ixf", ReadFileBytes(container)});
    }
  }
  return seeds;
}

std::vector<Input> Findings() {
  std::vector<Input> found;
  for (const char* target : {"s19", "hex", "container"}) {
    const std::string folder = std::string(WQ_FUZZ_CORPUS_DIR) + "/" + target;
    for (const std::string& name : FolderEntries(folder))
      found.push_back({target, name, ReadFileBytes(folder + "/" + name)});
  }
  return found;
}

bool RunTarget(const Input& in) {
  const auto* p = reinterpret_cast<const uint8_t*>(in.bytes.data());
  if (in.target == "s19") return FuzzS19Text(p, in.bytes.size());
  if (in.target == "hex") return FuzzHexText(p, in.bytes.size());
  return FuzzContainer(p, in.bytes.size());
}
}  // namespace

TEST(FuzzReplay, SeedsAndFindings) {
  TempDir dir;
  const std::vector<Input> seeds = Seeds(dir);
  ASSERT_GE(seeds.size(), 14u);  // every seed image, plain and enciphered
  const FuzzSeedFolder out = FuzzSeedFolder::FromEnvironment();
  for (const Input& in : seeds) {
    SCOPED_TRACE(in.target + "/" + in.name);
    EXPECT_TRUE(RunTarget(in));
    EXPECT_TRUE(out.Write(in.target, in.name, in.bytes));
  }
  for (const Input& in : Findings()) {
    SCOPED_TRACE(in.target + "/" + in.name);
    EXPECT_TRUE(RunTarget(in));
  }
}

// The fuzz scripts name a seed folder inside a build folder that a fresh
// clone does not have yet; a seed that cannot be written fails the replay.
TEST(FuzzReplay, SeedFoldersAreMadeAndFailedWritesFail) {
  TempDir dir;
  const FuzzSeedFolder fresh(dir.File("build-fuzz/seeds/firmware_fuzz_replay"));
  EXPECT_TRUE(fresh.Write("s19", "a.s19", "S9030000FC\n"));
  EXPECT_EQ(ReadFileBytes(dir.File("build-fuzz/seeds/firmware_fuzz_replay/s19/a.s19")), "S9030000FC\n");

  ASSERT_TRUE(WriteFileBytes(dir.File("plain"), "x"));
  EXPECT_FALSE(FuzzSeedFolder(dir.File("plain/seeds")).Write("s19", "a.s19", "x"));
  EXPECT_FALSE(fresh.Write("s19", "missing/a.s19", "x"));
  EXPECT_TRUE(FuzzSeedFolder("").Write("s19", "a.s19", "x"));
}
