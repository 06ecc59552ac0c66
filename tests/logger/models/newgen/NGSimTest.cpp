// The second-generation models against the simulated logger, through the
// real serial port and link protocol on a pseudo-terminal.
#include <gtest/gtest.h>

#include <wx/string.h>

#include <chrono>

#include "communication/WQII_protocol.h"
#include "communication/serial/SERIAL.h"
#include "datafiles/hex_file_handler.h"
#include "logger/Float24.h"
#include "logger/LoggerLog.h"
#include "logger/WQ_func.h"
#include "logger/models/newgen/DQ_NG.h"
#include "logger/models/newgen/QZRII.h"
#include "platform/SettingsStore.h"
#include "sim/LogCompressor.h"
#include "sim/NGImageBuilder.h"
#include "sim/NGLogger.h"
#include "sim/SimEngine.h"
#include "support/SleepRecorder.h"
#include "support/TempDir.h"

namespace {

constexpr uint8_t kFF[1] = {0xFF};
// Fixture codes of this test's own store.
constexpr char kFixtureDefaults[] = "[access]\nng=0x3C4D5E6F\nngpt=0x0F1E2D3C\n";
constexpr uint32_t T = 1700000000;
constexpr int kSlot = 6;
constexpr uint32_t kN = 700;

template <class Model>
std::vector<LoggerLog> Convert(Model& model) {
  std::vector<LoggerLog> out;
  for (int i = 0; i < model.NumDL_Log(); ++i) {
    LoggerLog s;
    EXPECT_EQ(0, i == 0 ? model.StartConv_log_item(s) : model.NextConv_log_item(s));
    out.push_back(s);
  }
  return out;
}

template <class Model>
int Download(Model& model) {
  int rc = model.StartLoadDataLog();
  while (rc == 10) rc = model.ContinueLoadDataLog();
  return rc;
}

class NGSimBase : public ::testing::Test {
 protected:
  void UseFixtureStore(const NGLogger::Identity& id) {
    ASSERT_TRUE(WriteFileBytes(dir.File("defaults.ini"), kFixtureDefaults));
    SettingsStore::Instance().SetPaths(dir.File("defaults.ini"), "");
    device.SetIdentityOf(id);
  }
  void StartLink() {
    device.LoadMemory(mem);
    ASSERT_TRUE(engine.Start());
    ASSERT_EQ(0, port.Open(engine.SlavePath().c_str()));
    protocol.SetRetryCount(3);
  }
  void TearDown() override {
    port.Close();
    engine.Stop();
    SettingsStore::Instance().UseDefaultPaths();
  }
  // The dump through a model, written as a memory image.
  template <class Model>
  std::string DumpToImage(Model& model, std::vector<uint8_t>* bytes) {
    const std::string path = dir.File("dump.bin");
    hex_file_handler out;
    EXPECT_EQ(0, out.CreatehexFile(wxString::FromUTF8(path.c_str())));
    uint8_t block[256];
    int rc = model.StartMemDump(block);
    while (true) {
      EXPECT_TRUE(rc == 10 || rc == 0) << rc;
      out.WritehexData(block, 256);
      bytes->insert(bytes->end(), block, block + 256);
      if (rc != 10) break;
      rc = model.ContinueMemDump(block);
    }
    out.ClosehexFile();
    return path;
  }

  TempDir dir;
  std::vector<uint8_t> mem = std::vector<uint8_t>(ngimage::kMemorySize, 0xFF);
  NGLogger device;
  SimEngine engine{device};
  CSerial port;
  WQII_Protocol protocol{512, 512};
};

// A QZRII (identity 'O', hardware 3) with a compressed schedule log of 700
// records that wraps at the end of the data area.
class QZRIILink : public NGSimBase {
 protected:
  void SetUp() override {
    UseFixtureStore({'O', 3, 0, 2.006f, 0x2468AC});
    std::vector<std::pair<float, float>> values;
    for (uint32_t i = 0; i < kN; ++i)
      values.push_back({15.0f + float(i % 9) * 0.25f, float((i * 7919u) % 20011u) / 100.0f - 50.0f});
    records = ngimage::LevelRecords(values);
    const std::vector<uint8_t> packed = LogCompressor::CompressRecords(records, 2, 3, &blocks);
    end = ngimage::PutData(mem, start, packed);
    NGBlock settings;
    settings.Serial(0x2468AC).Model("Z10").Mode(4).LevelChannel("Level", "m").TempChannel("T", "\xB0" "C");
    ngimage::PutBlock(mem, 0, settings);
    ngimage::PutBlock(mem, kSlot, NGBlock(settings).Count(kN).Addresses(start, end).StartTime(T)
                                      .Schedule({{50, 200}, {0xFFFFFFFF, 60}, {100, 100000}}, -1).FlagByte(0));
    ngimage::PutCompTable(mem, blocks);
    StartLink();
    device.SetLogState(1, kSlot);
  }
  void ExpectSamples(const std::vector<LoggerLog>& samples, uint32_t first) {
    for (size_t i = 0; i < samples.size(); ++i) {
      ASSERT_EQ(samples[i].Value[0], Float24_F24ToReal(&records[6 * (first + i) + 3])) << first + i;
      ASSERT_EQ(samples[i].Value[1], Float24_F24ToReal(&records[6 * (first + i)])) << first + i;
    }
  }

  // Replaces the compression block table in the running device.
  void PutTable(const std::vector<uint32_t>& lengths) {
    ngimage::PutCompTable(mem, lengths);
    const auto table = mem.begin() + 0x3DC80;
    device.Poke(0x3DC80, std::vector<uint8_t>(table, table + 2 + 2 * lengths.size()));
  }
  // Device address of block i's first byte.
  uint32_t BlockStart(size_t i) const {
    uint32_t a = start;
    for (size_t k = 0; k < i; ++k) a += blocks[k];
    return a >= 0x3DC80 ? a - 240000 : a;
  }

  SleepRecorder sleeps;
  std::vector<uint8_t> records;
  std::vector<uint32_t> blocks;  // bytes of each block of 256 records
  const uint32_t start = 0x3DC80 - 1000;
  uint32_t end = 0;
  QZRII model{&port, &protocol, kFF, 1};
};

TEST_F(QZRIILink, WholeAndNarrowedDownloadsGiveTheBuiltSamples) {
  ASSERT_EQ(0, model.LoadSettings());
  EXPECT_EQ(0x2468AC, model.CurrentSettings.SerialNum);
  ASSERT_EQ(0, model.LoadDataHeader(kSlot));
  ASSERT_EQ(3u, model.CompTable().Count());
  ASSERT_EQ(0, Download(model));
  ASSERT_EQ(int(kN), model.NumDL_Log());
  const std::vector<LoggerLog> all = Convert(model);
  ExpectSamples(all, 0);
  // 401 records 0.5 s apart fill the 200 s entry, the pause, then 1 s steps.
  EXPECT_EQ(T + 199, all[399].TimeStamp);
  EXPECT_EQ(500u, all[399].ms);
  EXPECT_EQ(T + 200, all[400].TimeStamp);
  EXPECT_EQ(T + 260, all[401].TimeStamp);

  ASSERT_EQ(1, model.SetupDLParam(300, 520));
  ASSERT_EQ(0, Download(model));
  ASSERT_EQ(221, model.NumDL_Log());
  const std::vector<LoggerLog> part = Convert(model);
  ExpectSamples(part, 300);
  EXPECT_EQ(all[300].TimeStamp, part[0].TimeStamp);
}

// The logger lists a block of 256 records once it is full, so a logger still
// recording holds a table of the full blocks alone. Records 600-699 of the
// 700 lie in block 2: with the log's own table, listed or not, the download
// reads that block and nothing before it; with another log's table it reads
// the whole log.
TEST_F(QZRIILink, RecordsBehindAShortTableStartTheStoreAtItsEnd) {
  const uint32_t span = 1000 + (end - 0x3300 + 1);
  ASSERT_EQ(3u, blocks.size());
  ASSERT_GT(blocks[0], 1000u) << "block 1 lies behind the wrap";
  struct Case {
    const char* what;
    std::vector<uint32_t> lengths;
    uint32_t tableBlocks;  // 0: set aside
  } cases[] = {
      {"every block listed", blocks, 3},
      {"the full blocks alone", {blocks[0], blocks[1]}, 2},
      {"another log's two blocks filling this log's bytes", {span / 2, span - span / 2}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    [&] {
      PutTable(c.lengths);
      ASSERT_EQ(0, model.LoadDataHeader(kSlot));
      EXPECT_EQ(c.tableBlocks, model.CompTable().Count());
      ASSERT_EQ(1, model.SetupDLParam(600, 699));
      engine.ClearRequests();
      ASSERT_EQ(0, Download(model));
      std::vector<uint32_t> addresses;
      uint32_t bytes = 0;
      for (const SimRequest& r : engine.Requests()) {
        ASSERT_EQ('c', r.letter);
        ASSERT_EQ(4u, r.params.size());
        addresses.push_back((uint32_t(r.params[1]) << 16) | (uint32_t(r.params[2]) << 8) | r.params[3]);
        bytes += uint32_t(r.params[0]) + 1;
      }
      ASSERT_FALSE(addresses.empty());
      EXPECT_EQ(c.tableBlocks > 0 ? BlockStart(2) : start, addresses.front());
      EXPECT_EQ(c.tableBlocks > 0 ? blocks[2] : span, bytes);
      ASSERT_EQ(100, model.NumDL_Log());
      ExpectSamples(Convert(model), 600);
    }();
  }
}

TEST_F(QZRIILink, DumpEqualsTheMemoryAndSplitsIntoTheSameSamples) {
  std::vector<uint8_t> bytes;
  const std::string path = DumpToImage(model, &bytes);
  ASSERT_EQ(1024u * 256, bytes.size());
  EXPECT_TRUE(bytes == device.Peek(0, 0x40000));
  hex_file_handler image;
  ASSERT_EQ(0, image.OpenhexFile(wxString::FromUTF8(path.c_str())));
  QZRII split(nullptr, nullptr, kFF, 1);
  ASSERT_EQ(1, split.GetHexLog(kSlot, image));
  ASSERT_EQ(int(kN), split.NumDL_Log());
  ExpectSamples(Convert(split), 0);
}

TEST_F(QZRIILink, DiagnosticsVerificationAndInformationMemory) {
  std::vector<uint8_t> extremes(12);
  for (int i = 0; i < 4; ++i) ngimage::PutF24(&extremes[3 * i], -3.5f + 10.0f * float(i));
  device.Poke(0x3FB60, extremes);
  device.Poke(0x3FB72, {0x00, 0x30, 0x39});
  struct_diag_info diag{};
  ASSERT_EQ(0, model.UpdateDiagInfo(diag));
  EXPECT_FLOAT_EQ(-3.5f, diag.MinTemperature);
  EXPECT_FLOAT_EQ(6.5f, diag.MaxTemperature);
  EXPECT_EQ(12345u, diag.EstimatedLogs);
  EXPECT_EQ(12345u, diag.ElapsedTime);

  struct_Info_FLASH_param info{};
  ASSERT_EQ(0, model.RetrieveInfoMem(info));
  EXPECT_EQ(0x2468ACu, info.Serial);
  EXPECT_EQ(3, info.HW_Rev);
  EXPECT_EQ(2, info.FW_Major);
  EXPECT_EQ(6, info.FW_Minor);
  info.Trailing = 0x01020304;
  ASSERT_EQ(0, model.SendInfoMem(info));
  struct_Info_FLASH_param back{};
  ASSERT_EQ(0, model.RetrieveInfoMem(back));
  EXPECT_EQ(0x01020304u, back.Trailing);

  // The logger sums its program areas itself against the sum written first.
  std::vector<uint8_t> code(0x400);
  for (size_t i = 0; i < code.size(); ++i) code[i] = uint8_t(i * 13);
  device.Poke(0x83100, code);
  device.Poke(0x8FE00, code);
  uint32_t sum = 0;
  for (uint8_t b : device.Peek(0x83100, 0x8EBFF - 0x83100 + 1)) sum += b;
  for (uint8_t b : device.Peek(0x8FE00, 0x9FFFF - 0x8FE00 + 1)) sum += b;
  EXPECT_EQ(0, model.VerifyPgmMem(sum));
  EXPECT_EQ(-505, model.VerifyPgmMem(sum + 1));
  device.SetBootLoader(3, 1);
  uint32_t blSum = 0;
  for (uint8_t b : device.Peek(0x8EC00, 0x8FBFB - 0x8EC00 + 1)) blSum += b;
  EXPECT_EQ(0, model.VerifyBLMem(blSum));
  struct_BL_param bl{};
  ASSERT_EQ(0, model.Read_Logger_BL_info(bl));
  EXPECT_NEAR(3.001, bl.Version, 1e-6);
  EXPECT_EQ(blSum, bl.Chksum);

  // The lifetime clear keeps the extremes.
  ASSERT_EQ(0, model.ClearLifeTimeParam());
  EXPECT_EQ(extremes, device.Peek(0x3FB60, 12));
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), device.Peek(0x3FB72, 4));
}

TEST_F(QZRIILink, LostSelfTestReplyStillRestoresTheExtremes) {
  std::vector<uint8_t> extremes(12);
  for (int i = 0; i < 4; ++i) ngimage::PutF24(&extremes[3 * i], 1.5f * float(i + 1));
  device.Poke(0x3FB60, extremes);
  device.Poke(0x3FB72, {0x00, 0x10, 0x00});
  protocol.SetRetryCount(1);
  // The logger clears its lifetime values on the self-test, but its reply is lost.
  engine.QueueFaults({SimFault::None(), SimFault::None(), SimFault::Silence()});
  EXPECT_EQ(-200, model.ClearLifeTimeParam());
  EXPECT_EQ(extremes, device.Peek(0x3FB60, 12));
  EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), device.Peek(0x3FB72, 4)) << "counter cleared, guard back to 0";

  // A scripted self-test answer: the logger reports a mismatch.
  protocol.SetRetryCount(3);
  device.QueueSelfTestReplies({{0x00, 0x01}});
  EXPECT_EQ(-505, model.VerifyBLMem(0));
}

TEST_F(QZRIILink, FaultMidDownloadAndACleanNewStart) {
  ASSERT_EQ(0, model.LoadDataHeader(kSlot));
  engine.QueueFaults({SimFault::None(), SimFault::BadCrc(), SimFault::BadCrc(), SimFault::BadCrc()});
  ASSERT_EQ(10, model.StartLoadDataLog());
  EXPECT_EQ(-210, model.ContinueLoadDataLog());
  EXPECT_EQ(-420, model.ContinueLoadDataLog()) << "a failed step ends the transfer";
  engine.ClearFaults();
  ASSERT_EQ(0, Download(model));
  ExpectSamples(Convert(model), 0);
}

TEST_F(QZRIILink, WrongCodeIsRefusedByTheDevice) {
  protocol.SetRetryCount(1);
  uint8_t mode = 9;
  ASSERT_EQ(0, model.UnlockPassword(mode));
  EXPECT_EQ(0, mode);
  const std::string user = dir.File("user.ini");
  ASSERT_TRUE(WriteFileBytes(user, "[access]\nngpt=0x11111111\n", 0600));
  SettingsStore::Instance().SetPaths(dir.File("defaults.ini"), user);
  ASSERT_TRUE(SettingsStore::Instance().UserFileUsed());
  mode = 9;
  EXPECT_EQ(-200, model.UnlockPassword(mode));
  EXPECT_EQ(9, mode);
}

// A level logger with two compressed logs: slot 1 holds 1000 records, slot 2
// the 600 written after them, and the compression block table is slot 2's,
// as the logger keeps only the table of the log it wrote last.
class TwoCompressedLogs : public NGSimBase {
 protected:
  void SetUp() override {
    UseFixtureStore({'T', 3, 0, 2.006f, 0x2468AD});
    NGBlock settings;
    settings.Serial(0x2468AD).Model("Z10").Mode(3).Rate(100).LevelChannel("Level", "m").TempChannel("T", "\xB0" "C");
    ngimage::PutBlock(mem, 0, settings);
    uint32_t start = 0x3300;
    for (int slot : {1, 2}) {
      const uint32_t n = slot == 1 ? 1000 : 600;
      std::vector<std::pair<float, float>> values;
      // Jumpy values in slot 1, slow ones in slot 2: their blocks differ in length.
      for (uint32_t i = 0; i < n; ++i)
        values.push_back(slot == 1 ? std::make_pair(10.0f + float(i % 11) * 0.5f, float((i * 7919u) % 20011u) / 100.0f)
                                   : std::make_pair(12.0f, 5.0f + 0.001f * float(i)));
      records[slot] = ngimage::LevelRecords(values);
      blocks.clear();
      const std::vector<uint8_t> packed = LogCompressor::CompressRecords(records[slot], 2, 3, &blocks);
      const uint32_t end = ngimage::PutData(mem, start, packed);
      ngimage::PutBlock(mem, slot, NGBlock(settings).Count(n).Addresses(start, end).StartTime(T + 100000 * slot));
      start = end + 1;
    }
    ngimage::PutCompTable(mem, blocks);
    StartLink();
    device.SetLogState(0, 2);
  }
  void ExpectSamples(int slot, const std::vector<LoggerLog>& samples, uint32_t first) {
    const std::vector<uint8_t>& r = records[slot];
    for (size_t i = 0; i < samples.size(); ++i) {
      const size_t k = first + i;
      ASSERT_EQ(samples[i].Value[0], Float24_F24ToReal(&r[6 * k + 3])) << slot << "/" << k;
      ASSERT_EQ(samples[i].Value[1], Float24_F24ToReal(&r[6 * k])) << slot << "/" << k;
      ASSERT_EQ(samples[i].TimeStamp, T + 100000 * slot + k) << slot << "/" << k;
    }
  }

  SleepRecorder sleeps;
  std::vector<uint8_t> records[3];
  std::vector<uint32_t> blocks;  // the table of the log written last
  TQ_NG model{&port, &protocol, kFF, 1};
};

TEST_F(TwoCompressedLogs, NarrowedDownloadTrustsOnlyTheLogsOwnTable) {
  // Slot 1 with slot 2's table: the table is not used, the whole log is read
  // and the conversion starts at record 300.
  ASSERT_EQ(0, model.LoadDataHeader(1));
  EXPECT_TRUE(model.CompTable().Empty());
  ASSERT_EQ(1, model.SetupDLParam(300, 999));
  ASSERT_EQ(0, Download(model));
  ASSERT_EQ(700, model.NumDL_Log());
  ExpectSamples(1, Convert(model), 300);

  // Slot 2 with its own table reads from block 1 on.
  ASSERT_EQ(0, model.LoadDataHeader(2));
  ASSERT_EQ(3u, model.CompTable().Count());
  ASSERT_EQ(1, model.SetupDLParam(300, 599));
  ASSERT_EQ(0, Download(model));
  ASSERT_EQ(300, model.NumDL_Log());
  ExpectSamples(2, Convert(model), 300);
}

class RainLink : public NGSimBase {
 protected:
  void SetUp() override {
    UseFixtureStore({'R', 3, 30, 1.005f, 0x135790});
    for (uint32_t i = 0; i < 400; ++i) tips.push_back(T + i * i * 11 + (i % 3) * 7200);
    const uint32_t start = 0x3DC80 - 333;
    const uint32_t end = ngimage::PutData(mem, start, LogCompressor::CompressTimes(tips));
    NGBlock settings;
    settings.Serial(0x135790).Model("R2").Mode(5).RainChannel("Rain Fall", "mm", 0.2f, 4);
    ngimage::PutBlock(mem, 0, settings);
    ngimage::PutBlock(mem, 3, NGBlock(settings).Count(400).Addresses(start, end));
    StartLink();
  }
  static std::vector<uint32_t> Seconds(const std::vector<LoggerLog>& samples) {
    std::vector<uint32_t> out;
    for (const LoggerLog& s : samples) out.push_back(s.TimeStamp);
    return out;
  }

  SleepRecorder sleeps;
  std::vector<uint32_t> tips;
  DQ_NG model{&port, &protocol, kFF, 1};
};

TEST_F(RainLink, DownloadAndDumpSplitGiveTheSameTips) {
  uint8_t mode = 9;
  ASSERT_EQ(0, model.UnlockPassword(mode));
  sleeps.Clear();
  ASSERT_EQ(0, model.LoadDataHeader(3));
  ASSERT_EQ(0, Download(model));
  EXPECT_EQ(tips, Seconds(Convert(model)));
  // The rain logger's 10 ms between the header reads and before each data read.
  const std::vector<uint32_t> waits = sleeps.Waits();
  ASSERT_GE(waits.size(), 3u);
  for (uint32_t w : waits) EXPECT_EQ(10u, w);

  std::vector<uint8_t> bytes;
  const std::string path = DumpToImage(model, &bytes);
  hex_file_handler image;
  ASSERT_EQ(0, image.OpenhexFile(wxString::FromUTF8(path.c_str())));
  DQ_NG split(nullptr, nullptr, kFF, 1);
  ASSERT_EQ(1, split.GetHexLog(3, image));
  EXPECT_EQ(tips, Seconds(Convert(split)));
}

// The one test of this road with the real 1 ms pauses.
class NGRealTime : public NGSimBase {
 protected:
  void SetUp() override {
    UseFixtureStore({'T', 3, 0, 2.006f, 0x2468AD});
    std::vector<std::pair<float, float>> values;
    for (int i = 0; i < 100; ++i) values.push_back({20.0f, float(i)});
    const std::vector<uint8_t> records = ngimage::LevelRecords(values);
    ngimage::PutBlock(mem, 0, NGBlock().Mode(0).Rate(100).Count(100).StartTime(T)
                                  .Addresses(0x3300, ngimage::PutData(mem, 0x3300, records)));
    StartLink();
  }
};

TEST_F(NGRealTime, ShortDownloadWithTheRealPauses) {
  TQ_NG model(&port, &protocol, kFF, 1);
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(0, model.LoadDataHeader(0));
  ASSERT_EQ(0, Download(model));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  const std::vector<LoggerLog> samples = Convert(model);
  ASSERT_EQ(100u, samples.size());
  EXPECT_EQ(99.0f, samples[99].Value[0]);
  // One pause between the two header reads, one before each of three data reads.
  EXPECT_GE(ms, 4);
  EXPECT_LT(ms, 20000);
}

}  // namespace
