/*
 * Tests the DQ rain model against a CondRainImage whose memory is copied onto a FakeLink. The
 * firmware version picks the record format on every decode. Below 2.0 a record holds two values
 * (rainfall and maximum rate) in six bytes, with room for 40000 records. From 2.0 on, a record
 * holds one tip time in four bytes, with room for 60000. The tests cover the settings block at
 * 0x40000, unit conversion of the calibration constant, header checks, downloads, splitting from
 * image files and the handheld store. A test edits the image and then calls Load, because the link
 * only serves the copy that Load makes.
 */
#include "logger/models/firstgen/DQ.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "datafiles/hex_file_handler.h"
#include "logger/Float24.h"
#include "logger/LoggerLog.h"
#include "logger/WQ_func.h"
#include "logger/models/common/ModelVariant.h"
#include "sim/CondRainImage.h"
#include "support/FakeLink.h"
#include "support/TempDir.h"

namespace {

// Base timestamp; as hex it is 0x50A00000, the raw tip time used in TipTimesCarryTheirSeconds.
constexpr uint32_t T = 1352663040;

class DQTest : public ::testing::Test {
 protected:
  // Every test starts from a rain image holding default settings. The model gets a null first
  // argument and the fake link, so all its traffic goes through link.
  DQTest() : img(CondRainImage::kRain) {
    img.PutRainSettings(RainBlock{});
    const uint8_t addr = 0xFF;
    model = std::make_unique<DQ>(nullptr, &link, &addr, 1);
  }
  // Overwrites the link's memory with the builder's image and clears the recorded commands, so
  // each step sees only its own traffic. It then sets the firmware, which fixes the format at the
  // next decode, and the serial 0x0A0B0C. WriteSettings and StopLogger compare that serial with
  // the device's own: serial 1 gives -500 in SettingsOperations.
  void Load(float firmware) {
    std::copy(img.Memory().begin(), img.Memory().end(), link.Memory().begin());
    link.Clear();
    model->CurrentSettings.FW_Version = firmware;
    model->CurrentSettings.SerialNum = 0x0A0B0C;
  }
  // StartLoadDataLog and ContinueLoadDataLog return 10 while reads remain; the loop ends on 0 or
  // on a negative error.
  int Download() {
    int rc = model->StartLoadDataLog();
    while (rc == 10) rc = model->ContinueLoadDataLog();
    return rc;
  }
  // Writes the first `bytes` bytes of the image to rain.bin, so a test can hand the model an image
  // that ends early. Each call overwrites the same file.
  std::string ImageFile(uint32_t bytes = CondRainImage::kMemorySize) {
    const std::string path = dir.File("rain.bin");
    EXPECT_TRUE(WriteFileBytes(path, std::string(img.Memory().begin(), img.Memory().begin() + bytes)));
    return path;
  }

  TempDir dir;
  CondRainImage img;
  FakeLink link;
  std::unique_ptr<DQ> model;
};

TEST_F(DQTest, TipTimeFirmwareHasOneChannelAndSkipsTheRateFields) {
  RainBlock b;
  b.rateName = "SHOULD NOT BE READ";
  img.PutRainSettings(b);
  Load(2.0f);
  ASSERT_EQ(model->LoadSettings(), 0);
  // Tip-time format: four bytes per record.
  EXPECT_EQ(model->Format().recordLength, 4u);
  EXPECT_EQ(model->Format().capacity, 60000u);
  ASSERT_EQ(model->CurrentSettings.Channels.size(), 1u);
  EXPECT_STREQ(model->CurrentSettings.Channels[0].Name, "Rainfall");
  link.Clear();
  // The rate name set above must not come back through the write of a one-channel block.
  ASSERT_EQ(model->WriteSettings(), 0);
  // Only the rate channel's bytes stay as they were; nothing else of the
  // rate channel is written.
  for (uint32_t i = 122; i < 164; ++i)
    EXPECT_EQ(link.Memory()[0x40000 + i], img.Memory()[0x40000 + i]) << i;

  // Worked number: 15000 four-byte records use 60000 bytes; 60000 − 15000 = 45000 records are
  // free, which is 75% of the 60000 capacity.
  model->DataHeader.NumLogs = 15000;
  EXPECT_EQ(model->FreeMemPercent(), 75);
  EXPECT_EQ(model->FreeMem(), 45000);
  EXPECT_EQ(model->UsedMemInBytes(), 60000);
}

// Format is chosen again on each LoadSettings, not kept from the first one. The line is drawn at
// 2.0: 1.999 still decodes two channels.
TEST_F(DQTest, FormatFollowsTheFirmwareOnEveryDecode) {
  Load(2.0f);
  ASSERT_EQ(model->LoadSettings(), 0);
  ASSERT_EQ(model->Format().channels, 1);
  Load(1.5f);
  ASSERT_EQ(model->LoadSettings(), 0);
  EXPECT_EQ(model->Format().recordLength, 6u);
  EXPECT_EQ(model->Format().capacity, 40000u);
  EXPECT_EQ(model->CurrentSettings.Channels.size(), 2u);
  Load(1.999f);
  ASSERT_EQ(model->LoadSettings(), 0);
  EXPECT_EQ(model->CurrentSettings.Channels.size(), 2u);
  Load(2.000f);
  ASSERT_EQ(model->LoadSettings(), 0);
  EXPECT_EQ(model->CurrentSettings.Channels.size(), 1u);
}

TEST_F(DQTest, TipTimesCarryTheirSeconds) {
  RainLog log;
  log.tipTimes = true;
  log.slot = 1;
  // Raw tip times are Unix seconds: 0x50A00000 = T, 0x50A0003C = T + 60 and 0x50A0012C = T + 300,
  // which give the three values in want.
  log.samples = {RainSample{0, 0, 0x50A00000}, RainSample{0, 0, 0x50A0003C}, RainSample{0, 0, 0x50A0012C}};
  img.PutRainLog(log);
  Load(2.0f);
  ASSERT_EQ(model->LoadDataHeader(1), 0);
  EXPECT_EQ(model->NumDL_Log(), 3);
  ASSERT_EQ(Download(), 0);
  LoggerLog item;
  const uint32_t want[] = {1352663040, 1352663100, 1352663340};
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(k == 0 ? model->StartConv_log_item(item) : model->NextConv_log_item(item), 0);
    EXPECT_EQ(item.TimeStamp, want[k]);
    EXPECT_EQ(item.ms, 0u);
    // Tip records carry only a time, so they have no channel values.
    EXPECT_EQ(item.NumChannel, 0);
  }
  // After the last record, a further conversion fails with -420.
  EXPECT_EQ(model->NextConv_log_item(item), -420);
  // No table: the records carry their times.
  EXPECT_EQ(model->LogIDFromTS(want[0], 0), -1);
}

// An inch unit gives three decimal places and a millimetre unit gives four, on both channels.
TEST_F(DQTest, TwoValueRecordsAndDecimalPlaces) {
  struct {
    const char* unit;
    int dp;
  } cases[] = {{"in", 3}, {"mm", 4}};
  for (const auto& c : cases) {
    RainLog log;
    log.header.rainUnit = c.unit;
    // With rate 6000, the records below are expected 60 s apart (T + 60·k).
    log.header.rate = 6000;
    // The samples count from the block's own times; the backup header's
    // differ and are not used.
    log.header.startTime = T;
    log.header.stopTime = T + 500;
    log.startTime = T + 1000;
    log.stopTime = T + 5000;
    log.samples = RainLog::Ramp(5, false);
    img.PutRainLog(log);
    Load(1.5f);
    ASSERT_EQ(model->LoadDataHeader(0), 0);
    EXPECT_EQ(model->DataHeader.StartTime, T);
    EXPECT_EQ(model->DataHeader.StopTime, T + 500);
    ASSERT_EQ(Download(), 0);
    LoggerLog item;
    for (int k = 0; k < 5; ++k) {
      ASSERT_EQ(k == 0 ? model->StartConv_log_item(item) : model->NextConv_log_item(item), 0);
      ASSERT_EQ(item.NumChannel, 2);
      EXPECT_NEAR(item.Value[0], log.samples[k].rain, 1e-4);
      EXPECT_NEAR(item.Value[1], log.samples[k].maxRate, 1e-4);
      EXPECT_EQ(item.TimeStamp, T + 60 * k);
      EXPECT_EQ(item.Dp[0], c.dp) << c.unit;
      EXPECT_EQ(item.Dp[1], c.dp) << c.unit;
    }
    // Worked number: T + 120 is two 60-second steps after T, so it maps to record 2.
    EXPECT_EQ(model->LogIDFromTS(T + 120, 0), 2);
  }
}

// An event-channel byte of 0 is decoded as 0 and written back unchanged at offset 185 of the
// block.
TEST_F(DQTest, EventChannelIsStoredAsItIs) {
  RainBlock b;
  b.eventChannelByte = 0;
  img.PutRainSettings(b);
  Load(1.5f);
  ASSERT_EQ(model->LoadSettings(), 0);
  EXPECT_EQ(model->CurrentSettings.EventCh, 0);
  ASSERT_EQ(model->WriteSettings(), 0);
  EXPECT_EQ(link.Memory()[0x40000 + 185], 0);
}

// The default constant is 0.254 mm with four places. SetChParam returns 1 when it accepts a value
// and 0 when it refuses one. Here 12.0 is refused, 2.5 is kept, and a wrong channel or parameter
// index is refused. The stored value is then written as a 24-bit float at offsets 164–166.
TEST_F(DQTest, CalibrationConstantParameter) {
  Load(1.5f);
  ASSERT_EQ(model->LoadSettings(), 0);
  const ChParam& p = model->CurrentSettings.Channels[0].Params[0];
  EXPECT_STREQ(p.Name, "Rain Cal. Constant");
  EXPECT_NEAR(p.Value, 0.254f, 1e-6);
  EXPECT_STREQ(p.Unit, "mm");
  EXPECT_EQ(p.Dp, 4);
  EXPECT_EQ(model->SetChParam(0, 0, 12.0f), 0);
  EXPECT_EQ(model->SetChParam(0, 0, 2.5f), 1);
  EXPECT_FLOAT_EQ(p.Value, 2.5f);
  EXPECT_EQ(model->SetChParam(1, 0, 1.0f), 0);
  EXPECT_EQ(model->SetChParam(0, 1, 1.0f), 0);
  ASSERT_EQ(model->WriteSettings(), 0);
  const auto f24 = CondRainImage::F24(2.5f);
  EXPECT_EQ(std::vector<uint8_t>(link.Memory().begin() + 0x40000 + 164, link.Memory().begin() + 0x40000 + 167),
            std::vector<uint8_t>(f24.begin(), f24.end()));
}

// Converting rainfall to "in" divides the constant by 25.4 (0.254 → 0.01) and moves the rate
// channel to in/hr. Converting the rate channel to mm/hr moves the rainfall channel and its
// constant back to mm. A channel index past the last gives -10.
TEST_F(DQTest, UnitConversionMovesTheConstantOnlyWhenItsUnitDiffers) {
  Load(1.5f);
  ASSERT_EQ(model->LoadSettings(), 0);
  const LoggerSettings& s = model->CurrentSettings;
  const ChParam& p = s.Channels[0].Params[0];
  ASSERT_EQ(model->ChUnitConversion(0, "in"), 0);
  EXPECT_NEAR(p.Value, 0.01f, 1e-6);
  EXPECT_STREQ(p.Unit, "in");
  EXPECT_STREQ(s.Channels[1].Unit, "in/hr");
  ASSERT_EQ(model->ChUnitConversion(0, "in"), 0);
  EXPECT_NEAR(p.Value, 0.01f, 1e-6);
  ASSERT_EQ(model->ChUnitConversion(1, "mm/hr"), 0);
  EXPECT_NEAR(p.Value, 0.254f, 1e-6);
  EXPECT_STREQ(p.Unit, "mm");
  EXPECT_STREQ(s.Channels[0].Unit, "mm");
  EXPECT_EQ(model->ChUnitConversion(2, "mm"), -10);
  // Another inch unit leaves a constant that is in inches as it is.
  ASSERT_EQ(model->ChUnitConversion(0, "in"), 0);
  ASSERT_EQ(model->ChUnitConversion(0, "inches"), 0);
  EXPECT_NEAR(p.Value, 0.01f, 1e-6);
  ASSERT_EQ(model->ChUnitConversion(0, "in"), 0);
  EXPECT_NEAR(p.Value, 0.01f, 1e-6);
  ASSERT_EQ(model->ChUnitConversion(0, "mm"), 0);
  EXPECT_NEAR(p.Value, 0.254f, 1e-6);
  // One channel: there is no rate channel to convert.
  Load(2.0f);
  ASSERT_EQ(model->LoadSettings(), 0);
  EXPECT_EQ(model->ChUnitConversion(1, "mm/hr"), -10);
  EXPECT_EQ(model->ChUnitConversion(0, "in"), 0);
}

// The block holds the constant in the rainfall unit as the logger spells it.
// Whatever the spelling ("IN", "inch", "MM"), a conversion to the other
// system and back must leave the logger the same constant: 0.254 mm, or
// 0.01 in under an inch unit.
TEST_F(DQTest, RainConstantOfEverySpellingIsWrittenBackUnscaled) {
  // A unit counts as inches when its first letter is i or I; all others count as millimetres.
  const char* const units[] = {"in", "IN", "inch", "mm", "MM"};
  const auto inches = [](const std::string& unit) { return unit[0] == 'i' || unit[0] == 'I'; };
  for (float firmware : {1.5f, 2.0f}) {
    for (const char* blockUnit : units) {
      for (const char* first : units) {
        RainBlock b;
        b.rainUnit = blockUnit;
        b.rateUnit = inches(blockUnit) ? "in/hr" : "mm/hr";
        b.calConstant = inches(blockUnit) ? 0.01f : 0.254f;
        img.PutRainSettings(b);
        Load(firmware);
        ASSERT_EQ(model->LoadSettings(), 0);
        const LoggerSettings& s = model->CurrentSettings;
        const char* second = inches(first) ? "mm" : "in";
        // Converts to the first unit, then to the other system, then to the first again, writing
        // the block each time. Offset 114 must hold the new unit text and offset 164 the constant
        // in that unit: for example, 0.01 under "IN" times 25.4 gives 0.254.
        for (const char* unit : {first, second, first}) {
          const std::string at = std::string(blockUnit) + " to " + unit + " at " + std::to_string(firmware);
          ASSERT_EQ(model->ChUnitConversion(0, unit), 0) << at;
          if (s.Channels.size() > 1) {
            EXPECT_STREQ(s.Channels[1].Unit, inches(unit) ? "in/hr" : "mm/hr") << at;
          }
          ASSERT_EQ(model->WriteSettings(), 0) << at;
          const uint8_t* block = link.Memory().data() + 0x40000;
          const std::string written(reinterpret_cast<const char*>(block + 114), 6);
          const float constant = Float24_F24ToReal(block + 164);
          EXPECT_EQ(written.substr(0, std::strlen(unit)), unit) << at;
          EXPECT_NEAR(constant * (inches(written) ? 25.4f : 1.0f), 0.254f, 1e-5) << at;
        }
      }
    }
  }
}

// The schedule count sits at 189 and the eight-byte entries start at 190. With two entries, byte
// 429 holds Mode3. Thirty entries fill 190–429, so the last byte of the thirtieth entry (0x88)
// lands on 429 in place of the mode byte.
TEST_F(DQTest, ModeByteThreeSitsBehindTheSchedule) {
  Load(1.5f);
  ASSERT_EQ(model->LoadSettings(), 0);
  model->CurrentSettings.Mode3 = 0x33;
  model->CurrentSettings.ScheduleCount = 2;
  std::vector<uint8_t> block = img.Get(0x40000, 458);
  ASSERT_EQ(model->SettingsToBuf(block.data()), 0);
  EXPECT_EQ(block[429], 0x33);
  model->CurrentSettings.ScheduleCount = 30;
  for (auto& e : model->CurrentSettings.Schedule) e = {0x11223344, 0x55667788};
  ASSERT_EQ(model->SettingsToBuf(block.data()), 0);
  EXPECT_EQ(block[429], 0x88);
  // A count of 40 writes 30 entries and nothing behind the block.
  model->CurrentSettings.ScheduleCount = 40;
  // A buffer of exactly 458 bytes filled with 0xCC shows that a count of 40 is stored as 30 at
  // byte 189 and leaves 430 onward untouched.
  std::vector<uint8_t> wide(430 + 28, 0xCC);
  ASSERT_EQ(model->SettingsToBuf(wide.data()), 0);
  EXPECT_EQ(wide[189], 30);
  for (size_t i = 430; i < wide.size(); ++i) EXPECT_EQ(wide[i], 0xCC) << i;
}

// Bytes that no decoded field covers must come through SettingsToBuf unchanged. These are the
// marked single bytes, the schedule area past the two entries in use (206–428), and the backup
// header at 430–457.
TEST_F(DQTest, EncodeKeepsTheBytesNoFieldOwns) {
  for (float firmware : {1.5f, 2.0f}) {
    RainBlock b;
    b.schedule = {{100, 10}, {200, 20}};
    img.PutRainSettings(b);
    Load(firmware);
    ASSERT_EQ(model->LoadSettings(), 0);
    std::vector<uint8_t> block = img.Get(0x40000, 458);
    for (size_t i : {0, 1, 2, 3, 40, 121, 184}) block[i] = static_cast<uint8_t>(0xA0 + i % 16);
    for (size_t i = 190 + 16; i < 429; ++i) block[i] = static_cast<uint8_t>(i);
    const std::vector<uint8_t> before = block;
    ASSERT_EQ(model->SettingsToBuf(block.data()), 0);
    for (size_t i : {0, 1, 2, 3, 40, 121, 184}) EXPECT_EQ(block[i], before[i]) << firmware << " byte " << i;
    for (size_t i = 190 + 16; i < 429; ++i) ASSERT_EQ(block[i], before[i]) << firmware << " byte " << i;
    // The backup header behind the block goes back as read.
    for (size_t i = 430; i < 458; ++i) ASSERT_EQ(block[i], before[i]) << firmware << " byte " << i;
    EXPECT_EQ(block[189], 2);
  }
}

// A 32-character location keeps 31 characters. The six-letter unit "inches" fills its field at 114
// with no terminator.
TEST_F(DQTest, FullWidthTextsStayBoundedAndOtherChannelCountsAreRefused) {
  RainBlock b;
  b.location = std::string(32, 'L');
  b.rainUnit = "inches";
  img.PutRainSettings(b);
  Load(1.5f);
  ASSERT_EQ(model->LoadSettings(), 0);
  EXPECT_EQ(std::string(model->CurrentSettings.Location), std::string(31, 'L'));
  EXPECT_STREQ(model->CurrentSettings.Channels[0].Unit, "inches");
  std::vector<uint8_t> block = img.Get(0x40000, 458);
  ASSERT_EQ(model->SettingsToBuf(block.data()), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[114]), 6), "inches");
  EXPECT_EQ(block[120], 3);  // "inches" begins with "in"
  const std::vector<uint8_t> before = block;
  // A channel count other than the firmware's own is refused with -500 before any byte of the
  // buffer changes.
  model->CurrentSettings.SetSettingsCh(3);
  EXPECT_EQ(model->SettingsToBuf(block.data()), -500);
  EXPECT_EQ(block, before);
}

TEST_F(DQTest, SettingsOperations) {
  Load(1.5f);
  link.SetStatusSlot('F');
  ASSERT_EQ(model->LoadSettings(), 0);
  // LoadSettings sends one m, then four reads: the block start at 0x40000, its 202-byte rest at
  // 0x40100 (256 + 202 = 458 bytes), the backup header at 0x401AE and one byte at 0x41FFD. Each
  // command comes after a 30 ms pause.
  ASSERT_EQ(link.Letters(), "mcccc");
  const auto& cmd = link.Commands();
  EXPECT_EQ(cmd[1].Address24(), 0x40000u);
  EXPECT_EQ(cmd[2].Address24(), 0x40100u);
  EXPECT_EQ(cmd[2].Count(), 202u);
  EXPECT_EQ(cmd[3].Address24(), 0x401AEu);
  EXPECT_EQ(cmd[4].Address24(), 0x41FFDu);
  EXPECT_EQ(cmd[4].Count(), 1u);
  for (const auto& c : cmd) EXPECT_EQ(c.waitedMs, 30u);
  EXPECT_EQ(model->CurrentSettings.Mode3, 1);

  link.Clear();
  ASSERT_EQ(model->WriteSettings(), 0);
  // WriteSettings reads twice and writes three times; the 202-byte part of the block and the byte
  // at 0x41FFD are among the writes.
  ASSERT_EQ(link.Letters(), "ccddd");
  EXPECT_EQ(link.Commands()[3].Count(), 202u);
  EXPECT_EQ(link.Commands()[4].Address24(), 0x41FFDu);
  // Backup header 0 goes back as read.
  EXPECT_EQ(std::vector<uint8_t>(link.Memory().begin() + 0x401AE, link.Memory().begin() + 0x401AE + 28),
            img.Get(0x401AE, 28));

  // Another logger on the line is neither written nor stopped.
  link.Clear();
  // With a serial that differs from the device's, both operations stop after the two reads and
  // return -500.
  model->CurrentSettings.SerialNum = 1;
  EXPECT_EQ(model->WriteSettings(), -500);
  EXPECT_EQ(link.Letters(), "cc");
  link.Clear();
  EXPECT_EQ(model->StopLogger("14/12/2026 10:30:15"), -500);
  EXPECT_EQ(link.Letters(), "cc");

  model->CurrentSettings.SerialNum = 0x0A0B0C;
  link.Clear();
  ASSERT_EQ(model->StopLogger("14/12/2026 10:30:15"), 0);
  // StopLogger reads the block, then sends r after two 30 ms pauses.
  ASSERT_EQ(link.Letters(), "ccr");
  EXPECT_EQ(link.Commands()[1].Count(), 202u);
  EXPECT_EQ((std::vector<uint32_t>{30, 30}), link.Commands()[2].waits);
  ASSERT_EQ(model->WriteDefaultSettings(), 0);
  const auto& m = link.Memory();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[0x40000 + 82]), 8), "Rainfall");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[0x40000 + 122]), 17), "Max Rainfall Rate");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[0x40000 + 157]), 5), "mm/hr");
  EXPECT_EQ(m[0x40000 + 120], 4);
  EXPECT_EQ(m[0x40000 + 163], 4);
}

TEST_F(DQTest, ScheduleLogNarrowsByItsRecordLength) {
  RainLog log;
  log.header.mode = 2;
  log.header.schedule = {{100, 100}};
  log.samples = RainLog::Ramp(30, false);
  img.PutRainLog(log);
  Load(1.5f);
  ASSERT_EQ(model->LoadDataHeader(0), 0);
  // SetupDLParam returns 1 when it accepts the range 10–20.
  ASSERT_EQ(model->SetupDLParam(10, 20), 1);
  link.Clear();
  ASSERT_EQ(Download(), 0);
  // Worked number: the read starts 10 records × 6 bytes = 60 bytes past the data start 0x1AE0, and
  // covers 11 records × 6 = 66 bytes.
  EXPECT_EQ(link.Commands()[0].Address24(), 0x1AE0u + 60);
  EXPECT_EQ(link.Commands()[0].Count(), 66u);
  LoggerLog item;
  ASSERT_EQ(model->StartConv_log_item(item), 0);
  EXPECT_NEAR(item.Value[0], log.samples[10].rain, 1e-4);
  EXPECT_EQ(item.TimeStamp, log.header.startTime + 10);
}

// The same model object splits a tip-time image and then a two-value image, so the second split
// must not reuse the first one's format.
TEST_F(DQTest, FirstFormatAfterTipTimesDecodesTwoValues) {
  // A 2.0 image, then a 1.5 image split by the same object.
  RainLog tips;
  tips.tipTimes = true;
  tips.samples = RainLog::Ramp(4, true);
  img.PutRainLog(tips);
  model->CurrentSettings.FW_Version = 2.0f;
  hex_file_handler f2;
  ASSERT_EQ(f2.OpenhexFile(wxString::FromUTF8(ImageFile())), 0);
  // GetHexLog returns 1 when it has taken a log from the image.
  ASSERT_EQ(model->GetHexLog(0, f2), 1);
  EXPECT_EQ(model->NumDL_Log(), 4);
  f2.ClosehexFile();

  CondRainImage second(CondRainImage::kRain);
  second.PutRainSettings(RainBlock{});
  RainLog two;
  two.samples = RainLog::Ramp(4, false);
  second.PutRainLog(two);
  img = second;
  model->CurrentSettings.FW_Version = 1.5f;
  hex_file_handler f1;
  ASSERT_EQ(f1.OpenhexFile(wxString::FromUTF8(ImageFile())), 0);
  ASSERT_EQ(model->GetHexLog(0, f1), 1);
  EXPECT_EQ(model->Format().recordLength, 6u);
  EXPECT_EQ(model->DataHeader.Channels.size(), 2u);
  LoggerLog item;
  for (int k = 0; k < 4; ++k) {
    ASSERT_EQ(k == 0 ? model->StartConv_log_item(item) : model->NextConv_log_item(item), 0);
    ASSERT_EQ(item.NumChannel, 2);
    EXPECT_NEAR(item.Value[1], two.samples[k].maxRate, 1e-4);
  }
}

// The settings block spans 458 bytes from 0x40000. An image one byte short gives -420, and so does
// one that ends inside the block, which also leaves the loaded settings as they were.
TEST_F(DQTest, ImageSettingsSpan458Bytes) {
  model->CurrentSettings.FW_Version = 1.5f;
  hex_file_handler whole;
  ASSERT_EQ(whole.OpenhexFile(wxString::FromUTF8(ImageFile(0x40000 + 458))), 0);
  EXPECT_EQ(model->GetHexSettings(whole), 0);
  whole.ClosehexFile();
  const std::string location = model->CurrentSettings.Location;
  ASSERT_FALSE(location.empty());
  hex_file_handler cut;
  ASSERT_EQ(cut.OpenhexFile(wxString::FromUTF8(ImageFile(0x40000 + 457))), 0);
  EXPECT_EQ(model->GetHexSettings(cut), -420);
  // A block the image does not hold whole leaves the settings as they were.
  hex_file_handler early;
  ASSERT_EQ(early.OpenhexFile(wxString::FromUTF8(ImageFile(0x40000 + 6))), 0);
  EXPECT_EQ(model->GetHexSettings(early), -420);
  EXPECT_EQ(std::string(model->CurrentSettings.Location), location);
}

// One header case. A case may set an end address or a record count to test; the cases that leave
// them alone give -1. records is the NumDL_Log expected when the header is accepted.
struct RainBadCase {
  const char* name;
  float firmware;
  uint8_t mode;
  uint32_t start;
  int64_t end;
  int64_t numLogs;
  bool valid;
  int records = 10;  // NumDL_Log of a valid header
};

class DQBadHeader : public DQTest, public ::testing::WithParamInterface<RainBadCase> {};

// For an accepted header, the download must succeed, and an empty log must send no command at all.
// For a refused header, NumDL_Log must be 0, and both download and conversion must give -420
// without touching the link. GetHexLog must give 1 or 0 to match.
TEST_P(DQBadHeader, GivesTheDocumentedResult) {
  const RainBadCase& c = GetParam();
  RainLog log;
  log.slot = 7;
  log.tipTimes = c.firmware > 1.9995f;
  log.header.mode = c.mode;
  log.start = c.start;
  log.endAddress = c.end;
  log.numLogs = c.numLogs;
  log.samples = RainLog::Ramp(10, log.tipTimes);
  img.PutRainLog(log);
  Load(c.firmware);
  ASSERT_EQ(model->LoadDataHeader(7), 0);
  link.Clear();
  if (c.valid) {
    EXPECT_EQ(model->NumDL_Log(), c.records);
    EXPECT_EQ(Download(), 0);
    if (c.records == 0) {
      EXPECT_TRUE(link.Commands().empty());
    }
  } else {
    EXPECT_EQ(model->NumDL_Log(), 0);
    EXPECT_EQ(model->StartLoadDataLog(), -420);
    EXPECT_TRUE(link.Commands().empty());
    LoggerLog item;
    EXPECT_EQ(model->StartConv_log_item(item), -420);
  }
  hex_file_handler file;
  ASSERT_EQ(file.OpenhexFile(wxString::FromUTF8(ImageFile())), 0);
  EXPECT_EQ(model->GetHexLog(7, file), c.valid ? 1 : 0);
}

// Two-value firmware refuses mode 1 while tip-time firmware takes it. A start below 0x1AE0, an end
// of 0x3FC00, or a count above the format's capacity (40000 or 60000) is refused. The end address
// is inclusive: 0x1AE0 + 59 spans 60 bytes, which is 10 six-byte records, and 0x1AE0 + 39 spans 40
// bytes, which is 10 four-byte records.
INSTANTIATE_TEST_SUITE_P(
    DQ, DQBadHeader,
    ::testing::Values(RainBadCase{"TwoValueGood", 1.5f, 0, 0x1AE0, -1, -1, true},
                      RainBadCase{"TwoValueEventMode", 1.5f, 1, 0x1AE0, -1, -1, false},
                      RainBadCase{"TipTimesAnyMode", 2.0f, 1, 0x1AE0, -1, -1, true},
                      RainBadCase{"StartBelowArea", 1.5f, 0, 0x1000, -1, -1, false},
                      RainBadCase{"EndAboveArea", 2.0f, 0, 0x1AE0, 0x3FC00, -1, false},
                      RainBadCase{"AboveTwoValueCapacity", 1.5f, 0, 0x1AE0, -1, 40001, false},
                      RainBadCase{"AboveTipCapacity", 2.0f, 0, 0x1AE0, -1, 60001, false},
                      // More records than lie between start and end: cut to those that do.
                      RainBadCase{"TwoValueCountBeyondSpan", 1.5f, 0, 0x1AE0, 0x1AE0 + 59, 50, true, 10},
                      RainBadCase{"TipCountBeyondSpan", 2.0f, 0, 0x1AE0, 0x1AE0 + 39, 50, true, 10},
                      RainBadCase{"Empty", 1.5f, 0, 0x1AE0, -1, 0, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The end address is inclusive: 0x2000 + 130 as end takes 131 bytes. When start equals end, the
// log wraps the whole area 0x1AE0–0x3FC00, which is 254240 bytes plus the one at the start, so
// 254241.
TEST_F(DQTest, SplitTakesTheLogSpanCutToTheImage) {
  struct {
    const char* name;
    float firmware;
    int64_t end;
    uint64_t taken;
  } cases[] = {
      {"end behind the last record", 1.5f, 0x2000 + 6 * 20 + 10, 6 * 20 + 11},
      {"start is end: the whole area and one byte", 1.5f, 0x2000, 254241},
      {"tip times, start is end", 2.0f, 0x2000, 254241},
  };
  for (const auto& c : cases) {
    const bool tips = c.firmware > 1.9995f;
    RainLog log;
    log.slot = 5;
    log.tipTimes = tips;
    log.start = 0x2000;
    log.endAddress = c.end;
    log.samples = RainLog::Ramp(20, tips);
    img.PutRainLog(log);
    model->CurrentSettings.FW_Version = c.firmware;
    hex_file_handler file;
    ASSERT_EQ(file.OpenhexFile(wxString::FromUTF8(ImageFile())), 0);
    ASSERT_EQ(model->GetHexLog(5, file), 1) << c.name;
    EXPECT_EQ(model->Log().BytesRead(), c.taken) << c.name;
    EXPECT_EQ(model->NumDL_Log(), 20) << c.name;
  }

  // Data from an image that ends inside the log: the bytes it holds are
  // taken, and only its complete records convert.
  RainLog log;
  log.slot = 5;
  log.start = 0x2000;
  log.samples = RainLog::Ramp(20, false);
  img.PutRainLog(log);
  model->CurrentSettings.FW_Version = 1.5f;
  hex_file_handler full;
  ASSERT_EQ(full.OpenhexFile(wxString::FromUTF8(ImageFile())), 0);
  ASSERT_EQ(model->GetHexDataHeader(5, full), 0);
  hex_file_handler cut;
  ASSERT_EQ(cut.OpenhexFile(wxString::FromUTF8(ImageFile(0x2000 + 6 * 7 + 4))), 0);
  // The cut image holds 46 log bytes. All 46 of the 120 asked for are taken, but only 7 whole
  // six-byte records (42 bytes) convert.
  EXPECT_EQ(model->GetHexData(cut, 120), 6 * 7 + 4);
  EXPECT_EQ(model->NumDL_Log(), 7);
}

TEST_F(DQTest, HandheldStore) {
  RainLog log;
  log.slot = 3;
  log.samples = RainLog::Ramp(8, false);
  img.PutRainLog(log);
  // RainStore lays out the log as a handheld store, which GetWQDRLog reads from a memory-mapped
  // buffer.
  const std::vector<uint8_t> bytes = img.RainStore(log);
  MMF_Handler store;
  ASSERT_EQ(store.CreateMMF(), 0);
  ASSERT_EQ(store.MMF_Write(0, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  model->CurrentSettings.FW_Version = 1.5f;
  // A size of 887 bytes is refused with -700.
  EXPECT_EQ(model->GetWQDRLog(store, 887), -700);
  ASSERT_EQ(model->GetWQDRLog(store, static_cast<uint32_t>(bytes.size())), 0);
  ASSERT_EQ(model->NumDL_Log(), 8);
  LoggerLog item;
  ASSERT_EQ(model->StartConv_log_item(item), 0);
  EXPECT_NEAR(item.Value[0], log.samples[0].rain, 1e-4);
  // A size beyond the store is refused before anything is read.
  MMF_Handler exact(static_cast<uint32_t>(bytes.size()));
  ASSERT_EQ(exact.CreateMMF(), 0);
  ASSERT_EQ(exact.MMF_Write(0, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  // An exact-size store refuses a size one byte larger with -420, then accepts the true size.
  EXPECT_EQ(model->GetWQDRLog(exact, static_cast<uint32_t>(bytes.size()) + 1), -420);
  EXPECT_EQ(model->GetWQDRLog(exact, static_cast<uint32_t>(bytes.size())), 0);
  EXPECT_EQ(model->NumDL_Log(), 8);
}

TEST_F(DQTest, ReadingsKeepTheirOrder) {
  struct_CQ_Data items[10] = {};
  char text[] = "+1.5mm+2.5mm/hr+3.5x+";
  // The text is split at each '+' into three readings in their order, with units after the number;
  // the raw parser gives the same count.
  EXPECT_EQ(model->ParseRTReadings(text, items, 10), 3);
  EXPECT_FLOAT_EQ(items[0].Value(), 1.5f);
  EXPECT_EQ(model->ParseRT_RawReadings(text, items, 10), 3);
  EXPECT_FLOAT_EQ(items[1].Value(), 2.5f);
}

TEST_F(DQTest, FirmwareMapAsTheConductivityLogger) {
  EXPECT_EQ(model->ErasePgmMem(), 0);
  // Program erase sends the two parameter bytes 10 and 111.
  EXPECT_EQ(link.Commands()[0].params, std::vector<uint8_t>({10, 111}));
  link.Clear();
  uint32_t sum = 0;
  model->StartCalPGMChksum(sum);
  // The start counts as one call. CalPGMChksum returns 10 while blocks remain, so 211 calls cover
  // the whole program map.
  int calls = 1;
  while (model->CalPGMChksum(sum) == 10) ++calls;
  EXPECT_EQ(calls, 211);
}

}  // namespace
