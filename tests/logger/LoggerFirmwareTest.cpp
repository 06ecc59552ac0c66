// The firmware writer, verification and the service-memory operations
// against a recording protocol with a 24-bit memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <numeric>

#include "logger/CQ_Utility.h"
#include "logger/Float24.h"
#include "logger/WQ_func.h"
#include "logger/mmf_handler.h"
#include "logger/StubLogger.h"
#include "support/RecordingProtocol.h"
#include "support/SleepRecorder.h"
#include "support/TempDir.h"

namespace {

// Passed with a length of 1 as the last two arguments of the fixture logger's constructor; no test
// here reads it back.
constexpr uint8_t kFF[1] = {0xFF};

// Returns n bytes rising by one from `from`; being uint8_t they wrap after FF, so Counting(300)
// runs 00..FF and then 00..2B.
std::vector<uint8_t> Counting(size_t n, uint8_t from = 0) {
  std::vector<uint8_t> v(n);
  std::iota(v.begin(), v.end(), from);
  return v;
}

// "d 0F 05 80 00 ..." for a memory write of the bytes at address.
std::string WriteParams(uint32_t address, const std::vector<uint8_t>& bytes) {
  // Sized once and filled in place: the optimised build's bounds warning
  // misreads an insert that grows a vector built from a list.
  std::vector<uint8_t> p(4 + bytes.size());
  // The count byte holds the length less one, so a single byte gives 00 and a full 256-byte block
  // gives FF. The address follows high byte first, so 0x5F800 gives 05 F8 00.
  p[0] = static_cast<uint8_t>(bytes.size() - 1);
  p[1] = static_cast<uint8_t>(address >> 16);
  p[2] = static_cast<uint8_t>(address >> 8);
  p[3] = static_cast<uint8_t>(address);
  for (size_t i = 0; i < bytes.size(); ++i) p[4 + i] = bytes[i];
  return ToHex(p);
}

// This is the write header without data: ReadParams(0x51000, 256) gives "FF 05 10 00", the request
// used to read the information block.
std::string ReadParams(uint32_t address, uint32_t count) {
  return ToHex({static_cast<uint8_t>(count - 1), static_cast<uint8_t>(address >> 16),
                static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)});
}

class FirmwareFixture : public ::testing::Test {
 protected:
  // A fatal assertion here returns only from this helper, so the calling test records the failure
  // and goes on.
  void Load(uint32_t offset, const std::vector<uint8_t>& bytes, bool bootLoader = false) {
    const int rc = bootLoader ? logger.Load_BL_Pgm(offset, bytes.data(), static_cast<uint32_t>(bytes.size()))
                              : logger.Load_FW_Pgm(offset, bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(rc, 0);
  }
  std::vector<uint8_t> Pending() const {
    // The pending data is taken from offset 4 of the parameter buffer, past the header, for
    // PendingCount bytes.
    return std::vector<uint8_t>(logger.ParamBuf() + 4, logger.ParamBuf() + 4 + logger.PendingCount());
  }

  // Records the pause lengths the logger asks for; the tests expect 50 after each memory command
  // that succeeds.
  SleepRecorder sleeps;
  // Records each command's letter and parameters, serves reads and writes from a memory array
  // indexed by 24-bit address, and can be made to fail or reply in a set way on coming calls.
  RecordingProtocol proto;
  StubLogger logger{nullptr, &proto, kFF, 1};
};

}  // namespace

// The offset is added to the flash base, so 0x8000 becomes 0x58000. Two 8-byte records that meet
// at 0x8008 join into one 16-byte pending block, and no command is sent.
TEST_F(FirmwareFixture, ContiguousRecordsGatherIntoOneBlock) {
  const auto a = Counting(8, 0x10), b = Counting(8, 0x20), c = Counting(8, 0x30);
  logger.Start_FW_Pgm();
  Load(0x8000, a);
  Load(0x8008, b);
  EXPECT_TRUE(proto.calls.empty());
  EXPECT_EQ(logger.PendingAddr(), 0x58000u);
  EXPECT_EQ(logger.PendingCount(), 16u);

  Load(0x8100, c);  // not contiguous: the pending block goes out first
  ASSERT_EQ(proto.calls.size(), 1u);
  std::vector<uint8_t> ab = a;
  ab.insert(ab.end(), b.begin(), b.end());
  EXPECT_EQ(proto.calls[0].letter, 'd');
  EXPECT_EQ(ToHex(proto.calls[0].params), WriteParams(0x58000, ab));
  // Only the flushing write pauses; gathering records neither sends nor waits.
  EXPECT_EQ(sleeps.Waits(), std::vector<uint32_t>({50}));
  EXPECT_EQ(logger.PendingAddr(), 0x58100u);
  EXPECT_EQ(Pending(), c);

  // Ending flushes the last block and resets the pending address, the count and the next expected
  // offset to zero, so a new image carries nothing over.
  EXPECT_EQ(logger.End_FW_Pgm(), 0);
  EXPECT_EQ(ToHex(proto.calls.back().params), WriteParams(0x58100, c));
  EXPECT_EQ(logger.PendingCount(), 0u);
  EXPECT_EQ(logger.PendingAddr(), 0u);
  EXPECT_EQ(logger.NextOffset(), 0u);
}

// 33 records of 8 bytes make 264 bytes. Records 0..31 fill one 256-byte write with count byte FF,
// and the 33rd record opens the next block at 0x58100.
TEST_F(FirmwareFixture, ThirtyThreeRecordsMakeOneFullWriteAndOnePendingBlock) {
  logger.Start_FW_Pgm();
  std::vector<uint8_t> all;
  for (int i = 0; i < 33; ++i) {
    const auto r = Counting(8, static_cast<uint8_t>(i * 8));
    all.insert(all.end(), r.begin(), r.end());
    Load(0x8000 + 8 * i, r);
  }
  ASSERT_EQ(proto.calls.size(), 1u);
  EXPECT_EQ(proto.calls[0].params[0], 0xFF);
  EXPECT_EQ(ToHex(proto.calls[0].params), WriteParams(0x58000, std::vector<uint8_t>(all.begin(), all.begin() + 256)));
  EXPECT_EQ(logger.PendingAddr(), 0x58100u);
  EXPECT_EQ(logger.PendingCount(), 8u);
}

// Firmware lands only in 0x58000..0x5EFFF and 0x5F800..0x5FFFF, and the boot loader only in
// 0x5F000..0x5F7FF. A record wholly outside its loader's windows sends nothing.
TEST_F(FirmwareFixture, RecordsOutsideEveryWindowAreIgnored) {
  logger.Start_FW_Pgm();
  Load(0xF000, Counting(16));      // the boot-loader area
  Load(0x1000, Counting(16));      // the information block
  Load(0xFFFFFFF0, Counting(32));  // would wrap into the program area in 32 bits
  EXPECT_EQ(logger.PendingCount(), 0u);
  EXPECT_EQ(logger.End_FW_Pgm(), 0);
  EXPECT_TRUE(proto.calls.empty());

  // A boot-loader record at 0x8000 lies in the firmware area, outside the boot-loader window, so
  // it is dropped too.
  logger.Start_BL_Pgm();
  Load(0x8000, Counting(16), true);
  EXPECT_EQ(logger.End_BL_Pgm(), 0);
  EXPECT_TRUE(proto.calls.empty());
}

TEST_F(FirmwareFixture, FailedWriteKeepsTheBlockPendingAndStartClearsIt) {
  const auto r = Counting(16);
  logger.Start_FW_Pgm();
  Load(0x8000, r);
  // The failed flush keeps all 16 bytes pending and skips the pause, so the second End_FW_Pgm
  // sends the same write again.
  proto.Fail(-200);
  EXPECT_EQ(logger.End_FW_Pgm(), -200);
  EXPECT_EQ(logger.PendingCount(), 16u);
  EXPECT_TRUE(sleeps.Waits().empty());
  EXPECT_EQ(logger.End_FW_Pgm(), 0);
  EXPECT_EQ(ToHex(proto.calls.back().params), WriteParams(0x58000, r));
  EXPECT_EQ(proto.calls.size(), 2u);

  // A failed write inside Load refuses the record.
  Load(0x8000, r);
  proto.Fail(-230);
  // 0x9000 does not follow the pending block at 0x8000, so Load must flush first. The flush fails,
  // Load returns its code, the old block stays at 0x58000 and the new record is not taken.
  EXPECT_EQ(logger.Load_FW_Pgm(0x9000, r.data(), 16), -230);
  EXPECT_EQ(logger.PendingAddr(), 0x58000u);
  // Start_FW_Pgm drops a pending block without writing it, so the End that follows has nothing to
  // send.
  logger.Start_FW_Pgm();
  EXPECT_EQ(logger.PendingCount(), 0u);
  EXPECT_EQ(logger.PendingAddr(), 0u);
  proto.Clear();
  EXPECT_EQ(logger.End_FW_Pgm(), 0);
  EXPECT_TRUE(proto.calls.empty());
}

// A record is cut to the window it lies in; what runs over belongs to
// another area (or to none).
TEST_F(FirmwareFixture, RecordsAreCutToTheirWindow) {
  // Each 16-byte record crosses a window edge by 8 bytes. 0xEFF8..0xF007 crosses the firmware end
  // at 0xEFFF, and 0xF7F8..0xF807 crosses the boot-loader end at 0xF7FF.
  const auto r = Counting(16);
  const std::vector<uint8_t> head(r.begin(), r.begin() + 8), tail(r.begin() + 8, r.end());
  struct Case {
    const char* name;
    uint32_t offset;
    bool bootLoader;
    uint32_t address;
    std::vector<uint8_t> bytes;
  };
  // Only the half inside the chosen loader's window is written. Firmware keeps the head before
  // 0xF000 and the tail from 0xF800, and the boot loader keeps the tail from 0xF000 and the head
  // up to 0xF7FF.
  const Case cases[] = {
      {"program area end into the boot loader", 0xEFF8, false, 0x5EFF8, head},
      {"boot loader into the second area, firmware", 0xF7F8, false, 0x5F800, tail},
      {"boot loader into the second area, boot loader", 0xF7F8, true, 0x5F7F8, head},
      {"before the boot loader, boot loader", 0xEFF8, true, 0x5F000, tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case clears the recorded calls and restarts the image, so exactly one write belongs to
    // it.
    proto.Clear();
    logger.Start_FW_Pgm();
    Load(c.offset, r, c.bootLoader);
    EXPECT_EQ(c.bootLoader ? logger.End_BL_Pgm() : logger.End_FW_Pgm(), 0);
    ASSERT_EQ(proto.calls.size(), 1u);
    EXPECT_EQ(ToHex(proto.calls[0].params), WriteParams(c.address, c.bytes));
  }
}

// 300 bytes overflow one block: 256 go out at once, and the other 44 wait at 0x58100 for more
// records or the end.
TEST_F(FirmwareFixture, LongRecordIsSplitIntoBlocksOf256) {
  const auto r = Counting(300);
  logger.Start_FW_Pgm();
  Load(0x8000, r);
  ASSERT_EQ(proto.calls.size(), 1u);
  EXPECT_EQ(ToHex(proto.calls[0].params), WriteParams(0x58000, std::vector<uint8_t>(r.begin(), r.begin() + 256)));
  EXPECT_EQ(logger.PendingAddr(), 0x58100u);
  EXPECT_EQ(Pending(), std::vector<uint8_t>(r.begin() + 256, r.end()));
}

TEST_F(FirmwareFixture, VerifyReadsBothProgramAreasInBlocks) {
  // With both firmware areas and the boot loader between them zeroed, the expected sum is just the
  // three marked bytes. The 0x99 in the boot loader shows that range is skipped.
  std::fill(proto.memory.begin() + 0x58000, proto.memory.begin() + 0x60000, 0x00);
  proto.memory[0x58000] = 0x12;
  proto.memory[0x5EFFF] = 0x34;
  proto.memory[0x5F800] = 0x56;
  proto.memory[0x5F000] = 0x99;  // boot loader: not summed
  const uint32_t sum = 0x12 + 0x34 + 0x56;
  EXPECT_EQ(logger.VerifyPgmMem(sum), 0);
  // The 0x7000 bytes of the first area take 112 reads of 256, and the 0x800 bytes of the second
  // take 8, so 120 reads in all, each followed by a pause.
  ASSERT_EQ(proto.calls.size(), 120u);
  for (size_t i = 0; i < 112; ++i) EXPECT_EQ(ToHex(proto.calls[i].params), ReadParams(0x58000 + 256 * i, 256));
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(ToHex(proto.calls[112 + i].params), ReadParams(0x5F800 + 256 * i, 256));
  EXPECT_EQ(sleeps.Waits(), std::vector<uint32_t>(120, 50));
  EXPECT_EQ(logger.VerifyPgmMem(sum + 1), -505);

  proto.Clear();
  // The first read is scripted and the second fails, so verification stops there and returns that
  // code after two calls.
  proto.Script({});
  proto.Fail(-200);
  EXPECT_EQ(logger.VerifyPgmMem(sum), -200);
  EXPECT_EQ(proto.calls.size(), 2u);
}

TEST_F(FirmwareFixture, VerifyBootLoaderLeavesOutItsStoredChecksum) {
  // 2048 bytes of 01 are expected to sum to 2044, because the four bytes from 0x5F7FC are left
  // out. Seven reads of 256 and a last read of 252 bytes (count FB) from 0x5F700 cover
  // 0x5F000..0x5F7FB.
  std::fill(proto.memory.begin() + 0x5F000, proto.memory.begin() + 0x5F800, 0x01);
  EXPECT_EQ(logger.VerifyBLMem(2044), 0);
  ASSERT_EQ(proto.calls.size(), 8u);
  EXPECT_EQ(ToHex(proto.calls.back().params), "FB 05 F7 00");
  EXPECT_EQ(sleeps.Waits(), std::vector<uint32_t>(8, 50));
  EXPECT_EQ(logger.VerifyBLMem(2048), -505);
}

TEST_F(FirmwareFixture, StepwiseSumTakes120CallsAndRetriesAFailedBlock) {
  std::fill(proto.memory.begin() + 0x58000, proto.memory.begin() + 0x60000, 0x02);
  uint32_t sum = 99;
  // Starting zeroes the sum. Each CalPGMChksum then reads one block, returning 10 while blocks
  // remain and 0 after the last.
  logger.StartCalPGMChksum(sum);
  EXPECT_EQ(sum, 0u);
  int calls = 0, rc = 10;
  // The limit of 200 stops the loop if the sum never finishes.
  while (rc == 10 && calls < 200) {
    // At step 50 an injected failure returns -200 and leaves the cursor on block 50, at 0x5B200,
    // so the next step reads that block again. The failed call is not counted.
    if (calls == 50) {
      proto.Fail(-200);
      EXPECT_EQ(logger.CalPGMChksum(sum), -200);
      EXPECT_EQ(logger.ChecksumCursor(), 0x58000u + 50 * 256);
    }
    rc = logger.CalPGMChksum(sum);
    ++calls;
  }
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(calls, 120);
  // Each of the 0x7800 summed bytes is 2 and is added once, which gives 0xF000, so the retried
  // block was not counted twice.
  EXPECT_EQ(sum, (0x7000u + 0x800u) * 2);
  // The failed block was read again.
  EXPECT_EQ(ToHex(proto.calls[50].params), ToHex(proto.calls[51].params));
}

TEST_F(FirmwareFixture, ErasesPauseBetweenAndAfter) {
  // Program erase sends two commands with a single pause, and boot-loader erase sends one 'i'
  // command and pauses. If the first program erase command fails, the second is never sent.
  EXPECT_EQ(logger.ErasePgmMem(), 0);
  ASSERT_EQ(proto.calls.size(), 2u);
  EXPECT_EQ(ToHex(proto.calls[0].params), "0A 41");
  EXPECT_EQ(ToHex(proto.calls[1].params), "02 05");
  EXPECT_EQ(sleeps.Waits(), std::vector<uint32_t>({50}));
  proto.Clear();
  sleeps.Clear();
  EXPECT_EQ(logger.EraseBLMem(), 0);
  ASSERT_EQ(proto.calls.size(), 1u);
  EXPECT_EQ(proto.calls[0].letter, 'i');
  EXPECT_EQ(ToHex(proto.calls[0].params), "06 09");
  EXPECT_EQ(sleeps.Waits(), std::vector<uint32_t>({50}));
  proto.Clear();
  proto.Fail(-200);
  EXPECT_EQ(logger.ErasePgmMem(), -200);
  EXPECT_EQ(proto.calls.size(), 1u);
}

TEST_F(FirmwareFixture, InformationBlockReadWriteAndUpdate) {
  // Builds a full record, sets its block checksum and encodes it as the 256-byte image at 0x51000,
  // offset 0x1000 from the 0x50000 flash base.
  struct_Info_FLASH_param info{};
  info.FW_Chksum = 0x00012345;
  std::memcpy(info.Model, "TQ      ", 8);
  info.HW_Rev = 2;
  info.FW_Major = 1;
  info.FW_Minor = 4;
  info.Serial = 0x123456;
  std::memset(info.Rest, 0xEE, sizeof info.Rest);
  InfoFlashChksum(&info);
  uint8_t block[256];
  Info_FLASH_Encoder(&info, block);
  std::copy(block, block + 256, proto.memory.begin() + 0x51000);

  struct_Info_FLASH_param read{};
  ASSERT_EQ(logger.RetrieveInfoMem(read), 0);
  EXPECT_EQ(ToHex(proto.calls[0].params), "FF 05 10 00");
  EXPECT_EQ(read.Serial, 0x123456u);
  EXPECT_EQ(read.FW_Chksum, 0x00012345u);

  proto.Clear();
  ASSERT_EQ(logger.SendInfoMem(info), 0);
  EXPECT_EQ(ToHex(proto.calls[0].params), WriteParams(0x51000, std::vector<uint8_t>(block, block + 256)));

  proto.Clear();
  struct_Info_FLASH_param update{};
  update.FW_Chksum = 0xCAFE0102;
  update.FW_Major = 2;
  update.FW_Minor = 7;
  // The update reads the stored record, erases with 'i' and writes the record back with only the
  // checksum and version fields replaced, pausing after each of the three commands.
  ASSERT_EQ(logger.UpdateFWinfo(update), 0);
  EXPECT_EQ(proto.Letters(), "cid");
  EXPECT_EQ(ToHex(proto.calls[1].params), "00 00");
  EXPECT_EQ(sleeps.Waits(), std::vector<uint32_t>({50, 50, 50}));
  struct_Info_FLASH_param expected = info;
  expected.FW_Chksum = 0xCAFE0102;
  expected.FW_Major = 2;
  expected.FW_Minor = 7;
  // The checksum is recomputed over the changed fields, and the inequality shows it depends on
  // them. From here `block` holds this new image, which the loop below expects too.
  InfoFlashChksum(&expected);
  EXPECT_NE(expected.Block_Chksum, info.Block_Chksum);
  Info_FLASH_Encoder(&expected, block);
  EXPECT_EQ(ToHex(proto.calls[2].params), WriteParams(0x51000, std::vector<uint8_t>(block, block + 256)));

  // An erase that reports a failure may have been carried out with its
  // reply lost, or not at all: the block is read back, and the record goes
  // in only when it reads erased throughout, after the pause of a memory
  // command. The record written is read back after the next pause: as
  // written, the update is whole. Where nothing was written the erase's
  // error is the result.
  for (const bool erased : {true, false}) {
    SCOPED_TRACE(erased ? "block reads erased" : "block holds the old record");
    proto.Clear();
    sleeps.Clear();
    // The read of the old record is scripted and the erase fails with -200. In the erased case the
    // read-back after the erase is answered with 256 bytes of FF.
    proto.Script({});
    proto.Fail(-200, true);
    if (erased) proto.Reply(std::vector<uint8_t>(256, 0xFF));
    EXPECT_EQ(logger.UpdateFWinfo(update), erased ? 0 : -200);
    EXPECT_EQ(proto.Letters(), erased ? "cicdc" : "cic");
    ASSERT_GE(proto.calls.size(), 3u);
    EXPECT_EQ(ToHex(proto.calls[2].params), ReadParams(0x51000, 256));
    if (erased) {
      ASSERT_EQ(proto.calls.size(), 5u);
      EXPECT_EQ(ToHex(proto.calls[3].params), WriteParams(0x51000, std::vector<uint8_t>(block, block + 256)));
      EXPECT_EQ(ToHex(proto.calls[4].params), ReadParams(0x51000, 256));
    }
    EXPECT_EQ(sleeps.Waits(), std::vector<uint32_t>(erased ? 5 : 3, 50));
  }

  proto.Clear();
  // A base of 0x80000 moves the information read to 0x81000, so the address is the base plus
  // 0x1000.
  logger.SetFLASH_Base_Addr(0x80000);
  ASSERT_EQ(logger.Read_Logger_Info_mem(), 0);
  EXPECT_EQ(ToHex(proto.calls[0].params), "FF 08 10 00");
}

TEST_F(FirmwareFixture, BootLoaderIdentity) {
  // The version bytes 01 05 at 0x5F7FA yield 1.005. The four bytes at 0x5F7FC are read high byte
  // first as the checksum, in a second read after one pause.
  proto.memory[0x5F7FA] = 0x01;
  proto.memory[0x5F7FB] = 0x05;
  const auto sum = HexBytes("12 34 56 78");
  std::copy(sum.begin(), sum.end(), proto.memory.begin() + 0x5F7FC);
  struct_BL_param bl{};
  ASSERT_EQ(logger.Read_Logger_BL_info(bl), 0);
  EXPECT_FLOAT_EQ(bl.Version, 1.005f);
  EXPECT_EQ(bl.Chksum, 0x12345678u);
  ASSERT_EQ(proto.calls.size(), 2u);
  EXPECT_EQ(ToHex(proto.calls[0].params), "01 05 F7 FA");
  EXPECT_EQ(ToHex(proto.calls[1].params), "03 05 F7 FC");
  EXPECT_EQ(sleeps.Waits(), std::vector<uint32_t>({50}));
}

TEST_F(FirmwareFixture, DiagnosticValues) {
  const float values[4] = {-5.5f, 40.25f, 150.0f, 1234.5f};  // min temp, max temp, pressure, conductivity
  // Float24_RealTo24 stores each value in three bytes, so the four values sit at 0x41FC0, 0x41FC3,
  // 0x41FC6 and 0x41FC9, with the 24-bit counter at 0x41FD2.
  for (int i = 0; i < 4; ++i) Float24_RealTo24(values[i], &proto.memory[0x41FC0 + 3 * i]);
  const auto counter = HexBytes("01 02 03");
  std::copy(counter.begin(), counter.end(), proto.memory.begin() + 0x41FD2);
  struct_diag_info d{};
  ASSERT_EQ(logger.UpdateDiagInfo(d), 0);
  EXPECT_FLOAT_EQ(d.MinTemperature, -5.5f);
  EXPECT_FLOAT_EQ(d.MaxTemperature, 40.25f);
  EXPECT_FLOAT_EQ(d.MaxPressure, 150.0f);
  EXPECT_FLOAT_EQ(d.MaxConductivity, 1234.5f);
  // Elapsed time and estimated logs both come from the one counter read, the fifth request.
  EXPECT_EQ(d.ElapsedTime, 0x010203u);
  EXPECT_EQ(d.EstimatedLogs, 0x010203u);
  const char* reads[] = {"02 04 1F C0", "02 04 1F C3", "02 04 1F C6", "02 04 1F C9", "02 04 1F D2"};
  ASSERT_EQ(proto.calls.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ToHex(proto.calls[i].params), reads[i]);
  EXPECT_EQ(sleeps.Waits(), std::vector<uint32_t>(5, 50));

  struct_diag_info partial{};
  partial.MaxPressure = -1.0f;
  partial.ElapsedTime = 77;
  proto.Clear();
  // The first two reads go through and the third fails. The two temperatures are kept, the
  // pressure and elapsed time keep their old values, and no further read is sent.
  proto.Script({});
  proto.Script({});
  proto.Fail(-210);
  EXPECT_EQ(logger.UpdateDiagInfo(partial), -210);
  EXPECT_FLOAT_EQ(partial.MinTemperature, -5.5f);
  EXPECT_FLOAT_EQ(partial.MaxTemperature, 40.25f);
  EXPECT_FLOAT_EQ(partial.MaxPressure, -1.0f);
  EXPECT_EQ(partial.ElapsedTime, 77u);
  EXPECT_EQ(proto.calls.size(), 3u);
}

TEST_F(FirmwareFixture, LifetimeClearKeepsTheExtremes) {
  // The clear reads these twelve bytes (count 0B), sets the guard byte at 0x41FD5 to FF, sends 'z'
  // with 00, writes the bytes back and resets the guard to 00.
  const auto extremes = Counting(12, 0x40);
  std::copy(extremes.begin(), extremes.end(), proto.memory.begin() + 0x41FC0);
  ASSERT_EQ(logger.ClearLifeTimeParam(), 0);
  ASSERT_EQ(proto.Letters(), "cdzdd");
  EXPECT_EQ(ToHex(proto.calls[0].params), "0B 04 1F C0");
  EXPECT_EQ(ToHex(proto.calls[1].params), "00 04 1F D5 FF");
  EXPECT_EQ(ToHex(proto.calls[2].params), "00");
  EXPECT_EQ(ToHex(proto.calls[3].params), WriteParams(0x41FC0, extremes));
  EXPECT_EQ(ToHex(proto.calls[4].params), "00 04 1F D5 00");
  EXPECT_EQ(sleeps.Waits(), std::vector<uint32_t>(4, 50));

  // A failure before the guard is set ends the sequence.
  proto.Clear();
  proto.Fail(-200);
  EXPECT_EQ(logger.ClearLifeTimeParam(), -200);
  EXPECT_EQ(proto.Letters(), "c");
  proto.Clear();
  proto.Script({});
  proto.Fail(-230);
  EXPECT_EQ(logger.ClearLifeTimeParam(), -230);
  EXPECT_EQ(proto.Letters(), "cd");

  // Once the guard is set, the extremes go back and the guard is cleared
  // whatever fails; the first failure is reported.
  struct Case {
    int failAt;  // call index that fails
    int rc;
  };
  // Each case fails one call after the guard is set: 'z' at index 2, the restore at 3 or the guard
  // reset at 4. All five commands still go out, and the result is the failure's code.
  for (const Case c : {Case{2, -200}, Case{3, -210}, Case{4, -200}}) {
    SCOPED_TRACE(c.failAt);
    proto.Clear();
    // The calls before failAt are scripted so that the injected failure lands exactly on call
    // failAt.
    for (int i = 0; i < c.failAt; ++i) proto.Script({});
    proto.Fail(c.rc);
    EXPECT_EQ(logger.ClearLifeTimeParam(), c.rc);
    ASSERT_EQ(proto.Letters(), "cdzdd");
    EXPECT_EQ(ToHex(proto.calls[3].params), WriteParams(0x41FC0, extremes));
    EXPECT_EQ(ToHex(proto.calls[4].params), "00 04 1F D5 00");
  }
  proto.Clear();
  // With two failures in a row, on 'z' and on the restore, the first code is returned and the
  // guard still ends at 00 in memory.
  proto.Script({});
  proto.Script({});
  proto.Fail(-200);
  proto.Fail(-210);
  EXPECT_EQ(logger.ClearLifeTimeParam(), -200);
  EXPECT_EQ(proto.memory[0x41FD5], 0x00);
}

TEST_F(FirmwareFixture, BetaTextFlagClear) {
  // Writes 00 to the single byte at 0x41FFF, then sends 'z' with 00; there is one pause.
  ASSERT_EQ(logger.ClearBeta_Text_LED(), 0);
  ASSERT_EQ(proto.Letters(), "dz");
  EXPECT_EQ(ToHex(proto.calls[0].params), "00 04 1F FF 00");
  EXPECT_EQ(ToHex(proto.calls[1].params), "00");
  EXPECT_EQ(sleeps.Waits(), std::vector<uint32_t>({50}));
}

TEST_F(FirmwareFixture, ParameterBlockResetWritesTheNewFirstWordInReadOrder) {
  const auto block = Counting(28, 1);  // 01 02 ... 1C, byte sum 0x196
  // The 28-byte block at 0x41FD8 ends where its four-byte sum at 0x41FF4 begins.
  std::copy(block.begin(), block.end(), proto.memory.begin() + 0x41FD8);
  const auto sum = HexBytes("00 00 01 96");
  std::copy(sum.begin(), sum.end(), proto.memory.begin() + 0x41FF4);
  ASSERT_EQ(logger.ResetFRAMParam(), 0);
  ASSERT_EQ(proto.Letters(), "ccdd");
  // The block is read first (count 1B, 28 bytes), then its sum (03, 4 bytes).
  EXPECT_EQ(ToHex(proto.calls[0].params), "1B 04 1F D8");
  EXPECT_EQ(ToHex(proto.calls[1].params), "03 04 1F F4");
  // The reset replaces the first four bytes with 1E 25 E5 40 and rewrites the sum: 0x196 −
  // (1+2+3+4) + 0x168 = 0x2F4.
  std::vector<uint8_t> written = block;
  const auto word = HexBytes("1E 25 E5 40");
  std::copy(word.begin(), word.end(), written.begin());
  EXPECT_EQ(ToHex(proto.calls[2].params), WriteParams(0x41FD8, written));
  EXPECT_EQ(ToHex(proto.calls[3].params), WriteParams(0x41FF4, HexBytes("00 00 02 F4")));
  EXPECT_EQ(sleeps.Waits(), std::vector<uint32_t>(3, 50));

  // A block whose sum does not match is only marked invalid.
  proto.memory[0x41FF7] = 0x97;
  // A stored sum of 0x197 against the computed 0x196 leaves the block untouched, and only the sum
  // is zeroed.
  proto.Clear();
  sleeps.Clear();
  ASSERT_EQ(logger.ResetFRAMParam(), 0);
  ASSERT_EQ(proto.Letters(), "ccd");
  EXPECT_EQ(ToHex(proto.calls[2].params), WriteParams(0x41FF4, HexBytes("00 00 00 00")));
  EXPECT_EQ(sleeps.Waits(), std::vector<uint32_t>(3, 50));
}

namespace {
// A model with a scratch store of its own, as the download models have.
class ScratchModel : public StubLogger {
 public:
  // m_store is built before the constructor body runs, so CreateMMF acts on a constructed member.
  explicit ScratchModel(bool* destroyed) : m_destroyed(destroyed) { m_store.CreateMMF(); }
  // `override` compiles only because the base destructor is virtual, and that lets delete through
  // a Logger* reach this body.
  ~ScratchModel() override {
    m_store.CloseMMF();
    *m_destroyed = true;
  }

 private:
  MMF_Handler m_store{4096};
  bool* m_destroyed;
};

// Counts the entries other than . and ..; a directory that cannot be opened counts as 0.
int FilesIn(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++n;
    closedir(d);
  }
  return n;
}
}  // namespace

TEST(LoggerLifetime, DeletingThroughTheRootRunsTheModelsDestructor) {
  TempDir dir;
  const char* old = std::getenv("TMPDIR");
  // The value is copied at once because setenv may overwrite the storage getenv returned. It is
  // restored at the end, or unset if it was absent.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", dir.Path().c_str(), 1);
  bool destroyed = false;
  Logger* model = new ScratchModel(&destroyed);
  // The test expects the store's file in the directory named by TMPDIR, so this count shows
  // whether the file outlives the object.
  EXPECT_EQ(FilesIn(dir.Path()), 1);
  delete model;
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(FilesIn(dir.Path()), 0);
  if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
}

// An image cut into records of every size, at every alignment, across all
// the window edges: each byte inside a window lands once at its address,
// nothing outside is written, and no write leaves its window.
TEST_F(FirmwareFixture, RandomRecordsLandExactlyInTheirWindows) {
  struct Window {
    uint32_t first, last;
  };
  // Bounds are inclusive absolute addresses, matching the windows the loaders accept.
  const Window fw[] = {{0x58000, 0x5EFFF}, {0x5F800, 0x5FFFF}};
  const Window bl[] = {{0x5F000, 0x5F7FF}};
  // The image starts 0x200 bytes before the first firmware offset 0x8000 and ends 0x300 bytes past
  // 0xFFFF, so it crosses every window edge.
  const uint32_t imageFirst = 0x7E00, imageEnd = 0x10300;  // offsets from the flash base
  uint32_t seed = 12345;
  // A fixed-seed linear congruential step. The comma expression stores the new seed and yields its
  // bits 16..30, a value from 0 to 0x7FFF, so every run sees the same image and the same record
  // sizes.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  std::vector<uint8_t> image(imageEnd - imageFirst);
  for (uint8_t& b : image) b = static_cast<uint8_t>(next());

  for (bool bootLoader : {false, true}) {
    SCOPED_TRACE(bootLoader ? "boot loader" : "firmware");
    // Zeroing the area on each pass makes any byte the logger did not write read as 0 in the final
    // check.
    std::fill(proto.memory.begin() + 0x50000, proto.memory.begin() + 0x70000, 0x00);
    proto.Clear();
    logger.Start_FW_Pgm();
    for (uint32_t at = imageFirst; at < imageEnd;) {
      // Record lengths run from 1 to 600, and the last is cut so it ends exactly at imageEnd.
      const uint32_t n = std::min<uint32_t>(1 + next() % 600, imageEnd - at);
      Load(at, std::vector<uint8_t>(image.begin() + (at - imageFirst), image.begin() + (at - imageFirst) + n),
           bootLoader);
      at += n;
    }
    ASSERT_EQ(bootLoader ? logger.End_BL_Pgm() : logger.End_FW_Pgm(), 0);

    const Window* windows = bootLoader ? bl : fw;
    const int count = bootLoader ? 1 : 2;
    auto inside = [&](uint32_t address) {
      for (int w = 0; w < count; ++w)
        if (address >= windows[w].first && address <= windows[w].last) return true;
      return false;
    };
    for (const RecordedCall& c : proto.calls) {
      // Each write is parsed back from its header, and its data length must equal the count byte
      // plus one.
      const uint32_t address = (uint32_t(c.params[1]) << 16) | (uint32_t(c.params[2]) << 8) | c.params[3];
      const uint32_t n = c.params[0] + 1u;
      ASSERT_EQ(c.params.size(), n + 4);
      EXPECT_TRUE(inside(address) && inside(address + n - 1)) << std::hex << address;
    }
    // ASSERT stops at the first wrong byte instead of reporting thousands of them.
    for (uint32_t a = 0x50000 + imageFirst; a < 0x50000 + imageEnd; ++a) {
      const uint8_t want = inside(a) ? image[a - 0x50000 - imageFirst] : 0x00;
      ASSERT_EQ(proto.memory[a], want) << std::hex << a;
    }
  }
}
