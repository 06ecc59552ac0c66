// DQ_NG: the rain block, tip-time logs, the rain constant and readings.
#include <gtest/gtest.h>

#include <wx/string.h>

#include <cstring>

#include "datafiles/hex_file_handler.h"
#include "logger/Float24.h"
#include "logger/WQ_func.h"
#include "logger/mmf_handler.h"
#include "logger/models/newgen/DQ_NG.h"
#include "support/LogCompressor.h"
#include "support/TempDir.h"
#include "NGTestKit.h"

namespace {

using DQNG = NGModelTest<DQ_NG>;

// Builds the baseline block the tests copy and adjust: serial 777, model R1, mode 0, rate 100, and
// one rain channel in millimetres with constant 0.254 and 2 decimal places.
NGBlock RainBlock() {
  NGBlock b;
  b.Serial(777).Model("R1").Mode(0).Rate(100).RainChannel("Rain", "mm", 0.254f, 2);
  return b;
}

// Collects the timestamps of converted records. Each record must be a bare tip, with no channel
// values and no millisecond part, so a record that decodes channel data fails here.
std::vector<uint32_t> Seconds(const std::vector<LoggerLog>& samples) {
  std::vector<uint32_t> out;
  for (const LoggerLog& s : samples) {
    EXPECT_EQ(s.NumChannel, 0);
    EXPECT_EQ(s.ms, 0u);
    out.push_back(s.TimeStamp);
  }
  return out;
}

// Decodes the block as a data header, then encodes the current settings back. It checks which
// bytes are carried through unchanged and that a channel count other than one is refused.
TEST_F(DQNG, RainBlock) {
  NGBlock b = RainBlock();
  // Offsets 115 to 117 hold the event threshold bytes. The flag 0x20 and event channel 0 must come
  // through as they stand.
  b.EventChByte(0).FlagByte(0x20).Byte(115, 0x12).Byte(116, 0x34).Byte(117, 0x56);
  logger.CurrentSettings.SerialNum = 99;
  ASSERT_EQ(logger.GetDataHeader(b.Bytes().data()), 0);
  EXPECT_EQ(logger.CurrentSettings.SerialNum, 99) << "a data header leaves the current settings alone";
  const LoggerSettings& h = logger.DataHeader;
  EXPECT_EQ(h.SerialNum, 777);
  EXPECT_EQ(h.EventCh, 0) << "not inverted";
  EXPECT_EQ(h.Flag, 0x20) << "carried as it stands";
  uint8_t threshold[4];
  // Copying the field's four bytes shows the three block bytes in order, with the fourth byte
  // zero.
  std::memcpy(threshold, &h.EventThreshold, 4);
  EXPECT_EQ(ToHex({threshold, threshold + 4}), "12 34 56 00");
  ASSERT_EQ(h.Channels.size(), 1u);
  EXPECT_EQ(h.Channels[0].Dp, 2) << "decoded, not derived";
  ASSERT_EQ(h.Channels[0].Params.size(), 1u);
  EXPECT_STREQ(h.Channels[0].Params[0].Name, "Rain Cal. Constant");
  EXPECT_NEAR(h.Channels[0].Params[0].Value, 0.254f, 1e-6);

  // SettingsToBuf encodes CurrentSettings, so GetSettings loads them from the same block first.
  // The output starts as a copy of the block, so any byte the encoder leaves alone still matches.
  logger.GetSettings(b.Bytes().data());
  std::vector<uint8_t> out = b.Bytes();
  ASSERT_EQ(logger.SettingsToBuf(out.data()), 0);
  // Offsets 113 to 117 are the flag, the event channel and the three threshold bytes, in the order
  // they were read.
  EXPECT_EQ(ToHex({out.begin() + 113, out.begin() + 118}), "20 00 12 34 56");
  EXPECT_EQ(out[406], 4);
  // With two channels set, the encoder returns -500 instead of writing.
  logger.CurrentSettings.SetSettingsCh(2);
  EXPECT_EQ(logger.SettingsToBuf(out.data()), -500);
}

// Checks the limits of the rain constant. It also checks that switching between inch and
// millimetre units scales the constant once per change and leaves it alone when the unit is
// repeated.
TEST_F(DQNG, RainConstantFollowsTheUnitOnce) {
  link.status = ngimage::Status(1, '1');
  Slot(1, RainBlock());
  ASSERT_EQ(logger.LoadSettings(), 0);
  const ChParam& cal = logger.CurrentSettings.Channels[0].Params[0];
  EXPECT_FLOAT_EQ(cal.Max, 10.9999f);
  EXPECT_FLOAT_EQ(cal.Min, 0.0001f);
  struct Set {
    int c;
    float v;
    int rc;
  } sets[] = {{0, 11.0f, 0}, {0, 10.99995f, 0}, {0, 10.9999f, 1}, {0, 0.0001f, 1}, {0, 0.00009f, 0},
              {1, 1.0f, 0},  {0, 0.2f, 1}};
  // The limits are 0.0001 to 10.9999. Both bounds are accepted (1). The values 11.0, 10.99995 and
  // 0.00009 are refused (0), and so is channel 1. The value 0.2 is accepted.
  for (const Set& t : sets) EXPECT_EQ(logger.SetChParam(t.c, 0, t.v), t.rc) << t.c << "/" << t.v;
  // The value is left at 0.2, the last accepted set, so the refused sets did not touch it.
  EXPECT_FLOAT_EQ(cal.Value, 0.2f);
  EXPECT_EQ(logger.SetChParam(0, 0, 0.254f), 1);

  struct Step {
    const char* unit;
    float value;
    const char* calUnit;
  } steps[] = {{"in", 0.01f, "in"}, {"in", 0.01f, "in"}, {"mm", 0.254f, "mm"}, {"mm", 0.254f, "mm"},
               {"inch", 0.01f, "in"}};
  // Starting from 0.254 mm, the first "in" gives 0.01 and a second "in" leaves it at 0.01. The
  // same holds going back to "mm". The spelling "inch" is stored as "in".
  for (const Step& s : steps) {
    ASSERT_EQ(logger.ChUnitConversion(0, s.unit), 0);
    EXPECT_NEAR(cal.Value, s.value, 1e-6) << s.unit;
    EXPECT_STREQ(cal.Unit, s.calUnit);
  }
  // Written back in millimetres, once.
  logger.ChUnitConversion(0, "in");
  // The current unit is inches with 0.01 shown, yet the constant written to memory at offset 407
  // of the block reads back as 0.254.
  ASSERT_EQ(logger.WriteSettings(), 0);
  EXPECT_NEAR(Float24_F24ToReal(&link.memory[816 + 407]), 0.254f, 1e-5);
  // Channel 1 does not exist, so the conversion returns -10.
  EXPECT_EQ(logger.ChUnitConversion(1, "mm"), -10);
}

// The decoder reads a constant in inches for any unit beginning with "in", in
// any case; the conversion and the encoder must agree with it, or the logger
// gets the constant back scaled.
TEST_F(DQNG, RainConstantOfEveryInchSpellingComesBackInMillimetres) {
  const char* const units[] = {"in", "IN", "inch", "mm", "MM"};
  // Every pairing of the block's unit and a target unit is tried, including upper case and "inch".
  for (const char* blockUnit : units) {
    for (const char* first : units) {
      NGBlock b = RainBlock();
      b.RainChannel("Rain", blockUnit, 0.254f, 4);
      logger.GetSettings(b.Bytes().data());
      const ChParam& cal = logger.CurrentSettings.Channels[0].Params[0];
      // To the unit, to one of the other system, and back.
      const char* second = first[0] == 'i' || first[0] == 'I' ? "mm" : "in";
      for (const char* unit : {first, second, first}) {
        const bool inches = unit[0] == 'i' || unit[0] == 'I';
        ASSERT_EQ(logger.ChUnitConversion(0, unit), 0);
        EXPECT_NEAR(cal.Value, inches ? 0.01f : 0.254f, 1e-6) << blockUnit << " to " << unit;
        EXPECT_STREQ(cal.Unit, inches ? "in" : "mm") << blockUnit << " to " << unit;
        // Whichever unit the constant is shown in, the encoded block holds 0.254 at offset 407.
        std::vector<uint8_t> out = b.Bytes();
        ASSERT_EQ(logger.SettingsToBuf(out.data()), 0);
        EXPECT_NEAR(Float24_F24ToReal(&out[407]), 0.254f, 1e-5) << blockUnit << " to " << unit;
      }
    }
  }
}

// Three 4-byte big-endian timestamps at 0x3300 form an uncompressed tip log in slot 2. They must
// come back unchanged after download and conversion.
TEST_F(DQNG, TipLogOfThreeRecords) {
  const uint32_t end = ngimage::PutData(link.memory, 0x3300, ngimage::Be32List({1700000000, 1700000100, 1700000250}));
  Slot(2, RainBlock().Count(3).Addresses(0x3300, end));
  ASSERT_EQ(logger.LoadDataHeader(2), 0);
  EXPECT_EQ(logger.SetupDLParam(1, 2), 1);
  // Before any download, no log id is found for the first timestamp.
  EXPECT_EQ(logger.LogIDFromTS(1700000000, 0), -1);
  Start();
  ASSERT_EQ(Download(logger), 0);
  // The download makes one wait of 10.
  EXPECT_EQ(sleeps.Waits(), std::vector<uint32_t>{10});
  EXPECT_EQ(Seconds(ConvertAll(logger)), (std::vector<uint32_t>{1700000000, 1700000100, 1700000250}));
  LoggerLog extra;
  // After the three records, a further request returns -420.
  EXPECT_EQ(logger.NextConv_log_item(extra), -420);
}

TEST_F(DQNG, CompressedTipsThatWrap) {
  std::vector<uint32_t> times;
  // The gaps grow with i*i*37, plus a jump of up to 600000 from i%7. Where i%7 falls back to 0 the
  // difference is negative; at i=7 it is 555-600000. This forces difference codes of several
  // lengths.
  for (uint32_t i = 0; i < 400; ++i) times.push_back(1700000000 + i * i * 37 + (i % 7) * 100000);
  const std::vector<uint8_t> packed = LogCompressor::CompressTimes(times);
  // The log starts 301 bytes before 0x3DC80. Each of the 400 times takes at least one byte, so the
  // packed log runs past that address and wraps.
  const uint32_t start = 0x3DC80 - 301;
  const uint32_t end = ngimage::PutData(link.memory, start, packed);
  Slot(5, RainBlock().Mode(5).Count(400).Addresses(start, end));
  ASSERT_EQ(logger.LoadDataHeader(5), 0);
  ASSERT_EQ(Download(logger), 0);
  EXPECT_EQ(logger.NumDL_Log(), 400);
  EXPECT_EQ(Seconds(ConvertAll(logger)), times);

  // The dump of the same memory splits into the same tips.
  TempDir dir;
  const std::string path = dir.File("rain.bin");
  // The same memory is written to a file and reopened as a hex image. GetHexLog on a second logger
  // must split slot 5 from that image into the same tips.
  ASSERT_TRUE(WriteFileBytes(path, MemoryImage(link)));
  hex_file_handler image;
  ASSERT_EQ(image.OpenhexFile(wxString::FromUTF8(path.c_str())), 0);
  DQ_NG split(nullptr, &link, &address, 1);
  ASSERT_EQ(split.GetHexLog(5, image), 1);
  EXPECT_EQ(Seconds(ConvertAll(split)), times);
}

TEST_F(DQNG, HandheldStoreOfCompressedTips) {
  const std::vector<uint32_t> times = {1700000000, 1700000007, 1700086400, 1700086401};
  const std::vector<uint8_t> packed = LogCompressor::CompressTimes(times);
  const NGBlock block = RainBlock().Mode(5).Count(uint32_t(times.size())).Addresses(0x3300, 0x3300 + 600);
  MMF_Handler store;
  ASSERT_EQ(store.CreateMMF(), 0);
  // The store holds the block at 0, a second copy at 1504, and the packed tips from 1984.
  store.MMF_Write(0, block.Bytes().data(), 480);
  store.MMF_Write(1504, block.Bytes().data(), 480);
  store.MMF_Write(1984, packed.data(), uint32_t(packed.size()));
  const uint32_t size = 1984 + uint32_t(packed.size());
  ASSERT_LE(size, store.Size());
  // A size of 1983 stops one byte short of the tip data, which gives -700. A size past the store
  // gives -420. The exact size returns the packed byte count.
  EXPECT_EQ(logger.GetWQDRLog(store, 1983), -700) << "too short for its two blocks";
  EXPECT_EQ(logger.GetWQDRLog(store, store.Size() + 1), -420);
  ASSERT_EQ(logger.GetWQDRLog(store, size), int(packed.size()));
  EXPECT_EQ(Seconds(ConvertAll(logger)), times);
}

// Each header is run through a whole transfer. A start address below 0x3300 or an end address at
// 0x3DC80 stops the transfer at start with -420. A count of 50 over 12 bytes downloads only the 3
// records those bytes hold, in one read. An empty log reads nothing.
TEST_F(DQNG, CorruptHeadersAndFullWidthTexts) {
  struct Case {
    const char* what;
    uint8_t mode;
    uint32_t n, s, e;
    int startRc, numDL;
    uint32_t reads;
  } cases[] = {
      {"start below the area", 0, 3, 0x1000, 0x3300 + 11, -420, 0, 0},
      {"end past the area", 5, 3, 0x3300, 0x3DC80, -420, 0, 0},
      {"more tips than the span holds", 0, 50, 0x3300, 0x3300 + 11, 0, 3, 1},
      {"empty", 0, 0, 0x3300, 0x3300, 0, 0, 0},
  };
  ngimage::PutData(link.memory, 0x3300, ngimage::Be32List({10, 20, 30}));
  for (const Case& c : cases) {
    Slot(4, RainBlock().Mode(c.mode).Count(c.n).Addresses(c.s, c.e));
    ASSERT_EQ(logger.LoadDataHeader(4), 0) << c.what;
    const TransferOutcome t = RunTransfer(logger, link);
    EXPECT_EQ(t.startRc, c.startRc) << c.what;
    EXPECT_EQ(t.reads, c.reads) << c.what;
    EXPECT_EQ(t.records, c.numDL) << c.what;
  }
  // Slot 16 is past the last slot, 15, so it gives -210.
  EXPECT_EQ(logger.LoadDataHeader(16), -210);

  // A 32-character name is read back as 31 characters. The 6-character unit is kept whole and
  // re-encoded at offsets 400 to 405.
  const std::string full32(32, 'R');
  NGBlock b = RainBlock();
  b.RainChannel(full32, "abcdef", 0.2f, 4);
  logger.GetSettings(b.Bytes().data());
  EXPECT_EQ(std::string(logger.CurrentSettings.Channels[0].Name), std::string(31, 'R'));
  EXPECT_EQ(std::string(logger.CurrentSettings.Channels[0].Unit), "abcdef");
  std::vector<uint8_t> out = b.Bytes();
  ASSERT_EQ(logger.SettingsToBuf(out.data()), 0);
  EXPECT_EQ(std::string(out.begin() + 400, out.begin() + 406), "abcdef");
}

TEST_F(DQNG, ReadingsAndFigures) {
  struct_CQ_Data items[4];
  // Each reading shows the tips since the one before: the first none.
  struct Reading {
    const char* text;
    float tips;
  } readings[] = {{"+100.0tips+3.6V\r", 0.0f}, {"+112.0tips+3.6V\r", 12.0f}, {"+130.0tips+3.6V\r", 18.0f}};
  // The tips come out as 0, then 112-100=12, then 130-112=18, so the previous count is kept
  // between calls. Each reading yields 2 items.
  for (const Reading& r : readings) {
    EXPECT_EQ(logger.ParseRTReadings(r.text, items, 4), 2) << r.text;
    EXPECT_FLOAT_EQ(items[0].Value(), r.tips) << r.text;
  }

  struct Case {
    const char* text;
    int count;
    std::vector<float> values;
  } cases[] = {
      {"+1.0a\r", 1, {1.0f}},
      {"+1.0a+2.0b\r", 2, {2.0f, 1.0f}},
      {"+1.0a+2.0b+3.0c\r", 3, {2.0f, 1.0f, 3.0f}},
      {"+1.0a+2.0b+3.0c+4.0d\r", 4, {2.0f, 1.0f, 4.0f, 3.0f}},
  };
  // Raw values do not land in order. The first two swap. A third value goes to slot 2 until a
  // fourth arrives; the fourth then takes slot 2 and the third moves to slot 3.
  for (const Case& c : cases) {
    // Every slot is filled with -1 first, so a slot the parser skips would show.
    for (auto& it : items) it.SetValue(-1.0f);
    ASSERT_EQ(logger.ParseRT_RawReadings(c.text, items, 4), c.count) << c.text;
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_FLOAT_EQ(items[i].Value(), c.values[i]) << c.text << " " << i;
  }

  // 15000 records use 60000 bytes, 4 a record. That leaves (240000-60000)/4 = 45000 records free,
  // which is 75 percent.
  logger.DataHeader.NumLogs = 15000;
  EXPECT_EQ(logger.FreeMemPercent(), 75);
  EXPECT_EQ(logger.FreeMem(), 45000);
  EXPECT_EQ(logger.UsedMemInBytes(), 60000);
  // 60001 records would need 240004 bytes, more than 240000, so both free figures clamp to 0.
  logger.DataHeader.NumLogs = 60001;  // a corrupt header
  EXPECT_EQ(logger.FreeMemPercent(), 0);
  EXPECT_EQ(logger.FreeMem(), 0);
  EXPECT_FLOAT_EQ(logger.BatteryPercent(2000.0f), 100.0f);
  std::vector<std::string> units;
  int count = 0;
  logger.GetChUnitList(units, count, 1);
  EXPECT_EQ(units, (std::vector<std::string>{"mm", "in"}));
}

TEST_F(DQNG, BootLoaderDiagnosticsAndVerification) {
  // Two bytes at 0x8FBFA, values 2 and 5, give version 2.005. The read pattern is 2 bytes there,
  // then 4 bytes at 0x8FBFC.
  link.memory[0x8FBFA] = 2;
  link.memory[0x8FBFB] = 5;
  struct_BL_param bl{};
  ASSERT_EQ(logger.Read_Logger_BL_info(bl), 0);
  EXPECT_NEAR(bl.Version, 2.005, 1e-6);
  const std::vector<MemCall> calls = MemCalls(link);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].address, 0x8FBFAu);
  EXPECT_EQ(calls[0].count, 2u);
  EXPECT_EQ(calls[1].address, 0x8FBFCu);
  EXPECT_EQ(calls[1].count, 4u);

  // The three bytes 0, 1, 0 from 0x3FB72 give 256 for both the elapsed time and the estimated
  // logs.
  link.memory[0x3FB72] = 0;
  link.memory[0x3FB73] = 1;
  link.memory[0x3FB74] = 0;
  struct_diag_info diag{};
  ASSERT_EQ(logger.UpdateDiagInfo(diag), 0);
  EXPECT_EQ(diag.ElapsedTime, 256u);
  EXPECT_EQ(diag.EstimatedLogs, 256u);

  Start();
  uint8_t block[256];
  // Each dump step returns 10 and reads 256 bytes. The second step continues at address 256.
  EXPECT_EQ(logger.StartMemDump(block), 10);
  EXPECT_EQ(logger.ContinueMemDump(block), 10);
  EXPECT_EQ(ReadAddresses(link), (std::vector<uint32_t>{0, 256}));
  EXPECT_TRUE(sleeps.Waits().empty()) << "a dump step is one read without a pause";

  Start();
  // Verification sends the letters i, d and z, with two waits of 10.
  EXPECT_EQ(logger.VerifyPgmMem(5), 0);
  EXPECT_EQ(link.Letters(), "idz");
  EXPECT_EQ(sleeps.Waits(), (std::vector<uint32_t>{10, 10}));
}

}  // namespace
