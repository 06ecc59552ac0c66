// TQ_NG settings block, settings operations, flash and service memory.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "logger/Float24.h"
#include "logger/WQ_func.h"
#include "logger/models/newgen/TQ_NG.h"
#include "platform/SettingsStore.h"
#include "support/TempDir.h"
#include "NGTestKit.h"

namespace {

using TQNG = NGModelTest<TQ_NG>;

// The base block of the settings tests: a Z5 in mode 0 at rate 100, a temperature channel, and a
// level in m with a 0.5 offset. Tests change single fields on a copy of it.
NGBlock LevelBlock() {
  NGBlock b;
  b.Serial(123456).Model("Z5").Mode(0).Rate(100).Addresses(0x3300, 0x3300 + 59).Count(10);
  b.TempChannel("Temperature", "\xB0" "C").LevelChannel("Level", "m").Offset(0.5f);
  return b;
}

// Each case sets the status state and the named slot. Cases with state 0 pick the slot after the
// named one, with F wrapping to 0, while states 1 and 2 pick the named slot itself. A slot letter
// outside 0..F is refused.
TEST_F(TQNG, SettingsSlotFollowsTheStatus) {
  struct Case {
    uint8_t state;
    char slot;
    int expectedSlot;  // -1: refused
  } cases[] = {
      {0, 'F', 0}, {1, 'F', 15}, {2, '3', 3}, {0, '3', 4}, {0, 'Z', -1}, {1, 'G', -1},
  };
  for (const Case& c : cases) {
    link.status = ngimage::Status(c.state, c.slot);
    // Every slot holds the same block, so only the read addresses show which slot was picked.
    for (int s = 0; s < 16; ++s) Slot(s, LevelBlock());
    Start();
    const int rc = logger.LoadSettings();
    if (c.expectedSlot < 0) {
      EXPECT_EQ(rc, -210) << c.slot;
      // A refused slot stops after the status exchange: no block read, and for WriteSettings no
      // write either.
      EXPECT_EQ(link.Letters(), "m") << c.slot;
      Start();
      EXPECT_EQ(logger.WriteSettings(), -210);
      EXPECT_EQ(link.Letters(), "m") << "no block read, no write";
      continue;
    }
    ASSERT_EQ(rc, 0) << c.slot;
    const std::vector<MemCall> calls = MemCalls(link);
    ASSERT_EQ(calls.size(), 3u);
    // Slot n's 480-byte block is read at 816 × n, as 256 bytes and then the remaining 224, with a
    // wait of 1 after each read.
    EXPECT_EQ(calls[1].address, 816u * c.expectedSlot);
    EXPECT_EQ(calls[1].count, 256u);
    EXPECT_EQ(calls[2].address, 816u * c.expectedSlot + 256);
    EXPECT_EQ(calls[2].count, 224u);
    EXPECT_EQ(sleeps.Waits(), (std::vector<uint32_t>{1, 1}));
  }
}

TEST_F(TQNG, BlockDecoding) {
  NGBlock b = LevelBlock();
  // The event-channel byte is 0, the schedule count byte is 45, the unit is padded with spaces,
  // and the flag byte is 0x20.
  b.EventChByte(0).Schedule({{100, 10}}, 45).LevelChannel("Level", "m     ").FlagByte(0x20);
  ASSERT_EQ(logger.GetSettings(b.Bytes().data()), 0);
  const LoggerSettings& s = logger.CurrentSettings;
  EXPECT_EQ(s.SerialNum, 123456);
  EXPECT_EQ(s.EventCh, 1) << "byte 114 = 0 names the temperature channel";
  // The count byte is capped at 30 entries.
  EXPECT_EQ(s.ScheduleCount, 30) << "a count byte of 45 reads as 30";
  EXPECT_EQ(s.Flag, 1);
  // The trailing spaces of the unit are dropped when decoded.
  EXPECT_STREQ(s.Channels[0].Unit, "m");
  ASSERT_EQ(s.Channels[0].Params.size(), 1u);
  EXPECT_STREQ(s.Channels[0].Params[0].Name, "Offset");
  EXPECT_FLOAT_EQ(s.Channels[0].Params[0].Value, 0.5f);
  EXPECT_EQ(s.Channels[0].Dp, 4);
  EXPECT_EQ(s.Channels[1].Dp, 3);
  EXPECT_FALSE(logger.Barometric());

  // Byte 7 in the event-channel byte reads as channel 0.
  b.EventChByte(7);
  logger.GetSettings(b.Bytes().data());
  EXPECT_EQ(logger.CurrentSettings.EventCh, 0);
  // The record encodes 30 entries and its event channel inverted: channel 1
  // as 0, channel 0 as 1, over whatever byte the logger held.
  struct Ev {
    int channel;
    uint8_t held, written;
  } evs[] = {{1, 7, 0}, {0, 0, 1}};
  for (const Ev& e : evs) {
    logger.CurrentSettings.EventCh = e.channel;
    std::vector<uint8_t> out = b.Bytes();
    // The byte already in the buffer is set to the held value, so the test shows the encoder
    // overwrites it rather than keeping it.
    out[114] = e.held;
    ASSERT_EQ(logger.SettingsToBuf(out.data()), 0);
    EXPECT_EQ(out[114], e.written) << "channel " << e.channel;
    EXPECT_EQ(out[118], 30);
  }
}

TEST_F(TQNG, ModeBytesAndLastTimeAreCarried) {
  NGBlock b = LevelBlock();
  // Mode bytes 2 and 3 at 93 and 94. The last time is at 359..362, most significant byte first.
  b.Byte(93, 0x5A).Byte(94, 0x3C).Byte(359, 0x65).Byte(360, 0x43).Byte(361, 0x21).Byte(362, 0x0F);
  ASSERT_EQ(logger.GetSettings(b.Bytes().data()), 0);
  const LoggerSettings& s = logger.CurrentSettings;
  EXPECT_EQ(s.Mode2, 0x5A);
  EXPECT_EQ(s.Mode3, 0x3C);
  EXPECT_EQ(s.LastTime, 0x6543210Fu);
  // Mode byte 3 is written back; mode byte 2 and the last time are the logger's.
  logger.CurrentSettings.Mode2 = 1;
  logger.CurrentSettings.Mode3 = 2;
  logger.CurrentSettings.LastTime = 3;
  std::vector<uint8_t> out = b.Bytes();
  ASSERT_EQ(logger.SettingsToBuf(out.data()), 0);
  // Byte 93 keeps the block's 0x5A rather than the 1 set above, while byte 94 takes the new 2.
  EXPECT_EQ(ToHex({out.begin() + 93, out.begin() + 95}), "5A 02");
  EXPECT_EQ(ToHex({out.begin() + 359, out.begin() + 363}), "65 43 21 0F");
}

TEST_F(TQNG, BarometricBlockHasNoLevelParametersAndKeepsItsPressureBytes) {
  NGBlock b = LevelBlock();
  // A Z1.5 with a pressure channel reads as barometric. The offset, altitude and density bytes are
  // set so the test can check that they survive the encoding.
  b.Model("Z1.5").LevelChannel("Pressure", "kPa").Offset(3.25f).Altitude(120).Density(1.02f);
  ASSERT_EQ(logger.GetSettings(b.Bytes().data()), 0);
  EXPECT_TRUE(logger.Barometric());
  EXPECT_TRUE(logger.CurrentSettings.Channels[0].Params.empty());
  EXPECT_EQ(logger.CurrentSettings.Channels[0].Dp, 4);
  std::vector<uint8_t> out = b.Bytes();
  ASSERT_EQ(logger.SettingsToBuf(out.data()), 0);
  // Bytes 463..471 come out as the block held them, although the model has no offset parameter to
  // write.
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 463, out.begin() + 472),
            std::vector<uint8_t>(b.Bytes().begin() + 463, b.Bytes().begin() + 472));
}

TEST_F(TQNG, PressureUnitEncodesTheOffsetAsZero) {
  NGBlock b = LevelBlock();
  std::vector<uint8_t> out;
  for (const char* unit : {"psi", "bar", "kPa"}) {
    b.LevelChannel("Level", unit).Offset(2.0f).Density(0.5f);
    logger.GetSettings(b.Bytes().data());
    // The offset is set to 7 before encoding. For pressure units it is still written as 0.
    logger.CurrentSettings.Channels[0].Params[0].Value = 7.0f;
    out = b.Bytes();
    ASSERT_EQ(logger.SettingsToBuf(out.data()), 0);
    EXPECT_EQ(Float24_F24ToReal(&out[463]), 0.0f) << unit;
    EXPECT_EQ(Float24_F24ToReal(&out[469]), 1.0f) << "the density is always written 1.0";
  }
  // A level unit converts the offset back into metres.
  b.LevelChannel("Level", "cm");
  logger.GetSettings(b.Bytes().data());
  // 150 cm is written as 1.5 m.
  logger.CurrentSettings.Channels[0].Params[0].Value = 150.0f;
  logger.SettingsToBuf(out.data());
  EXPECT_NEAR(Float24_F24ToReal(&out[463]), 1.5f, 1e-5);
  // A record without the offset parameter leaves the logger's offset.
  logger.CurrentSettings.Channels[0].SetNumParam(0);
  out = b.Bytes();
  ASSERT_EQ(logger.SettingsToBuf(out.data()), 0);
  EXPECT_TRUE(std::equal(out.begin() + 463, out.begin() + 466, b.Bytes().begin() + 463));
}

TEST_F(TQNG, EncodingChangesOnlyTheFieldsItOwns) {
  NGBlock b = LevelBlock();
  // Every byte is given a distinct pattern, so any byte the encoder touches stands out.
  for (uint32_t i = 0; i < NGBlock::kSize; ++i) b.Bytes()[i] = uint8_t(i * 7 + 3);
  b.Model("Z5").LevelChannel("Level", "m").TempChannel("T", "\xB0" "C").Schedule({{100, 1}, {200, 2}});
  logger.GetSettings(b.Bytes().data());
  // CurrentSettings may carry more entries than the block has room for. Encoding caps the count at
  // 30.
  logger.CurrentSettings.ScheduleCount = 40;  // from a file: more than the block holds
  std::vector<uint8_t> out = b.Bytes();
  ASSERT_EQ(logger.SettingsToBuf(out.data()), 0);
  // What the encoder may write: texts, position, rate, mode, mode byte 3,
  // flag, event channel, threshold, schedule, channel texts and places,
  // offset and density.
  const std::pair<uint32_t, uint32_t> owned[] = {
      {4, 36}, {50, 93}, {94, 95}, {113, 359}, {368, 407}, {424, 466}, {469, 472}};
  std::set<uint32_t> changed;
  for (uint32_t i = 0; i < NGBlock::kSize; ++i)
    if (out[i] != b.Bytes()[i]) changed.insert(i);
  for (uint32_t i : changed) {
    bool ok = false;
    for (const auto& r : owned) ok = ok || (i >= r.first && i < r.second);
    EXPECT_TRUE(ok) << "byte " << i << " changed";
  }
  EXPECT_EQ(out[118], 30) << "count 40 encodes as 30";
}

TEST_F(TQNG, FullWidthTextsStayTerminated) {
  NGBlock b = LevelBlock();
  const std::string full32(32, 'L'), unit6 = "abcdef";
  // Every text field is filled to its full width: 32 bytes for names, 6 for units.
  b.Text(4, full32, 32).Text(50, full32, 32).TempChannel(full32, unit6).LevelChannel(full32, unit6);
  logger.GetSettings(b.Bytes().data());
  const LoggerSettings& s = logger.CurrentSettings;
  // 32-byte fields decode to 31 characters, leaving room for the terminator.
  EXPECT_EQ(std::string(s.Location), std::string(31, 'L'));
  EXPECT_EQ(std::string(s.ProjectID), std::string(31, 'L'));
  EXPECT_EQ(std::string(s.Channels[0].Name), std::string(31, 'L'));
  // A 6-byte unit decodes whole.
  EXPECT_EQ(std::string(s.Channels[1].Unit), unit6);
  std::vector<uint8_t> out = b.Bytes();
  logger.SettingsToBuf(out.data());
  EXPECT_EQ(std::string(out.begin() + 456, out.begin() + 462), unit6) << "a full unit survives";
  // Only 31 bytes are compared, so byte 35 is not checked here.
  EXPECT_EQ(std::string(out.begin() + 4, out.begin() + 35), std::string(31, 'L'));
}

TEST_F(TQNG, WriteSettingsChecksSerialAndChannels) {
  // Status state 1 naming slot 2 makes slot 2 the one read and written.
  link.status = ngimage::Status(1, '2');
  Slot(2, LevelBlock());
  ASSERT_EQ(logger.LoadSettings(), 0);

  struct Case {
    const char* what;
    int32_t serial;
    int channels;
    int rc;
    bool writes;
  } cases[] = {
      {"same logger", 123456, 2, 0, true},
      {"another serial", 123457, 2, -500, false},
      {"a one-channel record", 123456, 1, -500, false},
  };
  for (const Case& c : cases) {
    // The settings are reloaded each case, so a change from the previous case does not carry over.
    ASSERT_EQ(logger.LoadSettings(), 0);
    logger.CurrentSettings.SerialNum = c.serial;
    if (c.channels != 2) logger.CurrentSettings.SetSettingsCh(c.channels);
    Start();
    EXPECT_EQ(logger.WriteSettings(), c.rc) << c.what;
    if (!c.writes) {
      // A refused write still reads the block (two c calls) to compare against before refusing
      // with -500.
      EXPECT_EQ(link.Letters(), "mcc") << c.what;
      continue;
    }
    const std::vector<MemCall> calls = MemCalls(link);
    // A write reads the block back first, then writes it as 256 + 224 bytes at 816 × 2.
    ASSERT_EQ(link.Letters(), "mccdd");
    EXPECT_EQ(calls[3].address, 816u * 2);
    EXPECT_EQ(calls[3].count, 256u);
    EXPECT_EQ(calls[4].address, 816u * 2 + 256);
    EXPECT_EQ(calls[4].count, 224u);
  }
}

TEST_F(TQNG, StopLoggerChecksTheSerialFirst) {
  link.status = ngimage::Status(1, '0');
  Slot(0, LevelBlock());
  logger.LoadSettings();
  Start();
  EXPECT_EQ(logger.StopLogger("14/12/2026 10:30:15"), 0);
  // The block is read before the stop command r is sent.
  EXPECT_EQ(link.Letters(), "mcr");
  logger.CurrentSettings.SerialNum = 1;
  Start();
  EXPECT_EQ(logger.StopLogger("14/12/2026 10:30:15"), -500);
  // A mismatched serial stops after one block read with -500, and no stop is sent.
  EXPECT_EQ(link.Letters(), "mc");
}

TEST_F(TQNG, DefaultSettings) {
  link.status = ngimage::Status(0, '0');
  // Status state 0 naming slot 0 makes slot 1 the one used, at address 816.
  Slot(1, LevelBlock().Mode(3).Rate(6000));
  logger.LoadSettings();
  ASSERT_EQ(logger.WriteDefaultSettings(), 0);
  const std::vector<uint8_t>& m = link.memory;
  const uint32_t at = 816;
  EXPECT_EQ(m[at + 92], 0);
  // Rate stored most significant byte first at 88..91. The default is 100, replacing the block's
  // 6000.
  EXPECT_EQ((m[at + 88] << 24) | (m[at + 89] << 16) | (m[at + 90] << 8) | m[at + 91], 100);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[at + 424])), "Level");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[at + 456])), "m");
  // The level channel's places default to 4, and the temperature's at 406 to 3.
  EXPECT_EQ(m[at + 462], 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&m[at + 368])), "Temperature");
  EXPECT_EQ(m[at + 400], 0xB0);
  EXPECT_EQ(m[at + 401], 'C');
  EXPECT_EQ(m[at + 402], 0) << "the Latin-1 degree sign and C, nothing more";
  EXPECT_EQ(m[at + 406], 3);
}

TEST_F(TQNG, InformationMemoryRoundTrip) {
  struct_Info_FLASH_param info{};
  info.FW_Chksum = 0x01234567;
  info.FW_Major = 2;
  info.FW_Minor = 7;
  info.Serial = 0x0A0B0C;
  std::memcpy(info.Model, "Z10ABCDE", 8);
  info.HW_Rev = 3;
  info.Type_Code = 0;
  info.Trailing = 0xCAFEF00D;
  // Written as two 64-byte blocks at 0x81000 and 0x81040.
  ASSERT_EQ(logger.SendInfoMem(info), 0);
  const std::vector<MemCall> calls = MemCalls(link);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].address, 0x81000u);
  EXPECT_EQ(calls[1].address, 0x81040u);
  EXPECT_EQ(calls[0].count, 64u);
  const uint8_t* m = &link.memory[0x81000];
  // Checksum most significant byte first, then the major and minor version. The unset bytes read
  // FF.
  EXPECT_EQ(ToHex({m, m + 8}), "01 23 45 67 02 07 FF FF");
  // Serial as three bytes, an FF byte, the model's eight bytes, the hardware revision and type
  // code, then the trailing word.
  EXPECT_EQ(ToHex({m + 64, m + 82}), "0A 0B 0C FF 5A 31 30 41 42 43 44 45 03 00 CA FE F0 0D");
  EXPECT_EQ(m[127], 0xFF);

  struct_Info_FLASH_param back{};
  back.Block_Chksum = 77;
  ASSERT_EQ(logger.RetrieveInfoMem(back), 0);
  EXPECT_EQ(back.FW_Chksum, info.FW_Chksum);
  // The read resets Block_Chksum to 0, overwriting the 77 set before the call.
  EXPECT_EQ(back.Block_Chksum, 0);
  EXPECT_EQ(back.FW_Major, 2);
  EXPECT_EQ(back.FW_Minor, 7);
  EXPECT_EQ(back.Serial, info.Serial);
  EXPECT_EQ(std::memcmp(back.Model, info.Model, 8), 0);
  EXPECT_EQ(back.HW_Rev, 3);
  EXPECT_EQ(back.Trailing, info.Trailing);
}

TEST_F(TQNG, UpdateFWinfoWritesChecksumAndVersionOnly) {
  struct_Info_FLASH_param info{};
  info.FW_Chksum = 0xA1B2C3D4;
  info.FW_Major = 3;
  info.FW_Minor = 1;
  ASSERT_EQ(logger.UpdateFWinfo(info), 0);
  // The i call with parameters 00 00 erases. The first d call writes 4 bytes (count byte 03 + 1)
  // at 0x081000, and the second writes 2 version bytes at 0x81004.
  ASSERT_EQ(link.Letters(), "idd");
  EXPECT_EQ(ToHex(link.calls[0].params), "00 00");
  EXPECT_EQ(ToHex(link.calls[1].params), "03 08 10 00 A1 B2 C3 D4");
  EXPECT_EQ(ToHex(link.calls[2].params), "01 08 10 04 03 01");
}

TEST_F(TQNG, VerificationThroughTheSelfTest) {
  struct Case {
    const char* what;
    // The replies scripted for the self-test z call.
    std::vector<ScriptedReply> script;  // for the calls after the sum is written
    int rc;
  } cases[] = {
      {"pass", {}, 0},
      {"mismatch", {{0, true, {0x00, 0x01}, true}}, -505},
      {"reply lost", {{-200, false, {}, false}}, -200},
  };
  for (const Case& c : cases) {
    // Program areas: erase sector 0, the sum at 0x81000, then the test.
    Start();
    link.Script({});
    link.Script({});
    for (const ScriptedReply& r : c.script) link.Script(r);
    // A mismatching reply gives -505, while a lost reply passes its own code -200 through.
    EXPECT_EQ(logger.VerifyPgmMem(0x00012345), c.rc) << c.what;
    ASSERT_EQ(link.Letters(), "idz") << c.what;
    EXPECT_EQ(ToHex(link.calls[0].params), "00 00") << "sector 0 only";
    EXPECT_EQ(ToHex(link.calls[1].params), "03 08 10 00 00 01 23 45");
    EXPECT_EQ(ToHex(link.calls[2].params), "04 00 02 00 00");
    // The self-test waits up to 5000 ms for its reply. Afterwards the link's reply timeout is set
    // back to 300.
    EXPECT_EQ(link.calls[2].replyTimeout, 5000u);
    uint32_t first = 0, timeout = 0;
    link.GetDelay(first, timeout);
    EXPECT_EQ(timeout, 300u) << c.what;

    // Boot loader: the sum at 0x8FBFC without an erase.
    Start();
    link.Script({});
    for (const ScriptedReply& r : c.script) link.Script(r);
    EXPECT_EQ(logger.VerifyBLMem(0xDEADBEEF), c.rc) << c.what;
    ASSERT_EQ(link.Letters(), "dz");
    // The boot loader's sum goes to 0x8FBFC, and its self-test uses a different parameter byte
    // from the program's.
    EXPECT_EQ(ToHex(link.calls[0].params), "03 08 FB FC DE AD BE EF");
    EXPECT_EQ(ToHex(link.calls[1].params), "04 80 00 00 00");
    link.GetDelay(first, timeout);
    EXPECT_EQ(timeout, 300u);
  }
}

TEST_F(TQNG, LifetimeClearSavesAndRestoresTheExtremes) {
  const std::vector<uint8_t> extremes = HexBytes("51 86 A0 52 49 F0 41 E2 3A 70 00 00");
  // The same sequence runs with and without a failing self-test. The failure code is returned only
  // after the restore and the guard clear have been written.
  for (int fail : {0, -200}) {
    std::copy(extremes.begin(), extremes.end(), link.memory.begin() + 0x3FB60);
    Start();
    link.Script({});
    link.Script({});
    if (fail) link.Fail(fail);
    EXPECT_EQ(logger.ClearLifeTimeParam(), fail);
    ASSERT_EQ(link.Letters(), "cdzdd") << "restore and guard clear run also after a lost reply";
    const std::vector<MemCall> calls = MemCalls(link);
    EXPECT_EQ(calls[0].address, 0x3FB60u);
    EXPECT_EQ(calls[0].count, 12u);
    // One byte FF is written at 0x3FB75 before the z command, and 00 is written there after the
    // extremes are restored.
    EXPECT_EQ(ToHex(link.calls[1].params), "00 03 FB 75 FF");
    EXPECT_EQ(ToHex(link.calls[2].params), "00");
    // The restore writes back the 12 bytes read from 0x3FB60, starting after the four count and
    // address bytes.
    EXPECT_EQ(std::vector<uint8_t>(link.calls[3].params.begin() + 4, link.calls[3].params.end()), extremes);
    EXPECT_EQ(ToHex(link.calls[4].params), "00 03 FB 75 00");
    // Each of the four write and command calls is followed by a 50 ms wait.
    EXPECT_EQ(sleeps.Waits(), (std::vector<uint32_t>{50, 50, 50, 50}));
  }
}

TEST_F(TQNG, BetaLedAndDiagnostics) {
  ASSERT_EQ(logger.ClearBeta_Text_LED(), 0);
  EXPECT_EQ(link.Letters(), "dz");
  // One byte 00 at 0x3FB9F, followed by the z command and one 50 ms wait.
  EXPECT_EQ(ToHex(link.calls[0].params), "00 03 FB 9F 00");
  EXPECT_EQ(sleeps.Waits(), std::vector<uint32_t>{50});

  uint8_t* m = &link.memory[0x3FB60];
  ngimage::PutF24(m, -5.5f);
  ngimage::PutF24(m + 3, 41.0f);
  ngimage::PutF24(m + 6, 12.5f);
  ngimage::PutF24(m + 9, 0.0f);
  // Bytes 0x3FB72..0x3FB74 are read as one 24-bit count, most significant byte first, giving
  // 0x010002.
  link.memory[0x3FB72] = 0x01;
  link.memory[0x3FB73] = 0x00;
  link.memory[0x3FB74] = 0x02;
  Start();
  struct_diag_info diag{};
  ASSERT_EQ(logger.UpdateDiagInfo(diag), 0);
  EXPECT_FLOAT_EQ(diag.MinTemperature, -5.5f);
  EXPECT_FLOAT_EQ(diag.MaxTemperature, 41.0f);
  EXPECT_FLOAT_EQ(diag.MaxPressure, 12.5f);
  EXPECT_EQ(diag.EstimatedLogs, 0x010002u);
  EXPECT_EQ(diag.ElapsedTime, 0x010002u) << "both fields, whichever the program shows";
  // Four 3-byte floats, then the count. Each of the five reads waits 50 ms.
  EXPECT_EQ(ReadAddresses(link), (std::vector<uint32_t>{0x3FB60, 0x3FB63, 0x3FB66, 0x3FB69, 0x3FB72}));
  EXPECT_EQ(sleeps.Waits(), std::vector<uint32_t>(5, 50));
}

TEST_F(TQNG, BootLoaderIdentity) {
  link.memory[0x8FBFA] = 2;
  link.memory[0x8FBFB] = 5;
  std::copy_n(HexBytes("00 01 02 03").begin(), 4, link.memory.begin() + 0x8FBFC);
  struct_BL_param bl{};
  ASSERT_EQ(logger.Read_Logger_BL_info(bl), 0);
  // Version = major + minor / 1000, so bytes 2 and 5 give 2.005.
  EXPECT_NEAR(bl.Version, 2.005, 1e-6);
  // The checksum is read at 0x8FBFC, most significant byte first.
  EXPECT_EQ(bl.Chksum, 0x00010203u);
  const std::vector<MemCall> calls = MemCalls(link);
  ASSERT_EQ(calls.size(), 1u);
  // One 256-byte read from 0x8FB00 covers both fields.
  EXPECT_EQ(calls[0].address, 0x8FB00u);
  EXPECT_EQ(calls[0].count, 256u);
  EXPECT_EQ(sleeps.Waits(), std::vector<uint32_t>{50});
}

TEST_F(TQNG, FirmwareEngineRunsOnThisMap) {
  ASSERT_EQ(logger.ErasePgmMem(), 0);
  ASSERT_EQ(link.Letters(), "ii");
  // ErasePgmMem issues two i calls with different parameters.
  EXPECT_EQ(ToHex(link.calls[0].params), "8E EB");
  EXPECT_EQ(ToHex(link.calls[1].params), "04 84");
  uint32_t sum = 1;
  logger.StartCalPGMChksum(sum);
  int tens = 0;
  int rc = 10;
  while ((rc = logger.CalPGMChksum(sum)) == 10) ++tens;
  EXPECT_EQ(rc, 0);
  // The loop counts the steps answered with 10. The step answered with 0 is not counted.
  EXPECT_EQ(tens, 444) << "187 blocks of the program area and 258 of the second";
}

TEST_F(TQNG, UnlockUsesTheFamilyCode) {
  TempDir dir;
  const std::string defaults = dir.File("defaults.ini");
  // A defaults file holding the ng and ngpt codes. The ng code is the one sent.
  ASSERT_TRUE(WriteFileBytes(defaults, "[access]\nng=0x0A0B0C0D\nngpt=0x01020304\n"));
  SettingsStore::Instance().SetPaths(defaults, "");
  uint8_t mode = 9;
  link.deviceMode = 0;
  // The unlock sends the code's four bytes most significant first with one y call. The mode is set
  // to the device mode, replacing 9.
  EXPECT_EQ(logger.UnlockPassword(mode), 0);
  EXPECT_EQ(mode, 0);
  ASSERT_EQ(link.Letters(), "y");
  EXPECT_EQ(ToHex(link.calls[0].params), "0A 0B 0C 0D");

  ASSERT_TRUE(WriteFileBytes(defaults, "[access]\nother=0x0A0B0C0D\n"));
  SettingsStore::Instance().SetPaths(defaults, "");
  Start();
  // Without an ng key the unlock fails with -10 before any exchange.
  EXPECT_EQ(logger.UnlockPassword(mode), -10);
  EXPECT_EQ(link.Letters(), "") << "no exchange without a code";
  // SettingsStore is a process-wide instance, so its paths are restored for later tests.
  SettingsStore::Instance().UseDefaultPaths();
}

}  // namespace
