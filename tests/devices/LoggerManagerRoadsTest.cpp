// Whole roads through the logger manager on the first-generation level
// logger (QZRI) and the conductivity logger (CXQP): refresh chain, log
// download, memory dump, firmware and boot-loader programming, checksum
// read-back and verification, information memory, calibration history and
// the high-speed wrap of the transfers.
#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <typeinfo>

#include "devices/ManagerRig.h"
#include "logger/CXQ_Cal_Record.h"
#include "logger/LoggerLog.h"
#include "logger/models/newgen/MemoryMap.h"
#include "logger/models/newgen/QZRII.h"
#include "sim/NGLogger.h"
#include "sim/CondRainImage.h"
#include "support/FirstGenImage.h"

namespace {

// Drives the logger manager through whole multi-call operations against a simulated device and
// link. The parameterised tests cover the level and conductivity models, and a separate rig covers
// the QZRII model. Each test attaches or identifies a device image, then steps a Start/Continue
// pair while the return code is 10 (or 20), checking that the port is held during a transfer and
// free once it ends or fails. Faults queued on the engine make chosen requests fail, and `sleeps`
// records the pauses between retries. Device events and peeks show what actually reached flash,
// and `Kind` picks which model image and identity `Attach` builds.
enum class Kind { Level, Conductivity };

// The identity block of `size` bytes at `first` reads erased only when
// every byte of it reads 0xFF; the byte after it does not count. Each row
// pokes one byte below 0xFF into an erased block, or none.
void ExpectErasedOnlyWhenEveryByteReadsFF(LoggerManager& manager, MemoryLogger& device, uint32_t first,
                                          uint32_t size) {
  // One row per case: `poke` says whether a byte is lowered to 0x7F, `at` is its offset from
  // `first`, and `erased` is the answer `InfoMemErased` must give.
  const struct Row {
    const char* name;
    bool poke;
    uint32_t at;
    bool erased;
  } rows[] = {{"every byte 0xFF", false, 0, true},
              {"its first byte", true, 0, false},
              {"its last byte", true, size - 1, false},
              {"the byte after it", true, size, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Refilling `size + 1` bytes for every row also resets the byte after the block, so one row's
    // poke never carries into the next row.
    device.Fill(first, size + 1, 0xFF);
    if (row.poke) device.Poke(first + row.at, {0x7F});
    // The flag starts opposite to the expected answer, so a call that returns 0 without setting it
    // fails the check.
    bool erased = !row.erased;
    ASSERT_EQ(0, manager.InfoMemErased(&erased));
    EXPECT_EQ(row.erased, erased);
  }
}

// Every test first calls `Attach`, which builds the image for the parameter's model and pokes it
// into the simulated memory at address 0.
class RoadsTest : public ManagerRig, public ::testing::WithParamInterface<Kind> {
 protected:
  // A logger with valid settings, its current log in slot 0 and a log of
  // 40 records in slot 1, the one a data-header refresh selects.
  void Attach() {
    // The level model gets a first-generation image and identity 'O', 2; the conductivity model
    // gets a conductivity image and identity 'E', 2.
    if (GetParam() == Kind::Level) {
      FirstGenImage image;
      image.PutSettings(FgBlock());
      FgLog log;
      log.slot = 1;
      log.samples = FgLog::Ramp(40);
      image.PutLog(log);
      device.Poke(0, image.Memory());
      device.SetIdentityOf('O', 2);
    } else {
      CondRainImage image(CondRainImage::kConductivity);
      image.PutCxSettings(CxBlock());
      CxLog log;
      log.slot = 1;
      log.samples = CxLog::Ramp(40);
      image.PutCxLog(log);
      device.Poke(0, image.Memory());
      device.SetIdentityOf('E', 2);
    }
    device.SetStatusSlot('0');
  }
};

TEST_P(RoadsTest, TheFullRefreshRunsFourCyclesAndStopsAtTheFirstFailingStage) {
  Attach();
  // The helper is given a per-model value, 430 for the level image and 472 for the conductivity
  // one, and checks that the refresh stops at each stage when that stage fails.
  ExpectRefreshStopsAtEachStage(GetParam() == Kind::Level ? 430u : 472u);
}

TEST_P(RoadsTest, ALogDownloadHoldsThePortUntilItsEndAndConvertsWithoutIt) {
  Attach();
  ASSERT_EQ(0, manager.RefreshAllInfo());
  int rc = manager.StartLoadDataLog();
  int steps = 1;
  // A return of 10 means the download has more to do, and the port must stay held between steps.
  // The cap of 10000 ends a download that never finishes.
  while (rc == 10 && steps < 10000) {
    EXPECT_FALSE(PortFree());
    rc = manager.ContinueLoadDataLog();
    ++steps;
  }
  EXPECT_EQ(0, rc);
  EXPECT_TRUE(PortFree());
  // Conversion must work only from the downloaded data, so the request count taken here must not
  // change while the items are converted.
  const size_t before = engine.RequestCount();
  LoggerLog item;
  rc = manager.StartConv_log_item(&item);
  int items = 0;
  // Each converted item returns 0, and anything else ends the loop. The count must match the
  // 40-record ramp placed in slot 1.
  while (rc == 0 && items < 1000) {
    ++items;
    rc = manager.NextConv_log_item(&item);
  }
  EXPECT_EQ(40, items);
  EXPECT_EQ(before, engine.RequestCount());
}

TEST_P(RoadsTest, AMemoryDumpRunsToTheEndAndAFailingStepFreesThePort) {
  Attach();
  ASSERT_EQ(0, manager.RefreshAllInfo());
  uint8_t block[256];
  int rc = manager.StartMemDump(block);
  int steps = 0;
  // DumpToEnd drives the dump from its first return code to the end and counts the steps taken.
  EXPECT_EQ(0, DumpToEnd(rc, &steps));
  EXPECT_GT(steps, 100);
  EXPECT_TRUE(PortFree());

  // A second dump starts normally (10). A standing bad acknowledgement then makes the next step
  // fail with -230, and that failure must still release the port.
  ASSERT_EQ(10, manager.StartMemDump(block));
  engine.SetStandingFault(SimFault::BadAck());
  EXPECT_EQ(-230, manager.ContinueMemDump(block));
  EXPECT_TRUE(PortFree());
  engine.ClearFaults();
  // With the faults cleared, a plain status refresh succeeds, so the failed dump left nothing
  // behind on the link.
  EXPECT_EQ(0, manager.RefreshLoggerStatus());
}

TEST_P(RoadsTest, TheInformationMemoryIsReadAndWrittenBack) {
  Attach();
  ASSERT_EQ(0, manager.RefreshAllInfo());
  ASSERT_EQ(0, manager.RefreshInfoMem());
  // The changed fields are sent, then `InfoFlash` is zeroed, so the later checks can pass only if
  // the values come back from the device.
  manager.InfoFlash.Serial = 0x00ABCD;
  manager.InfoFlash.HW_Rev = 2;
  ASSERT_EQ(0, manager.SendInfoMem());
  manager.InfoFlash = {};
  ASSERT_EQ(0, manager.RefreshInfoMem());
  EXPECT_EQ(0x00ABCDu, manager.InfoFlash.Serial);
  EXPECT_EQ(2, manager.InfoFlash.HW_Rev);
  EXPECT_TRUE(PortFree());
}

TEST_P(RoadsTest, TheInformationBlockReadsErasedOnlyWhenEveryByteOfItDoes) {
  Attach();
  ASSERT_EQ(0, manager.RefreshAllInfo());
  engine.ClearRequests();
  // The same identity address is poked by the identity-update test below.
  ExpectErasedOnlyWhenEveryByteReadsFF(manager, device, 0x51000, 256);
  // Every request the erased check makes must be the same 'C' command with these four parameter
  // bytes.
  for (const SimRequest& r : engine.Requests()) {
    EXPECT_EQ('C', r.Command());
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0x05, 0x10, 0x00}), r.params);
  }
  EXPECT_TRUE(PortFree());
}

// An identity update whose erase reports an error. The erase that ran with
// its replies lost leaves the block erased: the record goes in, and read
// back as written the update is whole (0). The line may lose the read-back
// too: it is tried once more after the 50 ms pause, and only two lost
// read-backs leave the block unwritten. A check read that is lost, or a
// block that took the write otherwise, keeps the erase's error; an erase
// that did not run leaves the old record as it stood.
TEST_P(RoadsTest, AnIdentityEraseThatReportsAnErrorIsWholeOnlyWhenItsRecordReadsBackAsWritten) {
  Attach();
  ASSERT_EQ(0, manager.RefreshAllInfo());
  // Each failed attempt is followed by a 500 ms pause, so losing every attempt of one request adds
  // `attempts` waits of 500.
  const uint32_t attempts = manager.Protocol->GetRetryCount();
  const std::vector<uint32_t> lost(attempts, 500);  // the link's pause after each failed attempt
  // Concatenates the pause lists of the steps in order, giving the sequence the sleeps must end
  // with.
  const auto join = [](std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // The old record gets its checksum and is encoded into the 256-byte block that each row pokes
  // back before it runs.
  struct_Info_FLASH_param old{};
  old.FW_Chksum = 0x00112233;
  std::memcpy(old.Model, "LVL-0012", 8);
  old.HW_Rev = 2;
  old.Type_Code = GetParam() == Kind::Level ? 0 : 60;
  old.FW_Major = 1;
  old.FW_Minor = 4;
  old.Serial = 123456;
  std::memset(old.Rest, 0xFF, sizeof old.Rest);
  InfoFlashChksum(&old);
  std::vector<uint8_t> oldBlock(256);
  Info_FLASH_Encoder(&old, oldBlock.data());
  // The update carries only the checksum and version fields. `written` is the old record with
  // those three fields replaced and its checksum recomputed, which is exactly the block a
  // successful update must leave.
  struct_Info_FLASH_param update{};
  update.FW_Chksum = 0x0A0B0C0E;
  update.FW_Major = 2;
  update.FW_Minor = 7;
  struct_Info_FLASH_param written = old;
  written.FW_Chksum = update.FW_Chksum;
  written.FW_Major = update.FW_Major;
  written.FW_Minor = update.FW_Minor;
  InfoFlashChksum(&written);
  std::vector<uint8_t> writtenBlock(256);
  Info_FLASH_Encoder(&written, writtenBlock.data());

  enum class Erase { RepliesLost, NotRun };
  // `waits` is matched against the tail of the recorded sleeps. For example, with a retry count of
  // 3, "and the first read-back lost" expects 500, 500, 500, 50, 500, 500, 500, 50, 50, 50.
  const struct Row {
    const char* name;
    Erase erase;
    unsigned lostReadBacks;
    bool lostCheck;    // the read after the write
    bool flippedWrite;  // the block takes the write with one bit otherwise
    int result;
    bool writes;
    std::vector<uint32_t> waits;  // from the erase's first failed attempt on
  } rows[] = {
      {"the erase's replies lost", Erase::RepliesLost, 0, false, false, 0, true, join({lost, {50, 50, 50}})},
      {"and the first read-back lost", Erase::RepliesLost, 1, false, false, 0, true,
       join({lost, {50}, lost, {50, 50, 50}})},
      {"and the read-back lost twice", Erase::RepliesLost, 2, false, false, -230, false,
       join({lost, {50}, lost, {50}, lost})},
      {"and the check read lost", Erase::RepliesLost, 0, true, false, -230, true, join({lost, {50, 50, 50}, lost})},
      {"and the write taken otherwise", Erase::RepliesLost, 0, false, true, -230, true, join({lost, {50, 50, 50}})},
      {"the erase not run", Erase::NotRun, 0, false, false, -230, false, join({lost, {50}})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    device.Poke(0x51000, oldBlock);
    device.ClearEvents();
    engine.ClearRequests();
    // The first read of the record answers.
    std::vector<SimFault> faults = {SimFault::None()};
    // Faults are consumed in request order: the first read answers, then every erase attempt
    // fails, either without erasing (Undone) or after erasing with its acknowledgement lost
    // (BadAck).
    faults.insert(faults.end(), attempts, row.erase == Erase::NotRun ? SimFault::Undone() : SimFault::BadAck());
    // Each lost read-back costs a full set of attempts with bad CRCs.
    faults.insert(faults.end(), row.lostReadBacks * attempts, SimFault::BadCrc());
    // For a lost check read, the read-back and the write pass, and then every attempt of the check
    // read fails.
    if (row.lostCheck) {
      faults.insert(faults.end(), 2, SimFault::None());  // the read-back and the write
      faults.insert(faults.end(), attempts, SimFault::BadCrc());
    }
    engine.QueueFaults(faults);
    // The device stores the write with one bit changed, so the check read finds a block that
    // differs from the one sent.
    if (row.flippedWrite) device.FlipFlashWrite(1);
    sleeps.Clear();
    EXPECT_EQ(row.result, manager.UpdateFWInfo(&update));
    // Faults and the flip are cleared straight after the call, so the next row starts with a clean
    // link.
    engine.ClearFaults();
    device.FlipFlashWrite(0);
    const std::vector<uint32_t> all = sleeps.Waits();
    ASSERT_GE(all.size(), row.waits.size());
    // Only the last `waits.size()` sleeps are compared; pauses before the erase's first failed
    // attempt are not constrained.
    EXPECT_EQ(row.waits, std::vector<uint32_t>(all.end() - static_cast<long>(row.waits.size()), all.end()));
    const std::vector<MemoryLogger::Event> events = device.Events();
    const size_t writes = static_cast<size_t>(std::count_if(
        events.begin(), events.end(), [](const MemoryLogger::Event& e) { return e.kind == MemoryLogger::Event::Write; }));
    // A row that writes must produce exactly one flash write event, and every other row none.
    EXPECT_EQ(row.writes ? 1u : 0u, writes);
    // The expected block is the new record when written, the old record when the erase never ran,
    // and all 0xFF when the erase ran but nothing was written.
    std::vector<uint8_t> expected = row.writes ? writtenBlock : row.erase == Erase::NotRun ? oldBlock
                                                                                            : std::vector<uint8_t>(256, 0xFF);
    // The flipped bit shows up as the low bit of the block's first byte.
    if (row.flippedWrite) expected[0] ^= 0x01;
    EXPECT_EQ(expected, device.Peek(0x51000, 256));
    EXPECT_TRUE(PortFree());
  }
}

TEST_P(RoadsTest, TheHighSpeedWrapSwitchesTheLoggerAndTheLineAndBackOnlyAfterSuccess) {
  Attach();
  ASSERT_EQ(0, manager.RefreshAllInfo());
  // The wrap is enabled and the KParam fields are set before the dump starts, since the switch
  // happens when the dump starts.
  manager.HighSpeed = true;
  manager.KParam.ID = 'S';
  manager.KParam.HW_Version = 3;
  engine.ClearRequests();
  uint8_t block[256];
  int rc = manager.StartMemDump(block);
  // Starting the dump raises both the manager's rate and the line's speed to 38400.
  EXPECT_EQ(38400u, manager.BaudRate);
  EXPECT_EQ(B38400, LineSpeed());
  int steps = 0;
  EXPECT_EQ(0, DumpToEnd(rc, &steps));
  // Exactly two 'X' frames are sent, the switch up and the switch back, and each is compared byte
  // for byte.
  const std::vector<SimRequest> x = Sent('X');
  ASSERT_EQ(2u, x.size());
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x78, 0xFF, 0x26, 0x33, 0x40}), x[0].frame);
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x78, 0xFF, 0x09, 0xEF, 0x01}), x[1].frame);
  // The run's first and last requests are both 'x' requests.
  EXPECT_EQ('x', engine.Requests().front().letter);
  EXPECT_EQ('x', engine.Requests().back().letter);
  EXPECT_EQ(9600u, manager.BaudRate);
  EXPECT_EQ(B9600, LineSpeed());
  EXPECT_TRUE(PortFree());

  // A failing step leaves the logger and the rate at 38400.
  engine.ClearRequests();
  // After a failure, only the upward 'X' was sent, so the logger and the manager both stay at
  // 38400.
  ASSERT_EQ(10, manager.StartMemDump(block));
  EXPECT_EQ(38400u, manager.BaudRate);
  engine.SetStandingFault(SimFault::BadAck());
  EXPECT_EQ(-230, manager.ContinueMemDump(block));
  EXPECT_EQ(38400u, manager.BaudRate);
  EXPECT_EQ(1u, Sent('X').size());
  EXPECT_TRUE(PortFree());

  // Without the high-speed flag nothing changes rate.
  manager.HighSpeed = false;
  // The rate is reset by hand because the failed run above left it at 38400.
  manager.BaudRate = 9600;
  engine.ClearFaults();
  engine.ClearRequests();
  rc = manager.StartLoadDataLog();
  while (rc == 10) rc = manager.ContinueLoadDataLog();
  EXPECT_EQ(0, rc);
  EXPECT_TRUE(Sent('X').empty());
  EXPECT_EQ(B9600, LineSpeed());
}

// Names each instance after its model, so failures read QZRI or CXQP.
INSTANTIATE_TEST_SUITE_P(Models, RoadsTest, ::testing::Values(Kind::Level, Kind::Conductivity),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                           return info.param == Kind::Level ? std::string("QZRI") : std::string("CXQP");
                         });

using ProgrammingTest = ManagerRig;

// The sum starts from 0u and wraps modulo 2^32. For example, {0xFF, 0x01} gives 256.
uint32_t ByteSum(const std::vector<uint8_t>& bytes) { return std::accumulate(bytes.begin(), bytes.end(), 0u); }

TEST_F(ProgrammingTest, FirmwareAndBootLoaderProgrammingFlushThePendingBlockAndVerifyBySum) {
  // `letter` is the identity used for `Identify`, and `pgmStart` is the address where that model's
  // first program area begins.
  const struct {
    char letter;
    uint32_t pgmStart;  // the program areas end at 0x5EFFF and 0x5F800-0x5FFFF
  } rows[] = {{'O', 0x58000}, {'E', 0x52500}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.letter);
    engine.ClearRequests();
    // The whole 64 KiB flash window is erased before each model, so the peeks see only this row's
    // writes.
    device.Fill(0x50000, 0x10000, 0xFF);
    ASSERT_EQ(0, Identify(row.letter, 2));

    // Three records of the program area, one block's worth together.
    std::vector<char> image(300);
    // Byte i is i*7+1 truncated to 8 bits: byte 0 is 1, byte 1 is 8, and byte 37 is 260, stored as
    // 4.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 1);
    // Load offsets are relative to 0x50000, so 'O' loads at 0x8000 and 'E' at 0x2500.
    const uint32_t offset = row.pgmStart - 0x50000;
    ASSERT_EQ(0, manager.Start_FW_Pgm());
    EXPECT_FALSE(PortFree());
    // The port stays held after the loads, because the records sit in a pending block until
    // `End_FW_Pgm` writes it.
    for (unsigned r = 0; r < 3; ++r) EXPECT_EQ(0, manager.Load_FW_Pgm(offset + 100 * r, &image[100 * r], 100));
    EXPECT_FALSE(PortFree());
    EXPECT_EQ(0, manager.End_FW_Pgm());
    EXPECT_TRUE(PortFree());
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.end()), device.Peek(row.pgmStart, 300));

    std::vector<char> loader(64, 0x3C);
    ASSERT_EQ(0, manager.Start_BL_Pgm());
    // Image offset 0xF000 lands at flash address 0x5F000.
    EXPECT_EQ(0, manager.Load_BL_Pgm(0xF000, loader.data(), 64));
    EXPECT_EQ(0, manager.End_BL_Pgm());
    EXPECT_TRUE(PortFree());
    EXPECT_EQ(std::vector<uint8_t>(64, 0x3C), device.Peek(0x5F000, 64));

    // The read-back covers both program areas: one cycle per block, 10
    // until the sum is complete.
    const uint32_t pgmLength = 0x5F000 - row.pgmStart;
    const uint32_t program = ByteSum(device.Peek(row.pgmStart, pgmLength)) + ByteSum(device.Peek(0x5F800, 0x800));
    // The sum starts at 123, so the reset to 0 done by `StartCalPGMChksum` can be seen.
    unsigned sum = 123;
    ASSERT_EQ(0, manager.StartCalPGMChksum(sum));
    EXPECT_EQ(0u, sum);
    int rc = 10;
    int calls = 0;
    while (rc == 10 && calls < 1000) {
      rc = manager.CalPGMChksum(sum);
      ++calls;
      // Each cycle reads its block and releases the port before returning.
      EXPECT_TRUE(PortFree());
    }
    EXPECT_EQ(0, rc);
    EXPECT_EQ(static_cast<int>((pgmLength + 255) / 256 + 0x800 / 256), calls);
    EXPECT_EQ(program, sum);

    // A sum that differs from the logger's own gives -505.
    EXPECT_EQ(0, manager.VerifyPgmChksum(program));
    EXPECT_EQ(-505, manager.VerifyPgmChksum(program + 1));
    // The boot-loader sum covers the 0x800-byte area except its last four bytes.
    const uint32_t boot = ByteSum(device.Peek(0x5F000, 0x800 - 4));
    EXPECT_EQ(0, manager.VerifyBLChksum(boot));
    EXPECT_EQ(-505, manager.VerifyBLChksum(boot + 1));
    EXPECT_TRUE(PortFree());
  }
}

TEST_F(ProgrammingTest, AFailingLoadClosesThePortAndTheNextRunWritesNothingOfIt) {
  ASSERT_EQ(0, Identify('O', 2));
  const struct {
    const char* name;
    std::function<int()> start;
    std::function<int(unsigned, char*, unsigned)> load;
    std::function<int()> end;
    // `offset` is the image offset, so the flash address is 0x50000 plus offset.
    uint32_t offset;  // the area's first image offset
  } runs[] = {
      {"firmware", [&] { return manager.Start_FW_Pgm(); },
       [&](unsigned a, char* d, unsigned n) { return manager.Load_FW_Pgm(a, d, n); },
       [&] { return manager.End_FW_Pgm(); }, 0x8000},
      {"boot loader", [&] { return manager.Start_BL_Pgm(); },
       [&](unsigned a, char* d, unsigned n) { return manager.Load_BL_Pgm(a, d, n); },
       [&] { return manager.End_BL_Pgm(); }, 0xF000},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    std::vector<char> image(256, 0x11);
    ASSERT_EQ(0, run.start());
    engine.SetStandingFault(SimFault::BadAck());
    int rc = 0;
    // The loop stops at the first failing load, which under the standing fault must be -230.
    for (unsigned r = 0; r < 3 && rc == 0; ++r) rc = run.load(run.offset + 256 * r, image.data(), 256);
    EXPECT_EQ(-230, rc);
    EXPECT_TRUE(PortFree());
    engine.ClearFaults();

    // The aborted run's block stays pending in the model; the next run
    // starts without it, so freshly erased flash gets only its own records.
    device.Fill(0x50000, 0x10000, 0xFF);
    engine.ClearRequests();
    std::vector<char> next(16, 0x22);
    ASSERT_EQ(0, run.start());
    EXPECT_EQ(0, run.load(run.offset + 0x400, next.data(), 16));
    EXPECT_EQ(0, run.end());
    EXPECT_TRUE(PortFree());
    // A single 'D' request carries the new 16-byte record; the aborted run's 256 bytes of 0x11 are
    // never sent.
    EXPECT_EQ(1u, Sent('D').size());
    EXPECT_EQ(std::vector<uint8_t>(16, 0x22), device.Peek(0x50000 + run.offset + 0x400, 16));
    EXPECT_EQ(std::vector<uint8_t>(256, 0xFF), device.Peek(0x50000 + run.offset, 256));
  }
}

using CalibrationHistoryTest = ManagerRig;

TEST_F(CalibrationHistoryTest, SixteenEmptySlotsEndAfterTheSixteenth) {
  CondRainImage image(CondRainImage::kConductivity);
  image.PutCxSettings(CxBlock());
  device.Poke(0, image.Memory());
  // The calibration ring is sixteen 64-byte slots from 0x3FC00, all filled as erased.
  for (unsigned k = 0; k < 16; ++k) device.Fill(0x3FC00 + 64 * k, 64, 0xFF);
  ASSERT_EQ(0, Identify('E', 2));
  engine.ClearRequests();
  CXQ_Cal_Record record;
  int rc = manager.StartReadCalRec(&record);
  int calls = 1;
  // 10 and 20 both keep the loop going, but every empty slot must answer 20. The cap of 40 ends a
  // run that never finishes.
  while ((rc == 10 || rc == 20) && calls < 40) {
    EXPECT_EQ(20, rc);
    EXPECT_TRUE(PortFree());
    rc = manager.NextReadCalRec(&record);
    ++calls;
  }
  EXPECT_EQ(0, rc);
  size_t ringReads = 0;
  // Only reads inside the ring, 0x3FC00 up to 0x40000, are counted; there must be one per slot.
  for (uint32_t a : ReadAddresses()) ringReads += (a >= 0x3FC00 && a < 0x40000) ? 1 : 0;
  EXPECT_EQ(16u, ringReads);
  // Sixteen slots answer 20; the call after the 16th answers 0 without a read.
  EXPECT_EQ(17, calls);
  EXPECT_TRUE(PortFree());
}

// ---------------------------------------------------------------- QZRII

// Image bytes that differ from their neighbours and from erased flash.
std::vector<char> Pattern(size_t n, unsigned step, unsigned first) {
  // Byte i is i*step+first truncated to 8 bits. For example, `Pattern(300, 5, 3)` starts with 3,
  // and its byte 51 is 258, stored as 2.
  std::vector<char> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i * step + first);
  return out;
}

class QzriiRoadsTest : public ManagerRigOf<NGLogger> {
 protected:
  // The refresh runs here, so every QZRII test starts from a refreshed manager. The typeid check
  // confirms that the manager built a QZRII model object for this identity.
  void SetUp() override {
    ManagerRigOf<NGLogger>::SetUp();
    device.SetIdentityOf(NGLogger::Identity{'O', 3, 0});
    device.LoadLevelDemo();
    // The current log is the fixed-interval one of 300 records in slot 1.
    device.SetLogState(1, 1);
    ASSERT_EQ(0, manager.RefreshAllInfo());
    ASSERT_EQ(typeid(QZRII), typeid(*manager.LoggerObj));
  }
};

// 816 is the address that the next test expects among the refresh's reads.
TEST_F(QzriiRoadsTest, TheFullRefreshStopsAtTheFirstFailingStage) { ExpectRefreshStopsAtEachStage(816u); }

TEST_F(QzriiRoadsTest, TheRefreshReadsTheCurrentSlotItselfAndTheDownloadConvertsItsRecords) {
  bool header = false;
  // The read addresses recorded during the `SetUp` refresh must include 816.
  for (uint32_t a : ReadAddresses()) header = header || a == 816u;
  EXPECT_TRUE(header);
  EXPECT_TRUE(PortFree());
  int rc = manager.StartLoadDataLog();
  while (rc == 10) {
    EXPECT_FALSE(PortFree());
    rc = manager.ContinueLoadDataLog();
  }
  EXPECT_EQ(0, rc);
  EXPECT_TRUE(PortFree());
  LoggerLog item;
  int items = 0;
  for (rc = manager.StartConv_log_item(&item); rc == 0 && items < 1000; rc = manager.NextConv_log_item(&item))
    ++items;
  // 300 converted items match the 300-record log in slot 1.
  EXPECT_EQ(300, items);
}

TEST_F(QzriiRoadsTest, AMemoryDumpRunsToTheEndAndTheHighSpeedWrapComesBackTo9600) {
  manager.HighSpeed = true;
  manager.KParam.ID = 'S';
  engine.ClearRequests();
  uint8_t block[256];
  int rc = manager.StartMemDump(block);
  EXPECT_EQ(38400u, manager.BaudRate);
  int steps = 0;
  EXPECT_EQ(0, DumpToEnd(rc, &steps));
  // The dump takes exactly one step per 256-byte block of `kDumpSize`.
  EXPECT_EQ(static_cast<int>(ngmap::kDumpSize / 256), steps);
  EXPECT_EQ(2u, Sent('X').size());
  EXPECT_EQ(9600u, manager.BaudRate);
  EXPECT_EQ(B9600, LineSpeed());
  EXPECT_TRUE(PortFree());
}

TEST_F(QzriiRoadsTest, FirmwareProgrammingFlushesThePendingBlockAndTheReadBackEnds) {
  // Program flash is erased first, so the peek sees only the three loaded records.
  ASSERT_EQ(0, manager.ErasePgmFlash());
  std::vector<char> image = Pattern(300, 5, 3);
  const uint32_t offset = ngmap::kPgmStart - ngmap::kFlashBase;
  ASSERT_EQ(0, manager.Start_FW_Pgm());
  for (unsigned r = 0; r < 3; ++r) EXPECT_EQ(0, manager.Load_FW_Pgm(offset + 100 * r, &image[100 * r], 100));
  EXPECT_FALSE(PortFree());
  EXPECT_EQ(0, manager.End_FW_Pgm());
  EXPECT_TRUE(PortFree());
  EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.end()), device.Peek(ngmap::kPgmStart, 300));

  unsigned sum = 0;
  ASSERT_EQ(0, manager.StartCalPGMChksum(sum));
  int rc = 10;
  int calls = 0;
  while (rc == 10 && calls < 10000) {
    rc = manager.CalPGMChksum(sum);
    ++calls;
  }
  EXPECT_EQ(0, rc);
  // More than one call shows that the read-back runs over several cycles rather than finishing at
  // once.
  EXPECT_GT(calls, 1);
  EXPECT_TRUE(PortFree());

  // The logger checks its program areas against the sum it is given.
  const uint32_t program = ByteSum(device.Peek(ngmap::kPgmStart, ngmap::kPgmEnd - ngmap::kPgmStart + 1)) +
                           ByteSum(device.Peek(ngmap::kPgm2Start, ngmap::kPgm2End - ngmap::kPgm2Start + 1));
  EXPECT_EQ(program, sum);
  EXPECT_EQ(0, manager.VerifyPgmChksum(program));
  EXPECT_EQ(-505, manager.VerifyPgmChksum(program + 1));
  EXPECT_TRUE(PortFree());
}

TEST_F(QzriiRoadsTest, BootLoaderProgrammingHoldsTheLastBlockUntilTheEnd) {
  ASSERT_EQ(0, manager.EraseBLFlash());
  // Snapshot of the erased area; the flash must still equal it after both loads, because the last
  // block is held until `End_BL_Pgm`.
  const std::vector<uint8_t> erased = device.Peek(ngmap::kBLStart, 200);
  std::vector<char> loader = Pattern(200, 3, 7);
  const uint32_t offset = ngmap::kBLStart - ngmap::kFlashBase;
  ASSERT_EQ(0, manager.Start_BL_Pgm());
  for (unsigned r = 0; r < 2; ++r) EXPECT_EQ(0, manager.Load_BL_Pgm(offset + 100 * r, &loader[100 * r], 100));
  EXPECT_FALSE(PortFree());
  EXPECT_EQ(erased, device.Peek(ngmap::kBLStart, 200));
  EXPECT_EQ(0, manager.End_BL_Pgm());
  EXPECT_TRUE(PortFree());
  EXPECT_EQ(std::vector<uint8_t>(loader.begin(), loader.end()), device.Peek(ngmap::kBLStart, 200));
}

TEST_F(QzriiRoadsTest, TheInformationMemoryIsReadAndWrittenBack) {
  ASSERT_EQ(0, manager.RefreshInfoMem());
  // The copy taken here is sent back unchanged, and the values read again must match it.
  const struct_Info_FLASH_param read = manager.InfoFlash;
  ASSERT_EQ(0, manager.SendInfoMem());
  EXPECT_FALSE(Sent('D').empty());
  manager.InfoFlash = {};
  ASSERT_EQ(0, manager.RefreshInfoMem());
  EXPECT_EQ(read.Serial, manager.InfoFlash.Serial);
  EXPECT_EQ(read.FW_Chksum, manager.InfoFlash.FW_Chksum);
  EXPECT_TRUE(PortFree());
}

// Both 64-byte blocks, each read on its own as the identity is read.
TEST_F(QzriiRoadsTest, TheInformationBlockReadsErasedOnlyWhenBothHalvesDo) {
  engine.ClearRequests();
  ExpectErasedOnlyWhenEveryByteReadsFF(manager, device, ngmap::kInfoMemA, 2 * ngmap::kInfoMemHalf);
  const std::vector<uint32_t> reads = ReadAddresses();
  // Four rows each read block A and then block B, so the eight reads must alternate, starting with
  // A.
  ASSERT_EQ(8u, reads.size());
  for (size_t i = 0; i < reads.size(); ++i)
    EXPECT_EQ(i % 2 == 0 ? ngmap::kInfoMemA : ngmap::kInfoMemB, reads[i]);
  EXPECT_TRUE(PortFree());
}

}  // namespace
