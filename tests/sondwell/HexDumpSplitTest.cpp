// The split of a memory-image file without a window: which files it writes
// and lists, in which order, and how it refuses an image it cannot read.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/filefn.h>

#include "apps/sondwell/HexDumpSplit.h"
#include "datafiles/hex_file_handler.h"
#include "devices/LoggerManager.h"
#include "logger/models/common/ModelVariant.h"
#include "sim/FirstGenImage.h"
#include "support/TempDir.h"

namespace {

std::string Header(uint8_t type, uint8_t hw, uint32_t serial = 12345) {
  HexFileDesc desc;
  std::copy_n("QHEX", 4, desc.magic);
  desc.hw_ver = hw;
  desc.type_code = type;
  desc.fw_ver = 2.006f;
  desc.serial_no = serial;
  uint8_t bytes[hex_file_handler::kHeaderSize];
  hex_file_handler::EncodeHeader(desc, bytes);
  return std::string(bytes, bytes + sizeof bytes);
}

// A first-generation level logger's memory with a log of `samples` records
// in each slot given.
std::string LevelMemory(const std::vector<std::pair<unsigned, uint32_t>>& logs) {
  FirstGenImage image;
  image.PutSettings(FgBlock{});
  uint32_t start = 0x1AE0;
  for (const auto& [slot, samples] : logs) {
    FgLog log;
    log.slot = slot;
    log.start = start;
    log.samples = FgLog::Ramp(samples);
    image.PutLog(log);
    start += 6 * samples + 64;
  }
  const std::vector<uint8_t>& memory = image.Memory();
  return std::string(memory.begin(), memory.end());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The count line after "[Data]" and the data lines up to the end line.
std::pair<std::string, size_t> DataPart(const std::string& file) {
  const std::vector<std::string> lines = Lines(file);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != "[Data]") continue;
    size_t data = 0;
    for (size_t j = i + 2; j < lines.size() && lines[j].rfind("END OF DATA", 0) != 0; ++j) ++data;
    return {lines[i + 1], data};
  }
  return {"", 0};
}

class HexDumpSplitTest : public ::testing::Test {
 protected:
  void SetUp() override { ModelVariant::SetDiagnostic(true); }
  void TearDown() override { ModelVariant::SetDiagnostic(false); }
  wxString Image(const std::string& bytes, const std::string& name = "AB_12345.hex") {
    EXPECT_TRUE(WriteFileBytes(m_dir.File(name), bytes));
    return wxString(m_dir.File(name));
  }
  wxString Log(int n) const { return wxString(m_dir.File("AB_12345log" + std::to_string(n) + ".ixa")); }

  TempDir m_dir;
  LoggerManager m_manager;
};

TEST_F(HexDumpSplitTest, OneFilePerLogInLogOrderAndASecondSplitReplacesThem) {
  const wxString image = Image(Header(0, 2) + LevelMemory({{5, 30}, {0, 10}, {2, 0}}));
  ASSERT_TRUE(WriteFileBytes(Log(0).ToStdString(), "an older file that is longer than the new one"));
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const SplitOutcome split = SplitHexDump(m_manager, image);
    EXPECT_EQ(split.result, 0);
    EXPECT_EQ(split.written, (std::vector<wxString>{Log(0), Log(2), Log(5)}));
    EXPECT_TRUE(split.failed.empty());
    EXPECT_EQ(DataPart(ReadFileBytes(Log(0).ToStdString())), std::make_pair(std::string("   10"), size_t{10}));
    // A log of no samples: the count 0 and the end line, no data line.
    EXPECT_EQ(DataPart(ReadFileBytes(Log(2).ToStdString())), std::make_pair(std::string("    0"), size_t{0}));
    EXPECT_EQ(DataPart(ReadFileBytes(Log(5).ToStdString())), std::make_pair(std::string("   30"), size_t{30}));
    EXPECT_FALSE(wxFileExists(Log(1)));
  }
  EXPECT_EQ(m_manager.LoggerObj->CurrentSettings.HW_ID, 0);
}

TEST_F(HexDumpSplitTest, AnImageWithoutHeaderIsReadByTheTypeAtByte41) {
  std::string memory = LevelMemory({{1, 4}});
  memory[hex_file_handler::kHeaderlessTypeAddr] = 0;
  const SplitOutcome split = SplitHexDump(m_manager, Image(memory));
  EXPECT_EQ(split.result, 0);
  EXPECT_EQ(split.written, std::vector<wxString>{Log(1)});
}

// An image that cannot be read or names no model class writes nothing: the
// model that was there before would read it by another family's layout.
TEST_F(HexDumpSplitTest, AnImageItCannotReadOrIdentifyWritesNothing) {
  std::string headerless = LevelMemory({{0, 4}});
  headerless[41] = char(99);
  ASSERT_TRUE(wxMkdir(m_dir.File("folder.hex")));
  const struct {
    const char* what;
    wxString path;
    int result;
  } cases[] = {
      {"missing", wxString(m_dir.File("missing.hex")), -430},
      {"folder", wxString(m_dir.File("folder.hex")), -430},
      {"type 99", Image(Header(99, 2) + LevelMemory({{0, 4}})), -240},
      {"type 60 at hardware 3", Image(Header(60, 3) + LevelMemory({{0, 4}})), -240},
      {"no header, byte 41 = 99", Image(headerless), -240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SplitOutcome split = SplitHexDump(m_manager, c.path);
    EXPECT_EQ(split.result, c.result);
    EXPECT_TRUE(split.written.empty());
    EXPECT_FALSE(wxFileExists(Log(0)));
  }
}

// A file that cannot be written is neither listed nor left behind.
TEST_F(HexDumpSplitTest, AFileThatFailsIsNotListedAndNotLeft) {
  const wxString image = Image(Header(0, 2) + LevelMemory({{0, 10}, {2, 30}, {5, 10}}));
  // A folder of log 0's name: its create fails, even for root.
  ASSERT_TRUE(wxMkdir(Log(0)));
  SplitOutcome split = SplitHexDump(m_manager, image);
  EXPECT_EQ(split.written, (std::vector<wxString>{Log(2), Log(5)}));
  EXPECT_EQ(split.failed, std::vector<wxString>{Log(0)});
  EXPECT_TRUE(wxDirExists(Log(0)));
  ASSERT_TRUE(wxRmdir(Log(0)));
}

// Damaged images of every kind end without a crash (the sanitizers watch).
TEST_F(HexDumpSplitTest, RandomImagesEndWithoutACrash) {
  std::mt19937 random(18);
  const std::string base = LevelMemory({{0, 50}, {3, 20}});
  for (int i = 0; i < 100; ++i) {
    std::string bytes = i % 2 ? Header(uint8_t(random() % 4 == 0 ? 60 : random() % 2 * 50),
                                       uint8_t(1 + random() % 3)) + base
                              : base;
    for (int k = 0; k < 200; ++k) bytes[random() % bytes.size()] = char(random());
    if (i % 5 == 0) bytes.resize(random() % bytes.size());
    const SplitOutcome split = SplitHexDump(m_manager, Image(bytes, "r.hex"));
    for (const wxString& file : split.written) wxRemoveFile(file);
  }
}

}  // namespace
