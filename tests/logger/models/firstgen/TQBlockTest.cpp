// Settings block, backup headers and the settings operations of the
// first-generation level logger.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "FirstGenRig.h"
#include "logger/Float24.h"
#include "logger/models/firstgen/QZRI.h"
#include "logger/models/firstgen/TQP.h"
#include "logger/models/common/ModelVariant.h"
#include "platform/SettingsStore.h"
#include "support/TempDir.h"

namespace {

// Puts the test and the rig in one fixture, so each test reaches img, link, Sync and Make
// directly; the model is built once per test before the body runs.
class TQBlock : public ::testing::Test, public FirstGenRig {
 protected:
  std::unique_ptr<TQ> model = Make();
  // Decodes a builder block through the model.
  LoggerSettings Decode(const FgBlock& b) {
    // Encodes the builder's fields into the device byte layout first, so the decode runs on the
    // same bytes the device would hold.
    const std::vector<uint8_t> block = FirstGenImage::EncodeBlock(b);
    LoggerSettings s;
    model->SettingsFromBuf(s, block.data());
    return s;
  }
};

TEST_F(TQBlock, DecodesTheDocumentedFields) {
  FgBlock b;
  b.eventChannelByte = 0;
  // The flag byte is read as a single bit; 0x20 decodes to Flag 1.
  b.flag = 0x20;
  b.schedule.assign(30, {100, 5});
  b.countByte = 45;
  b.levelUnit = "m";  // stored blank-padded
  b.serial = 0x123456;
  LoggerSettings s = Decode(b);
  // The event channel is stored zero-based: byte 0 decodes to channel 1.
  EXPECT_EQ(1, s.EventCh);
  EXPECT_EQ(1, s.Flag);
  EXPECT_EQ(30, s.ScheduleCount);
  EXPECT_STREQ("m", s.Channels[0].Unit);
  // The temperature unit is "Deg C" whatever the block holds for it.
  EXPECT_STREQ("Deg C", s.Channels[1].Unit);
  EXPECT_EQ(0x123456, s.SerialNum);
  EXPECT_EQ(b.startTime, s.StartTime);
  EXPECT_EQ(b.startTime, s.LastTime);

  // An event channel byte outside the known channels decodes to 0, not to channel 8.
  b.eventChannelByte = 7;
  EXPECT_EQ(0, Decode(b).EventCh);
}

TEST_F(TQBlock, BarometricModelHasNoDensity) {
  FgBlock b;
  // "Z1.5" makes the model barometric, so the level channel carries only Offset and Altitude.
  b.model = "Z1.5";
  b.density = 0.95f;
  LoggerSettings s = Decode(b);
  EXPECT_TRUE(model->Barometric());
  ASSERT_EQ(2u, s.Channels[0].Params.size());
  EXPECT_STREQ("Offset", s.Channels[0].Params[0].Name);
  EXPECT_STREQ("Altitude", s.Channels[0].Params[1].Name);
  EXPECT_EQ(4, s.Channels[0].Dp);  // "m" on a model outside the Z10 and Z100 ranges

  model->CurrentSettings = s;
  std::vector<uint8_t> block = FirstGenImage::EncodeBlock(b);
  ASSERT_EQ(0, model->SettingsToBuf(block.data()));
  // With no density parameter, the encoder writes 1.0 into the three-byte density field at 167,
  // even though the block was built with 0.95.
  EXPECT_FLOAT_EQ(1.0f, Float24_F24ToReal(&block[167]));

  b.model = "Z10";
  // A Z10 model is not barometric and gets the third parameter back.
  EXPECT_EQ(3u, Decode(b).Channels[0].Params.size());
  EXPECT_FALSE(model->Barometric());
}

TEST_F(TQBlock, AltitudeFollowsTheLevelUnit) {
  FgBlock b;
  b.levelUnit = "ft";
  b.altitude = 100.0f;
  b.offset = 2.0f;
  LoggerSettings s = Decode(b);
  const ChParam& alt = s.Channels[0].Params[1];
  // The block stores 100 m; in a "ft" channel the decoder shows 100 × 3.2808 = 328.08 ft, with
  // limits also in feet, and the 2 m offset becomes 6.5617 ft.
  EXPECT_NEAR(328.08, alt.Value, 0.01);
  EXPECT_STREQ("ft", alt.Unit);
  EXPECT_EQ(16400.0f, alt.Max);
  EXPECT_EQ(-1000.0f, alt.Min);
  EXPECT_NEAR(6.5617, s.Channels[0].Params[0].Value, 1e-3);
  EXPECT_STREQ("ft", s.Channels[0].Params[0].Unit);

  model->CurrentSettings = s;
  std::vector<uint8_t> block = FirstGenImage::EncodeBlock(FgBlock{});
  ASSERT_EQ(0, model->SettingsToBuf(block.data()));
  // Encoding turns the feet back into metres, so the block holds 100 m altitude at 164 and 2 m
  // offset at 154.
  EXPECT_NEAR(100.0, Float24_F24ToReal(&block[164]), 0.01);
  EXPECT_NEAR(2.0, Float24_F24ToReal(&block[154]), 1e-4);
}

TEST_F(TQBlock, EncodeWritesOnlyItsFields) {
  // Bytes the encoder does not own carry marks that must survive.
  std::vector<uint8_t> block = FirstGenImage::EncodeBlock(FgBlock{});
  // Header and trailer bytes the settings encoder leaves to the device; each gets a distinct mark
  // so a stray write shows which byte it hit.
  const std::set<size_t> notOwned = {0, 1, 2, 3, 36, 37, 38, 39, 40, 41, 121, 176, 177, 178, 179, 180, 181, 182, 183};
  for (size_t i : notOwned) block[i] = static_cast<uint8_t>(0xA0 + i % 16);
  model->GetSettings(block.data());
  LoggerSettings& s = model->CurrentSettings;
  s.EventCh = 1;
  s.Flag = 1;
  s.ScheduleCount = 40;  // from a file: only 30 fit
  for (auto& e : s.Schedule) e = {123, 456};
  std::memset(s.Location, 'L', sizeof s.Location - 1);
  std::memset(s.Channels[0].Name, 'N', sizeof s.Channels[0].Name - 1);
  std::strcpy(s.Channels[0].Unit, "cmxxxx");  // a full six-character unit

  std::vector<uint8_t> out = block;
  // The buffer is as long as the block with its backup header, filled with 0xEE past the block, to
  // prove the encoder stops at kBlockSize.
  out.resize(TQ::kBlockWithBackup, 0xEE);
  ASSERT_EQ(0, model->SettingsToBuf(out.data()));
  for (size_t i : notOwned) EXPECT_EQ(block[i], out[i]) << i;
  for (size_t i = TQ::kBlockSize; i < out.size(); ++i) ASSERT_EQ(0xEE, out[i]) << i;
  // EventCh 1 is written back zero-based, mirroring the decoder.
  EXPECT_EQ(0, out[185]);  // channel 1 is stored as 0
  EXPECT_EQ(1, out[184]);
  // The count of 40 is clamped to the 30 entries the block holds.
  EXPECT_EQ(30, out[189]);
  EXPECT_EQ(2, out[163]);  // "cm" on a Z10: 2 places

  LoggerSettings back;
  model->SettingsFromBuf(back, out.data());
  EXPECT_STREQ(s.Location, back.Location);
  EXPECT_STREQ(s.Channels[0].Name, back.Channels[0].Name);
  // A six-character unit fills its field with no terminator in the block and still decodes whole.
  EXPECT_STREQ("cmxxxx", back.Channels[0].Unit);
  EXPECT_EQ(30, back.ScheduleCount);
}

TEST_F(TQBlock, RecordWithoutTwoChannelsIsNotEncoded) {
  std::vector<uint8_t> block(TQ::kBlockWithBackup, 0x5A);
  const std::vector<uint8_t> before = block;
  model->CurrentSettings.SetSettingsCh(1);
  // A record with one channel is refused with -500 before a single byte of the buffer changes, and
  // the default write refuses it the same way.
  EXPECT_EQ(-500, model->SettingsToBuf(block.data()));
  EXPECT_EQ(before, block);
  EXPECT_EQ(-500, model->WriteDefaultSettings());
}

TEST_F(TQBlock, MissingParametersKeepTheDeviceBytes) {
  FgBlock b;
  b.offset = 1.5f;
  b.altitude = 250.0f;
  b.density = 1.05f;
  const std::vector<uint8_t> block = FirstGenImage::EncodeBlock(b);
  model->GetSettings(block.data());
  // With no parameters in the record, offset (154), altitude (164) and density (167) keep the
  // bytes the device had; only 157 to 163 may change.
  model->CurrentSettings.Channels[0].SetNumParam(0);
  std::vector<uint8_t> out = block;
  ASSERT_EQ(0, model->SettingsToBuf(out.data()));
  for (size_t i = 154; i < 170; ++i) {
    if (i >= 157 && i < 164) continue;  // the unit and its places lie between
    EXPECT_EQ(block[i], out[i]) << i;
  }
}

TEST_F(TQBlock, MemoryFigures) {
  struct Case {
    uint8_t mode;
    uint32_t n;
    int freeMem, freePercent, used;
  } cases[] = {{1, 1000, 24000, 96, 10000}, {0, 15000, 15000, 50, 90000}, {2, 0, 30000, 100, 0}};
  for (const Case& c : cases) {
    model->DataHeader.SampleMode = c.mode;
    model->DataHeader.NumLogs = c.n;
    EXPECT_EQ(c.freeMem, model->FreeMem());
    EXPECT_EQ(c.freePercent, model->FreeMemPercent());
    EXPECT_EQ(c.used, model->UsedMemInBytes());
  }
  EXPECT_FLOAT_EQ(50.0f, model->BatteryPercent(700.0f));
}

TEST_F(TQBlock, LoadSettingsReadsFiveBlocksEachAfterAPause) {
  struct Case {
    char slotChar;
    uint32_t backup;
  } cases[] = {{'F', 0x401AE}, {'3', 0x401AE + 112}, {'0', 0x401CA}, {'Z', 0x401AE + 28 * 4}};
  for (const Case& c : cases) {
    FirstGenRig rig;
    FgBlock b;
    b.levelUnit = "cm";
    rig.img.PutSettings(b);
    rig.img.Put(TQ::kModeByte3Addr, {0x42});
    rig.Sync();
    rig.link.SetStatusSlot(c.slotChar);
    auto m = rig.Make();
    ASSERT_EQ(0, m->LoadSettings());
    const auto& cmds = rig.link.Commands();
    ASSERT_EQ("mcccc", rig.link.Letters());
    // One status command, then the block in two reads (256 + 202 bytes from 0x40000), the slot's
    // backup header, and the single mode byte at 0x41FFD that becomes Mode3.
    const uint32_t addr[] = {0, 0x40000, 0x40100, c.backup, 0x41FFD};
    const uint32_t count[] = {0, 256, 202, 28, 1};
    for (size_t i = 0; i < 5; ++i) {
      // Every command is sent after one pause of 30.
      EXPECT_EQ(std::vector<uint32_t>{30}, cmds[i].waits) << i;
      if (i > 0) {
        EXPECT_EQ(addr[i], cmds[i].Address24()) << c.slotChar << i;
        EXPECT_EQ(count[i], cmds[i].Count()) << i;
      }
    }
    EXPECT_STREQ("cm", m->CurrentSettings.Channels[0].Unit);
    EXPECT_EQ(0x42, m->CurrentSettings.Mode3);
  }
}

TEST_F(TQBlock, LoadSettingsStopsAtTheFirstFailure) {
  img.PutSettings(FgBlock{});
  Sync();
  // The backup header read fails; the loader returns its code, sends nothing more and leaves
  // SerialNum at -1, so no partial decode reaches CurrentSettings.
  link.FailCommand(3, -210);
  EXPECT_EQ(-210, model->LoadSettings());
  EXPECT_EQ("mccc", link.Letters());
  EXPECT_EQ(-1, model->CurrentSettings.SerialNum);  // not decoded
}

TEST_F(TQBlock, WriteSettingsWritesBackOverTheReadBlock) {
  FgBlock b;
  img.PutSettings(b);
  // The 458-byte block read ends at 0x401CA, so backup header 0 (0x401AE to 0x401CA) lies inside
  // it and must come back unchanged after the write.
  img.Put(0x401AE, std::vector<uint8_t>(28, 0x77));  // backup header 0 behind the block
  Sync();
  ASSERT_EQ(0, model->LoadSettings());
  model->CurrentSettings.Mode3 = 9;
  std::strcpy(model->CurrentSettings.Location, "River 3");
  link.Clear();
  ASSERT_EQ(0, model->WriteSettings());
  // Two reads of the current block, then two writes of the same spans and one write of the mode
  // byte; the write sends back the bytes just read wherever the encoder owns nothing.
  ASSERT_EQ("ccddd", link.Letters());
  const auto& c = link.Commands();
  EXPECT_EQ(0x40000u, c[2].Address24());
  EXPECT_EQ(256u, c[2].Count());
  EXPECT_EQ(0x40100u, c[3].Address24());
  EXPECT_EQ(202u, c[3].Count());
  EXPECT_EQ(0x41FFDu, c[4].Address24());
  EXPECT_EQ(std::vector<uint8_t>{9}, c[4].Data());
  for (const auto& cmd : c) EXPECT_EQ(std::vector<uint32_t>{30}, cmd.waits);
  EXPECT_EQ(std::vector<uint8_t>(28, 0x77), std::vector<uint8_t>(link.Memory().begin() + 0x401AE, link.Memory().begin() + 0x401CA));
  EXPECT_EQ(0, std::memcmp(&link.Memory()[0x40004], "River 3", 8));
}

TEST_F(TQBlock, FailedReadBeforeAWriteWritesNothing) {
  img.PutSettings(FgBlock{});
  Sync();
  ASSERT_EQ(0, model->LoadSettings());
  link.Clear();
  link.FailCommand(1, -200);
  EXPECT_EQ(-200, model->WriteSettings());
  EXPECT_EQ("cc", link.Letters());
}

TEST_F(TQBlock, SerialMismatchWritesNothing) {
  img.PutSettings(FgBlock{});
  Sync();
  ASSERT_EQ(0, model->LoadSettings());
  // Both write paths read the block and compare its serial with CurrentSettings.SerialNum; on a
  // mismatch they stop with -500 after the two reads.
  model->CurrentSettings.SerialNum = 0x654321;
  link.Clear();
  EXPECT_EQ(-500, model->WriteSettings());
  EXPECT_EQ("cc", link.Letters());
  link.Clear();
  EXPECT_EQ(-500, model->StopLogger("14/12/2026 10:30:15"));
  EXPECT_EQ("cc", link.Letters());
  model->CurrentSettings.SerialNum = 0x123456;
  link.Clear();
  EXPECT_EQ(0, model->StopLogger("14/12/2026 10:30:15"));
  // With the serial matching the block's, StopLogger goes on to send its 'r' command.
  EXPECT_EQ("ccr", link.Letters());
}

TEST_F(TQBlock, WriteDefaultSettings) {
  img.PutSettings(FgBlock{});
  Sync();
  model->CurrentSettings.SerialNum = 0x123456;
  ASSERT_EQ(0, model->WriteDefaultSettings());
  LoggerSettings s;
  model->SettingsFromBuf(s, &link.Memory()[0x40000]);
  EXPECT_EQ(6000u, s.SampleRate);
  EXPECT_EQ(0, s.SampleMode);
  EXPECT_STREQ("Level", s.Channels[0].Name);
  EXPECT_STREQ("m", s.Channels[0].Unit);
  // The encoder sets 4 places for "m" on a Z10, which is not what SetChDp gives for that pair.
  EXPECT_EQ(4, link.Memory()[0x40000 + 163]);  // the encoder's own places for "m" on a Z10
  EXPECT_EQ(3, link.Memory()[0x40000 + 120]);
}

class Unlock : public ::testing::Test {
 protected:
  TempDir dir;
  // Points the process-wide settings store at a file holding one access code per family, so each
  // model reads its code from there.
  void SetUp() override {
    const std::string path = dir.File("settings.ini");
    ASSERT_TRUE(WriteFileBytes(path, "[access]\ntq=0x0A0B0C0D\ntqp=0x01020304\n"));
    SettingsStore::Instance().SetPaths(path, "");
  }
  // Restores the default paths, since the store is a singleton and later tests would otherwise
  // read this file.
  void TearDown() override { SettingsStore::Instance().UseDefaultPaths(); }
};

TEST_F(Unlock, EachFamilyCodeGoesOutBigEndian) {
  struct Case {
    int model;
    uint32_t code;
  } cases[] = {{0, 0x0A0B0C0D}, {1, 0x01020304}, {2, 0x0A0B0C0D}};
  for (const Case& c : cases) {
    FirstGenRig rig;
    rig.link.SetUnlock(c.code, 0);
    std::unique_ptr<TQ> m = c.model == 0   ? rig.Make<TQ>()
                            : c.model == 1 ? std::unique_ptr<TQ>(rig.Make<TQP>())
                                           : std::unique_ptr<TQ>(rig.Make<QZRI>());
    uint8_t mode = 7;
    EXPECT_EQ(0, m->UnlockPassword(mode)) << c.model;
    // A successful unlock sets mode to 0 with a single 'y' command.
    EXPECT_EQ(0, mode);
    ASSERT_EQ("y", rig.link.Letters());
  }
}

TEST_F(Unlock, MissingCodeSendsNothing) {
  const std::string path = dir.File("empty.ini");
  ASSERT_TRUE(WriteFileBytes(path, "[access]\n"));
  SettingsStore::Instance().SetPaths(path, "");
  FirstGenRig rig;
  auto m = rig.Make();
  uint8_t mode = 7;
  // Without a code for the family the call returns -10, sends no command and leaves mode as it
  // was.
  EXPECT_EQ(-10, m->UnlockPassword(mode));
  EXPECT_TRUE(rig.link.Commands().empty());
  EXPECT_EQ(7, mode);
}

}  // namespace
