/*
 * Tests the CXQP model against a FakeLink whose memory is copied from a CondRainImage of a
 * conductivity logger. Load copies the image and clears the command log, so each test sees only
 * the commands its own calls send; LoadHeader also sets the serial number and loads one data
 * header. The tests cover decoding and encoding the 472-byte settings block at 0x40000 and the
 * order and pauses of the settings commands. They also cover the firmware map, time stamps,
 * downloads that wrap round the log area from 0x1D80 to 0x3FC00, and bad headers. The last groups
 * split a memory image or handheld store, parse real-time readings and walk the calibration
 * history ring.
 */
#include "logger/models/firstgen/CXQP.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "datafiles/hex_file_handler.h"
#include "logger/CXQ_Cal_Record.h"
#include "logger/LoggerLog.h"
#include "logger/WQ_func.h"
#include "logger/models/common/ModelVariant.h"
#include "platform/SettingsStore.h"
#include "sim/CondRainImage.h"
#include "support/FakeLink.h"
#include "support/TempDir.h"

namespace {

// A dummy unlock code; the same value is written as text into CodeStore's settings file.
constexpr uint32_t kTestCode = 0x0BADC0DE;
constexpr uint32_t T = 1700000000;
// The pause marker in the device's schedule entries.
constexpr uint32_t P = 0xFFFFFFFFu;

// A settings store of the test's own, holding a dummy first-generation code.
class CodeStore {
 public:
  // Points the settings singleton at a defaults file in a temp directory, with or without the
  // code. The destructor restores the default paths so that later tests read no such file; m_dir
  // is destroyed only after that body has run.
  explicit CodeStore(bool withCode = true) {
    std::string text = "[access]\n";
    if (withCode) text += "tq=0x0BADC0DE\n";
    WriteFileBytes(m_dir.File("defaults.ini"), text);
    SettingsStore::Instance().SetPaths(m_dir.File("defaults.ini"), "");
  }
  ~CodeStore() { SettingsStore::Instance().UseDefaultPaths(); }

 private:
  TempDir m_dir;
};

class CXQPTest : public ::testing::Test {
 protected:
  // Every test starts from the default settings block; the model gets no parent, the fake link and
  // the single address 0xFF.
  CXQPTest() : img(CondRainImage::kConductivity) {
    img.PutCxSettings(CxBlock{});
    const uint8_t addr = 0xFF;
    model = std::make_unique<CXQP>(nullptr, &link, &addr, 1);
  }
  void Load() {
    std::copy(img.Memory().begin(), img.Memory().end(), link.Memory().begin());
    link.Clear();
  }
  // Loads the settings and data header n from the fake device.
  void LoadHeader(unsigned n) {
    Load();
    // The serial number is set before the header is loaded; the ASSERT returns from this helper
    // only, so the calling test carries on after a failure.
    model->CurrentSettings.SerialNum = 0x123456;
    ASSERT_EQ(model->LoadDataHeader(static_cast<int>(n)), 0);
  }
  std::vector<int64_t> Stamps(uint32_t n) {
    std::vector<int64_t> out;
    LoggerLog item;
    for (uint32_t k = 0; k < n; ++k) {
      // The first record comes from StartConv_log_item and the rest from NextConv_log_item; each
      // stamp is given as milliseconds after T.
      const int rc = k == 0 ? model->StartConv_log_item(item) : model->NextConv_log_item(item);
      EXPECT_EQ(rc, 0) << k;
      out.push_back((int64_t{item.TimeStamp} - T) * 1000 + item.ms);
    }
    return out;
  }
  // Steps the download while it answers 10 and returns the last answer.
  int Download() {
    int rc = model->StartLoadDataLog();
    while (rc == 10) rc = model->ContinueLoadDataLog();
    return rc;
  }

  CondRainImage img;
  FakeLink link;
  std::unique_ptr<CXQP> model;
};

// ---------------------------------------------------------------- settings block

TEST_F(CXQPTest, ThresholdBytesRideThroughUnchanged) {
  // The three bytes at 228 of the block must survive a load and a write unchanged, in the device's
  // memory as well as the image.
  CxBlock b;
  b.threshold = {0x12, 0x34, 0x56};
  img.PutCxSettings(b);
  Load();
  model->CurrentSettings.SerialNum = 0x123456;
  ASSERT_EQ(model->LoadSettings(), 0);
  ASSERT_EQ(model->WriteSettings(), 0);
  EXPECT_EQ(img.Get(0x40000 + 228, 3), std::vector<uint8_t>({0x12, 0x34, 0x56}));
  EXPECT_EQ(std::vector<uint8_t>(link.Memory().begin() + 0x40000 + 228, link.Memory().begin() + 0x40000 + 231),
            std::vector<uint8_t>({0x12, 0x34, 0x56}));
}

// The level offset of 1.5 m reads as 150 cm because the unit is cm, an event channel byte of 0
// reads as EventCh 1, and Mode3 reads as 1.
TEST_F(CXQPTest, DecodesTheBlock) {
  CxBlock b;
  b.offset = 1.5f;
  b.levelUnit = "cm";
  b.eventChannelByte = 0;
  b.schedule = {{100, 2}, {200, 10}};
  img.PutCxSettings(b);
  Load();
  ASSERT_EQ(model->LoadSettings(), 0);
  const LoggerSettings& s = model->CurrentSettings;
  ASSERT_EQ(s.Channels.size(), 3u);
  EXPECT_STREQ(s.Location, "River 3");
  EXPECT_EQ(s.SerialNum, 0x123456);
  EXPECT_EQ(s.HW_ID, 60);
  EXPECT_STREQ(s.Channels[0].Name, "Level");
  EXPECT_STREQ(s.Channels[0].Unit, "cm");
  EXPECT_STREQ(s.Channels[1].Unit, "Deg C");
  EXPECT_STREQ(s.Channels[2].Name, "Conductivity");
  EXPECT_EQ(s.EventCh, 1);  // stored inverted
  EXPECT_EQ(s.ScheduleCount, 2);
  EXPECT_EQ(s.Schedule[1].Rate, 200u);
  EXPECT_EQ(s.Mode3, 1);
  ASSERT_EQ(s.Channels[0].Params.size(), 3u);
  EXPECT_STREQ(s.Channels[0].Params[0].Name, "Offset");
  EXPECT_NEAR(s.Channels[0].Params[0].Value, 150.0f, 1e-3);  // metres into cm
  EXPECT_STREQ(s.Channels[0].Params[0].Unit, "cm");
  EXPECT_EQ(s.Channels[0].Params[0].Dp, 1);
  EXPECT_NEAR(s.Channels[0].Params[1].Value, 120.0f, 1e-3);
  EXPECT_EQ(s.Channels[0].Params[1].Max, 5000.0f);
  EXPECT_STREQ(s.Channels[0].Params[2].Name, "Density");
  EXPECT_TRUE(s.Channels[1].Params.empty());
  ASSERT_EQ(s.Channels[2].Params.size(), 1u);
  EXPECT_STREQ(s.Channels[2].Params[0].Name, "Temp. Coefficient");
  EXPECT_NEAR(s.Channels[2].Params[0].Value, 2.0f, 1e-6);
  EXPECT_STREQ(s.Channels[2].Params[0].Unit, "%");
}

struct DpCase {
  const char* levelUnit;
  const char* condUnit;
  bool diagnostic;
  int levelDp, tempDp, condDp;
};

class CXQPDecimalPlaces : public CXQPTest, public ::testing::WithParamInterface<DpCase> {};

// SetChDp sets the places from the units; in the diagnostic variant a unit on no list keeps the
// places the channel had, here 7.
TEST_P(CXQPDecimalPlaces, FollowTheUnits) {
  const DpCase& c = GetParam();
  ModelVariant::SetDiagnostic(c.diagnostic);
  LoggerSettings s;
  s.SetSettingsCh(3);
  std::strcpy(s.Channels[0].Unit, c.levelUnit);
  std::strcpy(s.Channels[2].Unit, c.condUnit);
  s.Channels[0].Dp = 7;
  s.Channels[1].Dp = 7;
  s.Channels[2].Dp = 7;
  EXPECT_EQ(model->SetChDp(s), 0);
  // The flag is global and is cleared at once, so that no later test runs in the diagnostic
  // variant.
  ModelVariant::SetDiagnostic(false);
  EXPECT_EQ(s.Channels[0].Dp, c.levelDp);
  EXPECT_EQ(s.Channels[1].Dp, c.tempDp);
  EXPECT_EQ(s.Channels[2].Dp, c.condDp);
}

// cm and µS/cm give 1 place, m and mS/cm give 3, and temperature always gets 2.
INSTANTIATE_TEST_SUITE_P(
    CXQP, CXQPDecimalPlaces,
    ::testing::Values(DpCase{"cm", "\xB5" "S/cm", false, 1, 2, 1}, DpCase{"m", "mS/cm", false, 3, 2, 3},
                      // Outside the lists: the presets, or in the diagnostic
                      // variant the places the channel had.
                      DpCase{"ft", "S/m", false, 3, 2, 1}, DpCase{"ft", "S/m", true, 7, 2, 7},
                      DpCase{"cm", "mS/cm", true, 1, 2, 3}));

// A settings set of 2 channels is refused with -500, and the block is left byte for byte as it
// was.
TEST_F(CXQPTest, EncoderRefusesAnotherChannelCountAndKeepsMissingParameters) {
  Load();
  ASSERT_EQ(model->LoadSettings(), 0);
  std::vector<uint8_t> block = img.Get(0x40000, 472);
  const std::vector<uint8_t> before = block;
  model->CurrentSettings.SetSettingsCh(2);
  EXPECT_EQ(model->SettingsToBuf(block.data()), -500);
  EXPECT_EQ(block, before);

  // Channels without parameters: the parameter fields keep the block's bytes.
  model->CurrentSettings.SetSettingsCh(3);
  ASSERT_EQ(model->SettingsToBuf(block.data()), 0);
  // Each of the checked fields is three bytes wide.
  for (uint32_t at : {154u, 164u, 167u, 209u})
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + at, block.begin() + at + 3),
              std::vector<uint8_t>(before.begin() + at, before.begin() + at + 3))
        << at;
}

// Decoding and then encoding the loaded block may change only the decimal places and the unit
// padding.
TEST_F(CXQPTest, EncodeChangesOnlyTheFieldsItOwns) {
  Load();
  ASSERT_EQ(model->LoadSettings(), 0);
  std::vector<uint8_t> block = img.Get(0x40000, 472);
  // Bytes no field owns, and the schedule area behind the entries in use,
  // carry marks that must survive.
  for (size_t i : {0, 1, 2, 3, 40, 121, 226}) block[i] = static_cast<uint8_t>(0xA0 + i % 16);
  for (size_t i = 232; i < 472; ++i) block[i] = static_cast<uint8_t>(i);
  const std::vector<uint8_t> before = block;
  // The coefficient comes back with its own places and unit.
  ChParam& coefficient = model->CurrentSettings.Channels[2].Params[0];
  coefficient.Dp = 5;
  std::strcpy(coefficient.Unit, "x");
  ASSERT_EQ(model->SettingsToBuf(block.data()), 0);
  // SettingsToBuf puts back the coefficient's own places and unit, 2 and "%", whatever they were
  // set to.
  EXPECT_EQ(coefficient.Dp, 2);
  EXPECT_STREQ(coefficient.Unit, "%");
  // Every byte the decoder took goes back as it was, but the decimal places
  // (written from the units) and the blank-padded units (written NUL padded).
  for (size_t i = 0; i < block.size(); ++i) {
    const bool unitPad = (i >= 114 && i < 120) || (i >= 157 && i < 163) || (i >= 202 && i < 208);
    const bool dp = i == 120 || i == 163 || i == 208;
    if (unitPad || dp) continue;
    EXPECT_EQ(block[i], before[i]) << "byte " << i;
  }
  // 2 places for Deg C and 3 for the default units m and mS/cm.
  EXPECT_EQ(block[120], 2);
  EXPECT_EQ(block[163], 3);
  EXPECT_EQ(block[208], 3);
}

TEST_F(CXQPTest, ScheduleCountAbove30EncodesThirtyEntriesAndFullWidthTextsStayBounded) {
  Load();
  ASSERT_EQ(model->LoadSettings(), 0);
  LoggerSettings& s = model->CurrentSettings;
  // A count of 40 is cut to 30 entries, and 30 is written at byte 231.
  s.ScheduleCount = 40;
  for (auto& e : s.Schedule) e = {100, 1};
  std::memset(s.Location, 'L', sizeof s.Location);  // no terminator at all
  std::memset(s.Channels[2].Unit, 'u', sizeof s.Channels[2].Unit);
  // Sixteen guard bytes past the 472-byte block must keep 0xCC, so nothing is written beyond the
  // block.
  std::vector<uint8_t> block(472 + 16, 0xCC);
  ASSERT_EQ(model->SettingsToBuf(block.data()), 0);
  EXPECT_EQ(block[231], 30);
  for (size_t i = 472; i < block.size(); ++i) EXPECT_EQ(block[i], 0xCC) << i;
  // The location field reaches at least byte 35 and the conductivity unit ends at byte 207:
  // unterminated texts fill their fields and stop there.
  EXPECT_EQ(block[4 + 31], 'L');
  EXPECT_EQ(block[202 + 5], 'u');
  EXPECT_EQ(block[208], 1);  // the unit is in no list: the preset
}

TEST_F(CXQPTest, UnitConversionChecksTheChannelAndCutsTheUnit) {
  Load();
  ASSERT_EQ(model->LoadSettings(), 0);
  // There is no channel 3, so the answer is -10.
  EXPECT_EQ(model->ChUnitConversion(3, "m"), -10);
  // cm sets 1 place and moves the offset's unit to cm, while the second parameter keeps m.
  EXPECT_EQ(model->ChUnitConversion(0, "cm"), 0);
  const LoggerSettings& s = model->CurrentSettings;
  EXPECT_STREQ(s.Channels[0].Unit, "cm");
  EXPECT_EQ(s.Channels[0].Dp, 1);
  EXPECT_STREQ(s.Channels[0].Params[0].Unit, "cm");
  EXPECT_STREQ(s.Channels[0].Params[1].Unit, "m");
  // The unit is cut to six bytes, counting the one-byte 0xB5 sign.
  EXPECT_EQ(model->ChUnitConversion(2, "\xB5" "S/cm and more"), 0);
  EXPECT_EQ(std::string(s.Channels[2].Unit), std::string("\xB5" "S/cm "));
}

struct ParamCase {
  int channel, parameter;
  float value;
  int result;
};

class CXQPSetChParam : public CXQPTest, public ::testing::WithParamInterface<ParamCase> {};

// An answer of 1 means accepted and stored, 0 means refused; channel 1 has no parameters to look
// at.
TEST_P(CXQPSetChParam, Ranges) {
  Load();
  ASSERT_EQ(model->LoadSettings(), 0);
  const ParamCase& c = GetParam();
  EXPECT_EQ(model->SetChParam(c.channel, c.parameter, c.value), c.result);
  if (c.result == 1 && c.channel != 1) {
    EXPECT_EQ(model->CurrentSettings.Channels[c.channel].Params[c.parameter].Value, c.value);
  }
}

// The level offset is accepted up to 4999 and refused at 5001, and the second level parameter down
// to -300 but not -301. The third accepts 1.1 and refuses 0.8, and there is no fourth. The
// coefficient goes from 0 to 100, and channels 1, 3 and -1 are refused.
INSTANTIATE_TEST_SUITE_P(CXQP, CXQPSetChParam,
                         ::testing::Values(ParamCase{0, 0, 4999.0f, 1}, ParamCase{0, 0, 5001.0f, 0},
                                           ParamCase{0, 1, -300.0f, 1}, ParamCase{0, 1, -301.0f, 0},
                                           ParamCase{0, 2, 1.1f, 1}, ParamCase{0, 2, 0.8f, 0},
                                           ParamCase{0, 3, 1.0f, 0}, ParamCase{1, 0, 1.0f, 0},
                                           ParamCase{2, 0, 100.0f, 1}, ParamCase{2, 0, 100.5f, 0},
                                           ParamCase{2, 0, -0.1f, 0}, ParamCase{3, 0, 1.0f, 0},
                                           ParamCase{-1, 0, 1.0f, 0}));

// ---------------------------------------------------------------- settings operations

TEST_F(CXQPTest, LoadSettingsReadsTheBlockAndTheNextBackupHeader) {
  // The slot code in the status reply picks the backup header after it: 'F' is slot 15 and wraps
  // to the first header at 0x401D8, '0' gives 0x401D8 + 28, and '3' gives 0x401D8 + 28 * 4.
  struct {
    char slot;
    uint32_t backup;
  } cases[] = {{'F', 0x401D8}, {'0', 0x401F4}, {'3', 0x401F4 + 28 * 3}};
  for (const auto& c : cases) {
    Load();
    link.SetStatusSlot(c.slot);
    // Mode byte 3 becomes 1 whatever the record held; the logger's own byte
    // is not read.
    model->CurrentSettings.Mode3 = 7;
    link.Memory()[0x41FFD] = 9;
    ASSERT_EQ(model->LoadSettings(), 0);
    EXPECT_EQ(model->CurrentSettings.Mode3, 1);
    // One 'm' command comes first, then three reads: the block in 256 and 216 bytes and then the
    // 28-byte backup header; each read waits 30 ms, and 30 ms follow the last.
    ASSERT_EQ(link.Letters(), "mccc");
    const auto& cmd = link.Commands();
    EXPECT_EQ(cmd[1].Address24(), 0x40000u);
    EXPECT_EQ(cmd[1].Count(), 256u);
    EXPECT_EQ(cmd[2].Address24(), 0x40100u);
    EXPECT_EQ(cmd[2].Count(), 216u);
    EXPECT_EQ(cmd[3].Address24(), c.backup) << c.slot;
    EXPECT_EQ(cmd[3].Count(), 28u);
    for (const auto& k : cmd) EXPECT_EQ(k.waitedMs, 30u);
    EXPECT_EQ(link.TrailingWaits(), std::vector<uint32_t>{30});
  }
  // A slot code beyond 15 stays inside the 16 backup headers.
  Load();
  link.SetStatusSlot('Z');
  ASSERT_EQ(model->LoadSettings(), 0);
  // 'Z' gives slot 35, so the header read is at 0x401D8 + 28 * (36 % 16).
  const uint32_t s = 'Z' - 0x37;
  EXPECT_EQ(link.Commands()[3].Address24(), 0x401D8 + 28 * ((s + 1) % 16));
}

TEST_F(CXQPTest, LoadSettingsEndsAtTheFirstFailure) {
  Load();
  // The third command, the second read, fails; its code comes back and nothing more is sent.
  link.FailCommand(2, -210);
  EXPECT_EQ(model->LoadSettings(), -210);
  EXPECT_EQ(link.Letters(), "mcc");
}

TEST_F(CXQPTest, WriteSettingsWritesBlockThenModeByte) {
  Load();
  ASSERT_EQ(model->LoadSettings(), 0);
  link.Clear();
  model->CurrentSettings.Mode3 = 5;
  ASSERT_EQ(model->WriteSettings(), 0);
  // Two reads come first, then the block is written in 256 and 216 bytes, then the Mode3 byte at
  // 0x41FFD, each after 30 ms.
  ASSERT_EQ(link.Letters(), "ccddd");
  const auto& cmd = link.Commands();
  EXPECT_EQ(cmd[2].Address24(), 0x40000u);
  EXPECT_EQ(cmd[2].Count(), 256u);
  EXPECT_EQ(cmd[3].Address24(), 0x40100u);
  EXPECT_EQ(cmd[3].Count(), 216u);
  EXPECT_EQ(cmd[4].Address24(), 0x41FFDu);
  EXPECT_EQ(cmd[4].Data(), std::vector<uint8_t>{5});
  for (const auto& k : cmd) EXPECT_EQ(k.waitedMs, 30u);
  // The backup headers behind the block are not touched.
  EXPECT_EQ(std::vector<uint8_t>(link.Memory().begin() + 0x401D8, link.Memory().begin() + 0x401D8 + 28),
            img.Get(0x401D8, 28));
}

// With a serial number that differs from the device's 0x123456, writing and stopping both give
// -500 after sending only reads; with the right one StopLogger sends two reads and an 'r'.
TEST_F(CXQPTest, SerialMismatchWritesAndStopsNothing) {
  Load();
  model->CurrentSettings.SerialNum = 0x654321;
  EXPECT_EQ(model->WriteSettings(), -500);
  EXPECT_EQ(model->StopLogger("01/02/2024 10:00:00"), -500);
  EXPECT_EQ(link.Letters().find_first_not_of('c'), std::string::npos);
  model->CurrentSettings.SerialNum = 0x123456;
  link.Clear();
  EXPECT_EQ(model->StopLogger("01/02/2024 10:00:00"), 0);
  EXPECT_EQ(link.Letters(), "ccr");
}

// The defaults land in the device's memory: a rate of 6000 stored big-endian at 212 and a 0 at
// 216. Level is in m with 3 places, temperature in Deg C with 2, and conductivity in mS/cm with 3.
TEST_F(CXQPTest, DefaultSettings) {
  Load();
  ASSERT_EQ(model->LoadSettings(), 0);
  ASSERT_EQ(model->WriteDefaultSettings(), 0);
  const std::vector<uint8_t>& m = link.Memory();
  const uint32_t at = 0x40000;
  EXPECT_EQ(m[at + 216], 0);
  EXPECT_EQ((m[at + 212] << 24) | (m[at + 213] << 16) | (m[at + 214] << 8) | m[at + 215], 6000);
  auto text = [&](uint32_t off, size_t n) { return std::string(reinterpret_cast<const char*>(&m[at + off]), n); };
  EXPECT_EQ(text(122, 6), std::string("Level\0", 6));
  EXPECT_EQ(m[at + 157], 'm');
  EXPECT_EQ(m[at + 158], 0);
  EXPECT_EQ(m[at + 163], 3);
  EXPECT_EQ(text(82, 11), "Temperature");
  EXPECT_EQ(text(114, 5), "Deg C");
  EXPECT_EQ(m[at + 120], 2);
  EXPECT_EQ(text(170, 12), "Conductivity");
  EXPECT_EQ(text(202, 5), "mS/cm");
  EXPECT_EQ(m[at + 208], 3);
}

TEST_F(CXQPTest, MemoryFigures) {
  model->DataHeader.NumLogs = 3500;
  // 3500 records leave 10500 of 14000 free, 75 percent, and use 31500 bytes at 9 bytes a record;
  // 700 reads as half the battery and 1400 as full.
  EXPECT_EQ(model->FreeMem(), 10500);
  EXPECT_EQ(model->FreeMemPercent(), 75);
  EXPECT_EQ(model->UsedMemInBytes(), 31500);
  EXPECT_FLOAT_EQ(model->BatteryPercent(700.0f), 50.0f);
  EXPECT_FLOAT_EQ(model->BatteryPercent(1400.0f), 100.0f);
}

// With the code present UnlockPassword sends one 'y' command carrying it big-endian and sets the
// mode to 0; without it the answer is -10 and nothing is sent. The first store leaves its scope
// before the second is made.
TEST_F(CXQPTest, UnlockUsesTheStandardCode) {
  {
    CodeStore store;
    link.SetUnlock(kTestCode, 0);
    uint8_t mode = 9;
    EXPECT_EQ(model->UnlockPassword(mode), 0);
    EXPECT_EQ(mode, 0);
    ASSERT_EQ(link.Letters(), "y");
    EXPECT_EQ(link.Commands()[0].params, std::vector<uint8_t>({0x0B, 0xAD, 0xC0, 0xDE}));
  }
  CodeStore noCode(false);
  link.Clear();
  uint8_t mode = 9;
  EXPECT_EQ(model->UnlockPassword(mode), -10);
  EXPECT_TRUE(link.Commands().empty());
}

// ---------------------------------------------------------------- firmware map

TEST_F(CXQPTest, FirmwareMap) {
  // Covers the two erase commands and their parameters, the 211 reads of the verify walk from
  // 0x52500, and a checksum that answers 10 for 210 steps and 0 on the last.
  EXPECT_EQ(model->ErasePgmMem(), 0);
  ASSERT_EQ(link.Letters(), "ii");
  EXPECT_EQ(link.Commands()[0].params, std::vector<uint8_t>({10, 111}));
  EXPECT_EQ(link.Commands()[1].params, std::vector<uint8_t>({2, 5}));
  link.Clear();
  model->VerifyPgmMem(0);
  EXPECT_EQ(link.Letters(), std::string(211, 'c'));
  EXPECT_EQ(link.Commands().front().Address24(), 0x52500u);
  EXPECT_EQ(link.Commands()[203].Address24(), 0x5F800u);
  link.Clear();
  uint32_t sum = 0;
  model->StartCalPGMChksum(sum);
  for (int k = 0; k < 210; ++k) ASSERT_EQ(model->CalPGMChksum(sum), 10) << k;
  EXPECT_EQ(model->CalPGMChksum(sum), 0);
  link.Clear();
  EXPECT_EQ(model->EraseBLMem(), 0);
  EXPECT_EQ(link.Commands()[0].params, std::vector<uint8_t>({6, 9}));
}

// ---------------------------------------------------------------- time stamps

struct StampCase {
  // Mode 0 is a fixed rate and mode 2 a schedule; the expected stamps are milliseconds after T.
  const char* name;
  uint8_t mode;
  uint32_t rate;
  Schedule schedule;
  std::vector<int64_t> expected;
};

class CXQPStamps : public CXQPTest, public ::testing::WithParamInterface<StampCase> {};

// The log in slot 2 gets the case's mode, rate and schedule and one sample per expected stamp, and
// is downloaded before it is converted.
TEST_P(CXQPStamps, FromTheDataHeader) {
  const StampCase& c = GetParam();
  CxLog log;
  log.slot = 2;
  log.header.mode = c.mode;
  log.header.rate = c.rate;
  log.header.schedule = c.schedule;
  log.startTime = T;
  log.samples = CxLog::Ramp(static_cast<uint32_t>(c.expected.size()));
  img.PutCxLog(log);
  LoadHeader(2);
  ASSERT_EQ(Download(), 0);
  EXPECT_EQ(Stamps(static_cast<uint32_t>(c.expected.size())), c.expected);
}

// The fixed rates 12, 150 and 30 step by 125 ms, 1.5 s and 300 ms.
INSTANTIATE_TEST_SUITE_P(
    CXQP, CXQPStamps,
    ::testing::Values(
        StampCase{"Rate12", 0, 12, {}, {0, 125, 250, 375, 500, 625, 750, 875, 1000}},
        StampCase{"Rate150", 0, 150, {}, {0, 1500, 3000}},
        StampCase{"Rate30", 0, 30, {}, {0, 300, 600, 900, 1200}},
        StampCase{"EntrySwitch", 2, 6000, {{100, 2}, {200, 10}}, {0, 1000, 2000, 2000, 4000}},
        StampCase{"Pause", 2, 6000, {{100, 3}, {P, 10}, {200, 100}}, {0, 1000, 2000, 3000, 13000, 15000, 17000}},
        StampCase{"Remainder", 2, 6000, {{30, 2}, {100, 5}},
                  {0, 300, 600, 900, 1200, 1500, 1800, 2100, 3000, 4000}},
        StampCase{"LastEntryGoesOn", 2, 6000, {{100, 2}}, {0, 1000, 2000, 3000, 4000}},
        StampCase{"LeadingPause", 2, 6000, {{P, 10}, {100, 3}}, {10000, 11000, 12000, 13000, 14000}}),
    [](const auto& info) { return std::string(info.param.name); });

// 30 one-second entries end before the 100 records do; after them the last interval goes on, so
// the stamps keep rising 1 s apart.
TEST_F(CXQPTest, FullScheduleOutlivedByItsLogConverts) {
  CxLog log;
  log.header.mode = 2;
  log.header.schedule.assign(30, {100, 1});
  log.startTime = T;
  log.samples = CxLog::Ramp(100);
  img.PutCxLog(log);
  LoadHeader(0);
  ASSERT_EQ(Download(), 0);
  const auto stamps = Stamps(100);
  for (size_t k = 1; k < stamps.size(); ++k) ASSERT_LE(stamps[k - 1], stamps[k]);
  EXPECT_EQ(stamps[99] - stamps[98], 1000);
}

// ---------------------------------------------------------------- download and conversion

TEST_F(CXQPTest, WrappingScheduleLogDownloadsWholeAndConvertsThreeChannels) {
  // A schedule log is placed so that its records cross the area's end.
  CxLog log;
  log.slot = 5;
  log.header.mode = 2;
  log.header.schedule = {{100, 1000}};
  // Records are 9 bytes, so 40 make 360 bytes, of which 86 lie before 0x3FC00.
  log.start = 0x3FC00 - 9 * 10 + 4;  // records straddle the wrap
  log.samples = CxLog::Ramp(40);
  img.PutCxLog(log);
  LoadHeader(5);
  EXPECT_EQ(model->NumDL_Log(), 40);
  EXPECT_EQ(model->SetupDLParam(0, 9), 0);  // schedule logs are downloaded whole
  link.Clear();
  ASSERT_EQ(Download(), 0);
  const auto& cmd = link.Commands();
  // Up to the end of the area, then on from its start.
  ASSERT_EQ(cmd.size(), 3u);
  EXPECT_EQ(cmd[0].Address24(), log.start);
  EXPECT_EQ(cmd[0].Count(), 0x3FC00 - log.start);
  // The rest follows at the area's start, 0x1D80: 256 bytes, then 360 - 256 - 86 = 18.
  EXPECT_EQ(cmd[1].Address24(), 0x1D80u);
  EXPECT_EQ(cmd[1].Count(), 256u);
  EXPECT_EQ(cmd[2].Address24(), 0x1D80u + 256);
  EXPECT_EQ(cmd[2].Count(), 360 - 256 - (0x3FC00 - log.start));
  for (const auto& k : cmd) EXPECT_EQ(k.waitedMs, 30u);
  LoggerLog item;
  for (uint32_t k = 0; k < 40; ++k) {
    ASSERT_EQ(k == 0 ? model->StartConv_log_item(item) : model->NextConv_log_item(item), 0);
    ASSERT_EQ(item.NumChannel, 3);
    EXPECT_NEAR(item.Value[0], log.samples[k].level, 1e-4) << k;
    EXPECT_NEAR(item.Value[1], log.samples[k].temp, 1e-4) << k;
    EXPECT_NEAR(item.Value[2], log.samples[k].cond, 1e-4) << k;
    // The places follow the units: 3 for level and conductivity, 2 for temperature.
    EXPECT_EQ(item.Dp[0], 3);
    EXPECT_EQ(item.Dp[1], 2);
    EXPECT_EQ(item.Dp[2], 3);
  }
  // No record past the range.
  EXPECT_EQ(model->NextConv_log_item(item), -420);
}

TEST_F(CXQPTest, FixedIntervalLogNarrows) {
  CxLog log;
  log.slot = 1;
  log.samples = CxLog::Ramp(30);
  img.PutCxLog(log);
  LoadHeader(1);
  // A start after the end answers 0, and so does 0 to 30; 10 to 20 answers 1 and keeps the 11
  // records 10 through 20.
  EXPECT_EQ(model->SetupDLParam(5, 4), 0);
  EXPECT_EQ(model->SetupDLParam(0, 30), 0);
  ASSERT_EQ(model->SetupDLParam(10, 20), 1);
  EXPECT_EQ(model->NumDL_Log(), 11);
  link.Clear();
  ASSERT_EQ(Download(), 0);
  // Record 10 starts 90 bytes in, 11 records take 99 bytes, and the first stamp lies 10 intervals
  // of 60 s after the start.
  EXPECT_EQ(link.Commands()[0].Address24(), 0x1D80u + 90);
  EXPECT_EQ(link.Commands()[0].Count(), 99u);
  LoggerLog item;
  ASSERT_EQ(model->StartConv_log_item(item), 0);
  EXPECT_NEAR(item.Value[0], log.samples[10].level, 1e-4);
  EXPECT_EQ(item.TimeStamp, log.startTime + 600);
}

TEST_F(CXQPTest, FailedStepReturnsItsErrorAndTheNextStartIsClean) {
  CxLog log;
  log.samples = CxLog::Ramp(100);
  img.PutCxLog(log);
  LoadHeader(0);
  link.Clear();
  // The third command fails; its error ends the download, and a further Continue answers -420.
  link.FailCommand(2, -210);
  int rc = model->StartLoadDataLog();
  while (rc == 10) rc = model->ContinueLoadDataLog();
  EXPECT_EQ(rc, -210);
  EXPECT_EQ(model->ContinueLoadDataLog(), -420);
  const size_t before = link.Commands().size();
  ASSERT_EQ(Download(), 0);
  // The next download starts again at the log's first record.
  EXPECT_EQ(link.Commands()[before].Address24(), 0x1D80u);
  LoggerLog item;
  ASSERT_EQ(model->StartConv_log_item(item), 0);
  EXPECT_NEAR(item.Value[0], log.samples[0].level, 1e-4);
}

TEST_F(CXQPTest, MemoryDump) {
  Load();
  uint8_t block[256];
  std::vector<uint8_t> dump;
  int rc = model->StartMemDump(block);
  dump.insert(dump.end(), block, block + 256);
  int steps = 0;
  while (rc == 10) {
    rc = model->ContinueMemDump(block);
    ++steps;
    dump.insert(dump.end(), block, block + 256);
  }
  EXPECT_EQ(rc, 0);
  // Start and 1055 steps give 1056 blocks of 256 bytes, 0x42000 in all, which is the whole image;
  // only the first read goes without a 50 ms wait.
  EXPECT_EQ(steps, 1055);
  EXPECT_EQ(dump, img.Memory());
  EXPECT_EQ(link.Commands()[0].waitedMs, 0u);
  EXPECT_EQ(link.Commands()[1].waitedMs, 50u);
}

// ---------------------------------------------------------------- bad headers

struct BadHeaderCase {
  const char* name;
  uint8_t mode;
  uint32_t start;
  int64_t end;
  int64_t numLogs;
  uint32_t samples;
  bool valid;
  int records;  // NumDL_Log when valid
};

class CXQPBadHeader : public CXQPTest, public ::testing::WithParamInterface<BadHeaderCase> {};

// A bad header gives no records, no download command and no conversion, while a good one
// downloads. Split from an image of the same memory, GetHexLog answers 1 for a valid log and 0
// otherwise.
TEST_P(CXQPBadHeader, GivesTheDocumentedResult) {
  const BadHeaderCase& c = GetParam();
  CxLog log;
  log.slot = 3;
  log.header.mode = c.mode;
  log.start = c.start;
  log.endAddress = c.end;
  log.numLogs = c.numLogs;
  log.samples = CxLog::Ramp(c.samples);
  img.PutCxLog(log);
  LoadHeader(3);
  if (!c.valid) {
    EXPECT_EQ(model->NumDL_Log(), 0);
    link.Clear();
    EXPECT_EQ(model->StartLoadDataLog(), -420);
    EXPECT_TRUE(link.Commands().empty());
    LoggerLog item;
    EXPECT_EQ(model->StartConv_log_item(item), -420);
  } else {
    EXPECT_EQ(model->NumDL_Log(), c.records);
    EXPECT_EQ(Download(), 0);
  }
  // From an image of the same memory.
  TempDir dir;
  const std::string path = dir.File("mem.bin");
  ASSERT_TRUE(WriteFileBytes(path, std::string(img.Memory().begin(), img.Memory().end())));
  hex_file_handler file;
  ASSERT_EQ(file.OpenhexFile(wxString::FromUTF8(path)), 0);
  EXPECT_EQ(model->GetHexLog(3, file), c.valid ? 1 : 0);
  if (c.valid) {
    EXPECT_LE(model->NumDL_Log(), c.records);
  }
}

// In CountBeyondSpan, 0x1D80 to 0x1D80+89 holds 90 bytes, 10 records, so a count of 1000 is cut to
// 10. In TooManyRecords, 14001 is more than the 14000 the memory holds.
INSTANTIATE_TEST_SUITE_P(
    CXQP, CXQPBadHeader,
    ::testing::Values(BadHeaderCase{"Good", 0, 0x1D80, -1, -1, 10, true, 10},
                      BadHeaderCase{"EventMode", 1, 0x1D80, -1, -1, 10, false, 0},
                      BadHeaderCase{"Mode7", 7, 0x1D80, -1, -1, 10, false, 0},
                      BadHeaderCase{"StartBelowArea", 0, 0x1000, -1, -1, 10, false, 0},
                      BadHeaderCase{"EndAboveArea", 0, 0x1D80, 0x3FC10, -1, 10, false, 0},
                      BadHeaderCase{"TooManyRecords", 0, 0x1D80, -1, 14001, 10, false, 0},
                      // More records than lie between start and end.
                      BadHeaderCase{"CountBeyondSpan", 0, 0x1D80, 0x1D80 + 89, 1000, 10, true, 10},
                      BadHeaderCase{"Empty", 0, 0x1D80, -1, 0, 0, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Outside the diagnostic variant the data header takes the log's start and stop times; in it, the
// header's own. The flag is cleared right after each load.
TEST_F(CXQPTest, DataHeaderTimesFromTheBackupHeaderOutsideTheDiagnosticVariant) {
  CxLog log;
  log.header.startTime = T + 5;
  log.header.stopTime = T + 6;
  log.startTime = T;
  log.stopTime = T + 100;
  log.samples = CxLog::Ramp(3);
  img.PutCxLog(log);
  for (bool diagnostic : {false, true}) {
    ModelVariant::SetDiagnostic(diagnostic);
    LoadHeader(0);
    ModelVariant::SetDiagnostic(false);
    EXPECT_EQ(model->DataHeader.StartTime, diagnostic ? T + 5 : T);
    EXPECT_EQ(model->DataHeader.StopTime, diagnostic ? T + 6 : T + 100);
    EXPECT_EQ(model->DataHeader.NumLogs, 3u);
    EXPECT_EQ(model->DataHeader.StartAddress, 0x1D80u);
  }
}

TEST_F(CXQPTest, SlotsBeyond15AreRefusedWithoutARead) {
  Load();
  // Slot 16 is refused with -210 before any command is sent.
  EXPECT_EQ(model->LoadDataHeader(16), -210);
  EXPECT_TRUE(link.Commands().empty());
  // The split reads nothing of the image either, its settings included.
  TempDir dir;
  const std::string path = dir.File("mem.bin");
  ASSERT_TRUE(WriteFileBytes(path, std::string(img.Memory().begin(), img.Memory().end())));
  hex_file_handler file;
  ASSERT_EQ(file.OpenhexFile(wxString::FromUTF8(path)), 0);
  // Slots 16 and -1 answer 0 and leave the location empty.
  for (int slot : {16, -1}) {
    EXPECT_EQ(model->GetHexLog(slot, file), 0);
    EXPECT_STREQ(model->CurrentSettings.Location, "");
  }
  EXPECT_EQ(model->GetHexLog(0, file), 0);  // slot 0 holds no log, but the settings are read
  EXPECT_STREQ(model->CurrentSettings.Location, "River 3");
}

// ---------------------------------------------------------------- memory image and handheld store

TEST_F(CXQPTest, ImageSplitGivesTheDownloadSamples) {
  // Slot 4 starts 256 bytes before the area's end, so its 60 records wrap; the stamps lie 60 s
  // apart.
  CxLog log;
  log.slot = 4;
  log.start = 0x3FB00;
  log.samples = CxLog::Ramp(60);
  img.PutCxLog(log);
  TempDir dir;
  const std::string path = dir.File("mem.bin");
  ASSERT_TRUE(WriteFileBytes(path, std::string(img.Memory().begin(), img.Memory().end())));
  hex_file_handler file;
  ASSERT_EQ(file.OpenhexFile(wxString::FromUTF8(path)), 0);
  ASSERT_EQ(model->GetHexLog(4, file), 1);
  ASSERT_EQ(model->NumDL_Log(), 60);
  LoggerLog item;
  for (uint32_t k = 0; k < 60; ++k) {
    ASSERT_EQ(k == 0 ? model->StartConv_log_item(item) : model->NextConv_log_item(item), 0);
    EXPECT_NEAR(item.Value[2], log.samples[k].cond, 1e-4);
    EXPECT_EQ(item.TimeStamp, log.startTime + 60 * k);
  }
  // A truncated image keeps only the complete records it holds.
  const uint32_t cut = 0x3FB00 + 9 * 7 + 4;
  ASSERT_TRUE(WriteFileBytes(path, std::string(img.Memory().begin(), img.Memory().begin() + cut)));
  hex_file_handler shortFile;
  ASSERT_EQ(shortFile.OpenhexFile(wxString::FromUTF8(path)), 0);
  // Its settings and headers lie past the cut: nothing describes a log.
  EXPECT_EQ(model->GetHexLog(4, shortFile), 0);
}

// BytesRead counts from start to end inclusive. With 9*20 + 30 past 0x2000 that is 211 bytes.
// Across the wrap, 49 bytes before 0x3FC00 and 131 from 0x1D80 make 180. A start equal to the end
// takes the whole 253568-byte area plus one byte.
TEST_F(CXQPTest, SplitTakesTheLogSpanCutToTheImage) {
  struct {
    const char* name;
    uint32_t start;
    int64_t end;
    uint64_t taken;
  } cases[] = {
      {"end behind the last record", 0x2000, 0x2000 + 9 * 20 + 30, 9 * 20 + 31},
      {"across the wrap", 0x3FC00 - 49, 0x1D80 + 130, 180},
      {"start is end: the whole area and one byte", 0x2000, 0x2000, 253569},
  };
  TempDir dir;
  const std::string path = dir.File("mem.bin");
  for (const auto& c : cases) {
    CxLog log;
    log.slot = 1;
    log.start = c.start;
    log.endAddress = c.end;
    log.samples = CxLog::Ramp(20);
    img.PutCxLog(log);
    ASSERT_TRUE(WriteFileBytes(path, std::string(img.Memory().begin(), img.Memory().end())));
    hex_file_handler file;
    ASSERT_EQ(file.OpenhexFile(wxString::FromUTF8(path)), 0);
    ASSERT_EQ(model->GetHexLog(1, file), 1) << c.name;
    EXPECT_EQ(model->Log().BytesRead(), c.taken) << c.name;
    ASSERT_EQ(model->NumDL_Log(), 20) << c.name;
    LoggerLog item;
    for (int k = 0; k < 20; ++k) ASSERT_EQ(k == 0 ? model->StartConv_log_item(item) : model->NextConv_log_item(item), 0);
    EXPECT_NEAR(item.Value[2], log.samples[19].cond, 1e-4) << c.name;
  }

  // Data from an image that ends inside the log: the bytes it holds are
  // taken, and only its complete records convert.
  CxLog log;
  log.slot = 1;
  log.start = 0x2000;
  log.samples = CxLog::Ramp(20);
  img.PutCxLog(log);
  ASSERT_TRUE(WriteFileBytes(path, std::string(img.Memory().begin(), img.Memory().end())));
  hex_file_handler full;
  ASSERT_EQ(full.OpenhexFile(wxString::FromUTF8(path)), 0);
  ASSERT_EQ(model->GetHexDataHeader(1, full), 0);
  const std::string cutPath = dir.File("cut.bin");
  ASSERT_TRUE(WriteFileBytes(cutPath, std::string(img.Memory().begin(), img.Memory().begin() + 0x2000 + 9 * 7 + 4)));
  hex_file_handler cut;
  ASSERT_EQ(cut.OpenhexFile(wxString::FromUTF8(cutPath)), 0);
  // GetHexData asks for 180 bytes but gets the 67 the cut image holds, 7 whole records and 4
  // bytes, so the eighth record does not convert.
  EXPECT_EQ(model->GetHexData(cut, 180), 9 * 7 + 4);
  EXPECT_EQ(model->NumDL_Log(), 7);
  LoggerLog item;
  for (int k = 0; k < 7; ++k) ASSERT_EQ(k == 0 ? model->StartConv_log_item(item) : model->NextConv_log_item(item), 0);
  EXPECT_NEAR(item.Value[2], log.samples[6].cond, 1e-4);
  EXPECT_EQ(model->NextConv_log_item(item), -420);
}

TEST_F(CXQPTest, HandheldStore) {
  CxLog log;
  log.slot = 2;
  log.samples = CxLog::Ramp(12);
  img.PutCxLog(log);
  const std::vector<uint8_t> bytes = img.CxStore(log);
  MMF_Handler store;
  ASSERT_EQ(store.CreateMMF(), 0);
  ASSERT_EQ(store.MMF_Write(0, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  // 971 bytes are refused with -700. 972 bytes plus 5 records and 3 more give -420 and keep the 5
  // whole records.
  EXPECT_EQ(model->GetWQDRLog(store, 971), -700);
  ASSERT_EQ(model->GetWQDRLog(store, static_cast<uint32_t>(bytes.size())), 0);
  EXPECT_EQ(model->NumDL_Log(), 12);
  LoggerLog item;
  ASSERT_EQ(model->StartConv_log_item(item), 0);
  EXPECT_NEAR(item.Value[0], log.samples[0].level, 1e-4);
  // A store that holds fewer records than its header: only those convert.
  ASSERT_EQ(model->GetWQDRLog(store, 972 + 9 * 5 + 3), -420);
  EXPECT_EQ(model->NumDL_Log(), 5);
  // A size beyond the store is refused before anything is read.
  MMF_Handler exact(static_cast<uint32_t>(bytes.size()));
  ASSERT_EQ(exact.CreateMMF(), 0);
  ASSERT_EQ(exact.MMF_Write(0, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
  // A store of exactly the log's size refuses one byte more with -420 and accepts its own size.
  EXPECT_EQ(model->GetWQDRLog(exact, static_cast<uint32_t>(bytes.size()) + 1), -420);
  EXPECT_EQ(model->GetWQDRLog(exact, static_cast<uint32_t>(bytes.size())), 0);
  EXPECT_EQ(model->NumDL_Log(), 12);
}

// ---------------------------------------------------------------- readings

TEST_F(CXQPTest, ReadingsComeInChannelOrder) {
  struct_CQ_Data items[10] = {};
  char three[] = "+12.5Deg C+3.25m+1.5mS/cm+";
  // Three readings come back level first, then temperature; with two, the order is kept.
  EXPECT_EQ(model->ParseRTReadings(three, items, 10), 3);
  EXPECT_FLOAT_EQ(items[0].Value(), 3.25f);
  EXPECT_FLOAT_EQ(items[1].Value(), 12.5f);
  char two[] = "+12.5Deg C+3.25m+";
  EXPECT_EQ(model->ParseRTReadings(two, items, 10), 2);
  EXPECT_FLOAT_EQ(items[0].Value(), 12.5f);
  char six[] = "+1.0a+2.0b+3.0c+4.0d+5.0e+6.0f+";
  // Six raw readings are reordered as 2, 1, 3, 5, 4, 6, while five stay in the order sent.
  EXPECT_EQ(model->ParseRT_RawReadings(six, items, 10), 6);
  const float want[] = {2, 1, 3, 5, 4, 6};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(items[i].Value(), want[i]) << i;
  char five[] = "+1.0a+2.0b+3.0c+4.0d+5.0e+";
  EXPECT_EQ(model->ParseRT_RawReadings(five, items, 10), 5);
  EXPECT_FLOAT_EQ(items[0].Value(), 1.0f);
}

// ---------------------------------------------------------------- calibration history

class CXQPCal : public CXQPTest {
 protected:
  // Only 'O' commands get the given bytes as their answer; for every other command the handler
  // returns no answer.
  void Answer(std::vector<uint8_t> reply) {
    link.SetHandler([reply](const FakeLink::Command& c) -> std::optional<FakeLink::Answer> {
      if (c.Upper() != 'O') return std::nullopt;
      return FakeLink::Answer{0, reply};
    });
  }
  // The addresses of the 'C' reads, in the order sent.
  std::vector<uint32_t> Reads() const {
    std::vector<uint32_t> out;
    for (const auto& c : link.Commands())
      if (c.Upper() == 'C') out.push_back(c.Address24());
    return out;
  }
};

TEST_F(CXQPCal, WalksFromTheNewestSlotRoundTheRing) {
  for (unsigned k = 0; k < 16; ++k) img.PutCalRecord(k, T + k);
  Load();
  // The answer names 0x3FFC0, the last of 16 slots of 64 bytes from 0x3FC00, which holds the
  // newest record.
  Answer({0x00, 0x03, 0xFF, 0xC0});
  CXQ_Cal_Record rec;
  EXPECT_EQ(model->StartReadCalRec(rec), 10);
  EXPECT_EQ(rec.GetCalDateTime(), T + 15);
  std::vector<int> results;
  // Fifteen further steps go round from 0x3FC00 to 0x3FF80; the last of them answers 0 after
  // reading the record of T + 14.
  for (int k = 0; k < 15; ++k) results.push_back(model->NextReadCalRec(rec));
  std::vector<int> want(14, 10);
  want.push_back(0);
  EXPECT_EQ(results, want);
  EXPECT_EQ(rec.GetCalDateTime(), T + 14);
  const auto reads = Reads();
  ASSERT_EQ(reads.size(), 16u);
  EXPECT_EQ(reads[0], 0x3FFC0u);
  for (uint32_t k = 1; k < 16; ++k) EXPECT_EQ(reads[k], 0x3FC00u + 64 * (k - 1));
  EXPECT_EQ(reads[15], 0x3FF80u);
  // Calibration command [1][0][0], then 50 ms before the first read and after every step.
  const auto& cmd = link.Commands();
  EXPECT_EQ(cmd[0].params, std::vector<uint8_t>({1, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(cmd[1].waits, std::vector<uint32_t>{50});
  for (size_t k = 2; k < cmd.size(); ++k) EXPECT_EQ(cmd[k].waits, std::vector<uint32_t>{50}) << k;
  // Every 'C' read takes 64 bytes.
  for (const auto& c : cmd) EXPECT_EQ(c.Count() * (c.Upper() == 'C'), c.Upper() == 'C' ? 64u : 0u);
}

TEST_F(CXQPCal, EmptyRingAnswers20SixteenTimesThenEnds) {
  for (unsigned k = 0; k < 16; ++k) img.EraseCalSlot(k);
  Load();
  Answer({0, 0, 0, 0});
  CXQ_Cal_Record rec;
  // Each erased slot answers 20; after 16 reads the walk ends with 0 and no further command.
  EXPECT_EQ(model->StartReadCalRec(rec), 20);
  for (int k = 0; k < 15; ++k) EXPECT_EQ(model->NextReadCalRec(rec), 20) << k;
  const size_t commands = link.Commands().size();
  EXPECT_EQ(model->NextReadCalRec(rec), 0);
  EXPECT_EQ(link.Commands().size(), commands);
  EXPECT_EQ(rec.GetCalDateTime(), CXQ_Cal_Record::kEmptyDate);
  EXPECT_EQ(Reads().front(), 0x3FC00u);
}

TEST_F(CXQPCal, AnswersOutsideTheRingStartAtItsFirstSlot) {
  // The answers 0x10000, 0x3FC10, 0x40000 and 0 lie outside the ring or off a 64-byte slot.
  const std::vector<std::vector<uint8_t>> answers = {
      {0x00, 0x01, 0x00, 0x00}, {0x00, 0x03, 0xFC, 0x10}, {0x00, 0x04, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}};
  for (const auto& a : answers) {
    Load();
    Answer(a);
    CXQ_Cal_Record rec;
    model->StartReadCalRec(rec);
    ASSERT_EQ(Reads().size(), 1u);
    EXPECT_EQ(Reads()[0], 0x3FC00u);
  }
}

TEST_F(CXQPCal, NoAnswerEndsTheWalkAndAFailureEndsItWithItsError) {
  Load();
  // An empty answer ends the walk at once with 0 and no read.
  Answer({});
  CXQ_Cal_Record rec;
  EXPECT_EQ(model->StartReadCalRec(rec), 0);
  EXPECT_EQ(model->NextReadCalRec(rec), 0);
  EXPECT_TRUE(Reads().empty());
  // An answer too short to name a slot is refused and nothing is read.
  Load();
  Answer({0x00, 0x03, 0xFF});
  EXPECT_EQ(model->StartReadCalRec(rec), -210);
  EXPECT_EQ(model->NextReadCalRec(rec), 0);
  EXPECT_TRUE(Reads().empty());

  for (unsigned k = 0; k < 16; ++k) img.PutCalRecord(k, T + k);
  Load();
  // The walk starts at slot 1, 0x3FC40; the fourth command fails and its -200 ends the walk, the
  // next step answers 0, and a new start reads 0x3FC40 again.
  Answer({0x00, 0x03, 0xFC, 0x40});
  link.FailCommand(3, -200);  // O, C, C, then the third slot read
  EXPECT_EQ(model->StartReadCalRec(rec), 10);
  EXPECT_EQ(model->NextReadCalRec(rec), 10);
  EXPECT_EQ(model->NextReadCalRec(rec), -200);
  EXPECT_EQ(model->NextReadCalRec(rec), 0);
  link.Clear();
  EXPECT_EQ(model->StartReadCalRec(rec), 10);
  EXPECT_EQ(Reads(), std::vector<uint32_t>{0x3FC40});
}

TEST(CXQPRoot, OtherModelsHaveNoHistory) {
  // The root's calibration walk answers 0 without a command; CXQP's own is
  // tested above.
  FakeLink link;
  const uint8_t addr = 0xFF;
  CXQP model(nullptr, &link, &addr, 1);
  // Calls the base Logger version directly rather than CXQP's override.
  EXPECT_EQ(model.Logger::NextReadCalRec(*std::make_unique<CXQ_Cal_Record>()), 0);
  EXPECT_TRUE(link.Commands().empty());
}

}  // namespace
