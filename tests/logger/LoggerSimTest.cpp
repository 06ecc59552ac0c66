// The command set, programming and service operations end to end: the real
// serial port and link protocol against the simulated memory logger on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <numeric>

#include "communication/WQII_protocol.h"
#include "communication/serial/SERIAL.h"
#include "logger/CQ_Utility.h"
#include "logger/StubLogger.h"
#include "logger/WQ_func.h"
#include "platform/ProgramFolder.h"
#include "platform/SettingsStore.h"
#include "sim/MemoryLogger.h"
#include "sim/SimEngine.h"
#include "support/DevsimProcess.h"
#include "support/SleepRecorder.h"
#include "support/TempDir.h"

namespace {

// One byte 0xFF, with its length 1, is passed to every StubLogger in this file.
constexpr uint8_t kFF[1] = {0xFF};
// The fixture store's code; the shipped value never appears in a test.
constexpr uint32_t kFixtureCode = 0x5A6B7C8E;
// The defaults file stores kFixtureCode under the key tq in [access], so GetAccessCode("tq") and
// the simulated device both see that value.
constexpr char kFixtureDefaults[] = "[access]\ntq=0x5A6B7C8E\n";

// A small image: 16-byte records across the program area and the second
// program area, as offsets from the flash base.
struct ImageRecord {
  // The device address is 0x50000 plus offset, so the first record lands at 0x58000.
  uint32_t offset;
  std::vector<uint8_t> bytes;
};

// Builds 25 records (400 bytes from 0x8000) and then 13 records (208 bytes from 0xF800). Each byte
// is the previous value times 13 plus 7, modulo 256, carried across both loops. Seed 1 gives 20,
// 11, and so on, and seed 2 gives different bytes, which the no-erase test needs.
std::vector<ImageRecord> MakeImage(uint8_t seed) {
  std::vector<ImageRecord> image;
  uint8_t v = seed;
  for (uint32_t off = 0x8000; off < 0x8000 + 400; off += 16) {
    ImageRecord r{off, std::vector<uint8_t>(16)};
    for (uint8_t& b : r.bytes) b = v = static_cast<uint8_t>(v * 13 + 7);
    image.push_back(r);
  }
  for (uint32_t off = 0xF800; off < 0xF800 + 208; off += 16) {
    ImageRecord r{off, std::vector<uint8_t>(16)};
    for (uint8_t& b : r.bytes) b = v = static_cast<uint8_t>(v * 13 + 7);
    image.push_back(r);
  }
  return image;
}

// The sum a verify expects: the image's bytes and erased flash elsewhere in
// both program areas.
uint32_t ImageSum(const std::vector<ImageRecord>& image) {
  // Starts from both areas fully erased: 0x7000 bytes of program area plus 0x800 of second area,
  // each 0xFF. Each image byte then replaces one 0xFF by adding b - 0xFF. That unsigned
  // subtraction wraps, but the total modulo 2^32 is still right; for example, a byte 0x14 lowers
  // the sum by 0xEB.
  uint32_t sum = (0x7000 + 0x800) * 0xFFu;
  for (const ImageRecord& r : image)
    for (uint8_t b : r.bytes) sum += b - 0xFFu;
  return sum;
}

class MemoryLoggerLink : public ::testing::Test {
 protected:
  // The settings store is pointed at the fixture defaults before the engine starts, because the
  // simulated device checks codes against the same store. Then the logger opens the pty slave. The
  // retry count is 3 here, and tests that expect silence lower it.
  void SetUp() override {
    ASSERT_TRUE(WriteFileBytes(dir.File("defaults.ini"), kFixtureDefaults));
    SettingsStore::Instance().SetPaths(dir.File("defaults.ini"), "");
    ASSERT_TRUE(engine.Start());
    ASSERT_EQ(port.Open(engine.SlavePath().c_str()), 0);
    protocol.SetRetryCount(3);
  }
  // Puts the store back on its default paths so later tests do not read the fixture code.
  void TearDown() override {
    port.Close();
    engine.Stop();
    SettingsStore::Instance().UseDefaultPaths();
  }

  // A TQ identity of hardware 2, firmware 1.002, serial 123456.
  void PutIdentity() {
    // The record is zero-initialised, so fields left unset, such as Type_Code, read back as 0.
    struct_Info_FLASH_param info{};
    info.FW_Chksum = 0x00112233;
    std::memcpy(info.Model, "TQ      ", 8);
    info.HW_Rev = 2;
    info.FW_Major = 1;
    info.FW_Minor = 2;
    info.Serial = 123456;
    // The checksum is computed before encoding, so the block's checksum matches its fields.
    InfoFlashChksum(&info);
    std::vector<uint8_t> block(256);
    Info_FLASH_Encoder(&info, block.data());
    // Poke changes device memory without recording an event, so event lists show only the logger's
    // own erases and writes.
    device.Poke(0x51000, block);
  }

  // Start, then one Load per record, then End, in that order. Any nonzero return fails the test
  // through ASSERT.
  void Program(const std::vector<ImageRecord>& image) {
    logger.Start_FW_Pgm();
    for (const ImageRecord& r : image)
      ASSERT_EQ(logger.Load_FW_Pgm(r.offset, r.bytes.data(), static_cast<uint32_t>(r.bytes.size())), 0);
    ASSERT_EQ(logger.End_FW_Pgm(), 0);
  }

  // Members are built in declaration order: device before engine, which takes it, and port and
  // protocol before logger, which takes their addresses. They are destroyed in reverse order.
  TempDir dir;
  // Collects the waits requested while it lives. The verify test clears it and then reads it.
  SleepRecorder sleeps;
  MemoryLogger device;
  SimEngine engine{device};
  CSerial port;
  WQII_Protocol protocol{512, 512};
  StubLogger logger{&port, &protocol, kFF, 1};
};

}  // namespace

TEST_F(MemoryLoggerLink, IdentityStatusClockAndMemoryRoundTrip) {
  // The model, firmware version and the letter just before the carriage return come back as "TQ",
  // 1.004 and 'O'.
  device.SetIdentity("+3.60V+1200.0mAH+23.5Deg C+1.004TQSW+1.02BL+3HWO\r");
  std::vector<uint8_t> status(25, 0);
  status[3] = 'B';
  status[16] = 1;
  device.SetStatus(status);

  struct_K_cmd_param k{};
  ASSERT_EQ(logger.LoggerInfo(k), 0);
  EXPECT_STREQ(k.Model, "TQ");
  EXPECT_FLOAT_EQ(k.FW_Version, 1.004f);
  EXPECT_EQ(k.ID, 'O');

  struct_M_cmd_param m{};
  ASSERT_EQ(logger.LoggerStatus(m), 0);
  EXPECT_EQ(m.LogSlot, 11);
  EXPECT_EQ(m.LogState, 1);

  uint32_t seconds = 0;
  ASSERT_EQ(logger.Read_Logger_Date(seconds), 0);
  EXPECT_EQ(seconds, 1797244215u);

  std::vector<uint8_t> data(256);
  std::iota(data.begin(), data.end(), 0);
  std::copy(data.begin(), data.end(), logger.Param_buf_ptr());
  // Write_Logger_MM sends what was copied into Param_buf_ptr. The read lands in Logger_buf_ptr, so
  // the 0..255 pattern is checked both in device memory and after the round trip.
  ASSERT_EQ(logger.Write_Logger_MM(0x1000, 256), 0);
  EXPECT_EQ(device.Peek(0x1000, 256), data);
  ASSERT_EQ(logger.Read_Logger_MM(0x1000, 256), 0);
  EXPECT_EQ(std::vector<uint8_t>(logger.Logger_buf_ptr(), logger.Logger_buf_ptr() + 256), data);
}

TEST_F(MemoryLoggerLink, UnlockWithTheStoresCodeAnswersTheDeviceMode) {
  // The code comes from the store, as a model takes it; the device checks it
  // against the same store.
  uint32_t code = 0;
  ASSERT_TRUE(SettingsStore::Instance().GetAccessCode("tq", &code));
  // mode starts at 9, so a reply that never set it would show.
  uint8_t mode = 9;
  ASSERT_EQ(logger.UnlockPassword(code, mode), 0);
  EXPECT_EQ(mode, 0);
  EXPECT_TRUE(device.Unlocked());

  // The reported mode follows the device's current mode, not a fixed value.
  device.SetDeviceMode(3);
  ASSERT_EQ(logger.UnlockPassword(code, mode), 0);
  EXPECT_EQ(mode, 3);
}

TEST_F(MemoryLoggerLink, WrongCodeIsRefusedAndTheLockedFlashStaysUnchanged) {
  // The device refuses flash changes until it is unlocked. Filling with 0x00 lets an erase that
  // slipped through show up as 0xFF.
  device.SetRequireUnlock(true);
  device.Fill(0x58000, 16, 0x00);
  // A single attempt makes each refusal return promptly.
  protocol.SetRetryCount(1);
  uint8_t mode = 9;
  // The code differs only in its lowest bit. The call returns -200 and leaves mode at 9.
  EXPECT_EQ(logger.UnlockPassword(kFixtureCode ^ 1, mode), -200);
  EXPECT_EQ(mode, 9);
  EXPECT_FALSE(device.Unlocked());
  EXPECT_EQ(logger.ErasePgmMem(), -200);
  EXPECT_EQ(device.Peek(0x58000, 16), std::vector<uint8_t>(16, 0x00));
  // No erase or write reached the device.
  EXPECT_TRUE(device.Events().empty());

  // The correct code unlocks the device, and the erase then takes every byte to 0xFF.
  ASSERT_EQ(logger.UnlockPassword(kFixtureCode, mode), 0);
  EXPECT_EQ(logger.ErasePgmMem(), 0);
  EXPECT_EQ(device.Peek(0x58000, 16), std::vector<uint8_t>(16, 0xFF));
}

TEST_F(MemoryLoggerLink, EraseProgramAndVerify) {
  // 0x8000 bytes from 0x58000 covers both program areas and the boot loader at 0x5F000 between
  // them, so stray erases or writes would show.
  device.Fill(0x58000, 0x8000, 0x00);  // old contents everywhere
  ASSERT_EQ(logger.ErasePgmMem(), 0);
  const auto image = MakeImage(1);
  Program(image);
  for (const ImageRecord& r : image)
    EXPECT_EQ(device.Peek(0x50000 + r.offset, 16), r.bytes) << std::hex << r.offset;
  // The erases come first, then writes of whole gathered blocks only.
  const auto events = device.Events();
  // There are two erases, one for the program area at 0x58000 and one for the second area at
  // 0x5F800. The boot loader from 0x5F000 to 0x5F7FF lies between them and must still read 0x00.
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0].kind, MemoryLogger::Event::Erase);
  EXPECT_EQ(events[0].address, 0x58000u);
  EXPECT_EQ(events[1].kind, MemoryLogger::Event::Erase);
  EXPECT_EQ(events[1].address, 0x5F800u);
  for (size_t i = 2; i < events.size(); ++i) EXPECT_EQ(events[i].kind, MemoryLogger::Event::Write);
  EXPECT_EQ(device.Peek(0x5F000, 0x800), std::vector<uint8_t>(0x800, 0x00));  // boot loader untouched

  const uint32_t sum = ImageSum(image);
  // Clearing first means only the verify's own waits are counted: 120 waits of 50 each.
  sleeps.Clear();
  EXPECT_EQ(logger.VerifyPgmMem(sum), 0);
  EXPECT_EQ(sleeps.Waits(), std::vector<uint32_t>(120, 50));

  // image[1] starts at offset 0x8010, which is device address 0x58010. Flipping its lowest bit
  // changes the sum by one, and -505 is the verify's mismatch result.
  device.Poke(0x58010, {static_cast<uint8_t>(image[1].bytes[0] ^ 0x01)});
  EXPECT_EQ(logger.VerifyPgmMem(sum), -505);
}

TEST_F(MemoryLoggerLink, ProgrammingWithoutAnEraseFailsTheVerify) {
  ASSERT_EQ(logger.ErasePgmMem(), 0);
  Program(MakeImage(1));
  const auto second = MakeImage(2);
  // Without an erase, each byte becomes the AND of both images, so the sum of the second image no
  // longer matches. After a fresh erase the same image verifies.
  Program(second);  // flash cells only clear bits
  EXPECT_EQ(logger.VerifyPgmMem(ImageSum(second)), -505);
  ASSERT_EQ(logger.ErasePgmMem(), 0);
  Program(second);
  EXPECT_EQ(logger.VerifyPgmMem(ImageSum(second)), 0);
}

TEST_F(MemoryLoggerLink, FirmwareIdentityUpdate) {
  PutIdentity();

  // The update carries only the checksum and version, so the serial from PutIdentity surviving
  // shows the rest of the stored record is kept.
  struct_Info_FLASH_param update{};
  update.FW_Chksum = 0x0A0B0C0E;
  update.FW_Major = 1;
  update.FW_Minor = 9;
  ASSERT_EQ(logger.UpdateFWinfo(update), 0);

  struct_Info_FLASH_param stored{};
  Info_FLASH_decoder(device.Peek(0x51000, 256).data(), &stored);
  EXPECT_EQ(stored.FW_Chksum, 0x0A0B0C0Eu);
  EXPECT_EQ(stored.FW_Major, 1);
  EXPECT_EQ(stored.FW_Minor, 9);
  EXPECT_EQ(stored.Serial, 123456u);
  const uint16_t written = stored.Block_Chksum;
  // The stored checksum equals the one recomputed over the decoded fields.
  EXPECT_EQ(InfoFlashChksum(&stored), written);
  const auto events = device.Events();
  // Exactly one erase of the identity block and one write of 256 bytes.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, MemoryLogger::Event::Erase);
  EXPECT_EQ(events[0].address, 0x51000u);
  EXPECT_EQ(events[1].kind, MemoryLogger::Event::Write);
  EXPECT_EQ(events[1].count, 256u);
}

TEST_F(MemoryLoggerLink, AnIdentityEraseWhoseReplyIsLostStillGetsTheRecordWrittenBack) {
  PutIdentity();

  // The read answers; the erase is carried out on each attempt and every
  // reply is lost. The record then reads back as written: the update is
  // whole.
  engine.QueueFaults({SimFault::None(), SimFault::Silence(), SimFault::Silence(), SimFault::Silence()});
  struct_Info_FLASH_param update{};
  update.FW_Chksum = 0x0A0B0C0E;
  update.FW_Major = 2;
  update.FW_Minor = 7;
  // The call returns 0 even though every erase reply was lost.
  EXPECT_EQ(logger.UpdateFWinfo(update), 0);

  struct_Info_FLASH_param stored{};
  Info_FLASH_decoder(device.Peek(0x51000, 256).data(), &stored);
  // HW_Rev, Type_Code and Serial from the old record, together with the new version, show the
  // whole record was written back.
  EXPECT_EQ(stored.HW_Rev, 2);
  EXPECT_EQ(stored.Type_Code, 0);
  EXPECT_EQ(stored.Serial, 123456u);
  EXPECT_EQ(stored.FW_Major, 2);
  EXPECT_EQ(stored.FW_Minor, 7);
}

// The erase answers an error without having run: the block still holds the
// old record, which is read back and left as it is (written over, 2.007
// would AND into 1.002 as 0.002), so the next reading finds 1.002. The
// erase's error is the result.
TEST_F(MemoryLoggerLink, AnIdentityEraseThatDidNotRunLeavesTheOldRecord) {
  PutIdentity();
  const std::vector<uint8_t> before = device.Peek(0x51000, 256);
  device.ClearEvents();
  // 'I' commands now answer with an error without running.
  engine.SetLetterFault('I', SimFault::Undone());
  struct_Info_FLASH_param update{};
  update.FW_Chksum = 0x0A0B0C0E;
  update.FW_Major = 2;
  update.FW_Minor = 7;
  // Clearing here makes Requests hold only this update's traffic.
  engine.ClearRequests();
  // -230 is the erase's error, passed through as the result.
  EXPECT_EQ(logger.UpdateFWinfo(update), -230);
  // Faults are cleared so the retrieve below runs normally.
  engine.ClearFaults();

  EXPECT_TRUE(device.Events().empty());
  EXPECT_EQ(before, device.Peek(0x51000, 256));
  const std::vector<SimRequest> sent = engine.Requests();
  ASSERT_FALSE(sent.empty());
  // The last request sent is a 'C' with these four parameter bytes.
  EXPECT_EQ('C', sent.back().Command());
  EXPECT_EQ((std::vector<uint8_t>{0xFF, 0x05, 0x10, 0x00}), sent.back().params);
  struct_Info_FLASH_param again{};
  // A fresh read still finds the 1.002 record and its checksum.
  ASSERT_EQ(logger.RetrieveInfoMem(again), 0);
  EXPECT_EQ(again.FW_Major, 1);
  EXPECT_EQ(again.FW_Minor, 2);
  EXPECT_EQ(again.FW_Chksum, 0x00112233u);
  EXPECT_EQ(again.Serial, 123456u);
}

TEST_F(MemoryLoggerLink, FollowedModesStartTheBootApplicationOnlyOverABootImage) {
  uint32_t code = 0;
  ASSERT_TRUE(SettingsStore::Instance().GetAccessCode("tq", &code));
  // With this set, the device acts on mode commands. The row table maps program-start bytes at
  // 0x58000 to the mode reported after LoggerApp: "BOOT-APP" gives 2, and anything else here gives
  // 0.
  device.SetFollowModeCommands(true);
  uint8_t mode = 9;
  const struct {
    const char* programStart;
    uint8_t mode;
  } rows[] = {{"BOOT-APP", 2}, {"BOOT-AP!", 0}, {"\xFF\xFF", 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.programStart);
    const std::string text(row.programStart);
    // Poke writes only the text's bytes. The third row overwrites just the first two bytes, so
    // 0x58000 then holds 0xFF 0xFF followed by "OT-AP!" from the row before.
    device.Poke(0x58000, std::vector<uint8_t>(text.begin(), text.end()));
    // LoggerBootstrap must leave the device in boot-loader mode in every row. Only the mode after
    // LoggerApp depends on the program start.
    ASSERT_EQ(logger.LoggerBootstrap(true), 0);
    ASSERT_EQ(logger.UnlockPassword(code, mode), 0);
    EXPECT_EQ(mode, MemoryLogger::kBootLoaderMode);
    ASSERT_EQ(logger.LoggerApp(), 0);
    ASSERT_EQ(logger.UnlockPassword(code, mode), 0);
    EXPECT_EQ(mode, row.mode);
  }
}

TEST_F(MemoryLoggerLink, TheFlipSwitchChangesOneByteOfTheNthFlashWrite) {
  ASSERT_EQ(logger.ErasePgmMem(), 0);
  const std::vector<uint8_t> bytes(16, 0x5A);
  std::copy(bytes.begin(), bytes.end(), logger.Param_buf_ptr());
  // 0x1000 lies outside the flash, so this write does not count toward the flip.
  ASSERT_EQ(logger.Write_Logger_MM(0x1000, 16), 0);  // outside the flash: not counted
  // The second flash write after this call has the lowest bit of its first byte flipped. Of the
  // writes to 0x58000, 0x58100 and 0x58200, only 0x58100 is affected.
  device.FlipFlashWrite(2);
  for (uint32_t at : {0x58000u, 0x58100u, 0x58200u}) {
    std::copy(bytes.begin(), bytes.end(), logger.Param_buf_ptr());
    ASSERT_EQ(logger.Write_Logger_MM(at, 16), 0);
  }
  EXPECT_EQ(device.Peek(0x1000, 16), bytes);
  EXPECT_EQ(device.Peek(0x58000, 16), bytes);
  std::vector<uint8_t> flipped = bytes;
  flipped[0] ^= 0x01;
  EXPECT_EQ(device.Peek(0x58100, 16), flipped);
  EXPECT_EQ(device.Peek(0x58200, 16), bytes);
  // The event keeps the bytes as requested, not the flipped bytes stored.
  EXPECT_EQ(device.Events()[4].bytes, bytes);  // the request as sent
}

TEST_F(MemoryLoggerLink, LifetimeClearKeepsTheExtremes) {
  const std::vector<uint8_t> extremes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  device.Poke(0x41FC0, extremes);
  // The four bytes at 0x41FD2 are the counter and guard. The clear zeroes the first three, and
  // 0x41FD5 was already 0 and stays 0.
  device.Poke(0x41FD2, {0x00, 0x10, 0x20, 0x00});  // counter and guard
  ASSERT_EQ(logger.ClearLifeTimeParam(), 0);
  // The 12 extreme bytes at 0x41FC0 come through the clear unchanged.
  EXPECT_EQ(device.Peek(0x41FC0, 12), extremes);
  EXPECT_EQ(device.Peek(0x41FD2, 3), std::vector<uint8_t>(3, 0));
  EXPECT_EQ(device.Peek(0x41FD5, 1), std::vector<uint8_t>{0});
}

TEST_F(MemoryLoggerLink, LifetimeClearWhoseSelfTestReplyIsLostStillRestores) {
  const std::vector<uint8_t> extremes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  device.Poke(0x41FC0, extremes);
  device.Poke(0x41FD2, {0x00, 0x10, 0x20, 0x00});
  protocol.SetRetryCount(1);
  // With one attempt, the first two requests are answered and the third is silenced. The clear
  // returns -200, yet the extremes are intact and the counter is zeroed.
  engine.QueueFaults({SimFault::None(), SimFault::None(), SimFault::Silence()});
  EXPECT_EQ(logger.ClearLifeTimeParam(), -200);
  EXPECT_EQ(device.Peek(0x41FC0, 12), extremes);
  EXPECT_EQ(device.Peek(0x41FD2, 3), std::vector<uint8_t>(3, 0));  // the test ran
  EXPECT_EQ(device.Peek(0x41FD5, 1), std::vector<uint8_t>{0});
}

TEST_F(MemoryLoggerLink, ParameterBlockReset) {
  std::vector<uint8_t> block(28);
  std::iota(block.begin(), block.end(), 1);
  // The 28 bytes 1..28 sit at 0x41FD8, and the word at 0x41FF4 starts as 0x0196.
  device.Poke(0x41FD8, block);
  device.Poke(0x41FF4, {0x00, 0x00, 0x01, 0x96});
  ASSERT_EQ(logger.ResetFRAMParam(), 0);
  std::vector<uint8_t> expected = block;
  expected[0] = 0x1E;
  expected[1] = 0x25;
  expected[2] = 0xE5;
  expected[3] = 0x40;
  // Only the first four bytes are replaced. The other 24 keep their values, and the word at
  // 0x41FF4 becomes 0x02F4.
  EXPECT_EQ(device.Peek(0x41FD8, 28), expected);
  EXPECT_EQ(device.Peek(0x41FF4, 4), (std::vector<uint8_t>{0x00, 0x00, 0x02, 0xF4}));
}

TEST_F(MemoryLoggerLink, SplitSelfTestReceivesWithThePortsTimeOuts) {
  const uint8_t tests[4] = {1, 2, 3, 4};
  // The reply comes later than the protocol's reply time-out would allow;
  // the receive step runs with the port's time-outs as they stand.
  ASSERT_EQ(port.SetupReadTimeouts(2000), 0);
  engine.QueueFaults({SimFault::Delay(600)});
  // This call only sends the request. The reply is collected by Logger_get_tst_result.
  ASSERT_EQ(logger.Logger_St_SelfTst(tests, 4), 0);
  ASSERT_TRUE(engine.WaitForRequests(1, 2000));
  // The parameters are the test count followed by the test numbers.
  EXPECT_EQ(engine.Requests()[0].params, (std::vector<uint8_t>{4, 1, 2, 3, 4}));
  uint8_t result[2] = {9, 9};
  uint32_t length = 5;
  // length goes in as 5 and comes back as the 2 result bytes received.
  ASSERT_EQ(logger.Logger_get_tst_result(result, length), 0);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(result[0], 0);
  EXPECT_EQ(result[1], 0);
  // Still one request, so fetching the result sent nothing new.
  EXPECT_EQ(engine.RequestCount(), 1u);
}

namespace {
using Devsim = DevsimProcess;

// Each devsim process gets its own port, protocol and logger, and one attempt per command keeps
// silence short. The function returns Open's error or the first failing command's result. It
// copies the 8 bytes read back (0xA0..0xA7 written at 0x2000) only when both commands succeed.
int WriteAndReadBack(const std::string& slave, std::vector<uint8_t>* back) {
  CSerial port;
  WQII_Protocol protocol(512, 512);
  protocol.SetRetryCount(1);
  StubLogger logger(&port, &protocol, kFF, 1);
  int rc = port.Open(slave.c_str());
  if (rc != 0) return rc;
  for (int i = 0; i < 8; ++i) logger.Param_buf_ptr()[i] = static_cast<uint8_t>(0xA0 + i);
  rc = logger.Write_Logger_MM(0x2000, 8);
  if (rc == 0) rc = logger.Read_Logger_MM(0x2000, 8);
  if (rc == 0) back->assign(logger.Logger_buf_ptr(), logger.Logger_buf_ptr() + 8);
  port.Close();
  return rc;
}
}  // namespace

TEST(DevsimPersonality, MemoryLoggerTakesWritesTheMinimalResponderDoesNot) {
  SleepRecorder sleeps;
  {
    // Each Devsim lives in its own block, so it is destroyed before the next one starts.
    Devsim memory({"--personality", "memory"});
    ASSERT_FALSE(memory.Slave().empty());
    std::vector<uint8_t> back;
    ASSERT_EQ(WriteAndReadBack(memory.Slave(), &back), 0);
    EXPECT_EQ(back, (std::vector<uint8_t>{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}));
  }
  {
    Devsim minimal({});
    ASSERT_FALSE(minimal.Slave().empty());
    std::vector<uint8_t> back;
    EXPECT_EQ(WriteAndReadBack(minimal.Slave(), &back), -200);  // D gets silence
  }
  Devsim wrong({"--personality", "none"});
  // An unknown personality leaves the slave path empty.
  EXPECT_TRUE(wrong.Slave().empty());
}
