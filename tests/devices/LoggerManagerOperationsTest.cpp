// The logger manager's single-cycle and stepwise operations against a
// simulated logger: the port cycle, link settings, waits, slot choice,
// access codes and result mapping.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>

#include "logger/CXQ_Cal_Record.h"
#include "devices/ManagerRig.h"
#include "platform/Time.h"
#include "platform/TtyPort.h"
#include "support/FirstGenImage.h"

namespace {

class OperationsTest : public ManagerRig {
 protected:
  // A first-generation level logger with a valid settings block and data
  // headers, identified as a QZRI.
  void AttachFirstGen(const std::string& firmware = "3.500") {
    // The image holds a settings block started at 1700000000 and one log in slot 1 with a
    // ten-sample ramp, placed at address 0.
    FirstGenImage image;
    FgBlock block;
    block.startTime = 1700000000;
    image.PutSettings(block);
    FgLog log;
    log.slot = 1;
    log.samples = FgLog::Ramp(10);
    image.PutLog(log);
    device.Poke(0, image.Memory());
    // Identifying as O with hardware 2 makes the model a QZRI, as the identity test table shows;
    // the firmware text becomes the version.
    ASSERT_EQ(0, Identify('O', 2, firmware));
    // Requests and waits are cleared so each test sees only its own traffic.
    engine.ClearRequests();
    sleeps.Clear();
  }

  // Returns the parameters of the last frame sent with that command letter, or an empty vector if
  // none was sent.
  std::vector<uint8_t> Params(char command) const {
    const std::vector<SimRequest> sent = Sent(command);
    return sent.empty() ? std::vector<uint8_t>() : sent.back().params;
  }
};

struct Operation {
  const char* name;
  std::function<int(LoggerManager&)> run;
};

// The buffers are static so the capture-free lambdas can use them and they outlive each call.
std::vector<Operation> SingleCycleOperations() {
  static struct_CQ_Data items[20];
  static struct_diag_info diag;
  static CXQ_Cal_Record record;
  static struct_Info_FLASH_param info;
  static float constants[2] = {1.5f, 2.5f};
  static unsigned char test[4] = {0x0F, 0xFF, 0, 0};
  static unsigned char result[4];
  static unsigned sum;
  // The sums, mode and erase flags are outputs nothing checks; they only give the calls somewhere
  // to write.
  static char mode;
  static bool erased;
  return {
      {"RefreshLoggerInfo", [](LoggerManager& m) { return m.RefreshLoggerInfo(); }},
      {"RefreshLoggerStatus", [](LoggerManager& m) { return m.RefreshLoggerStatus(); }},
      {"RefreshSettingHeader", [](LoggerManager& m) { return m.RefreshSettingHeader(); }},
      {"RefreshDataHeader", [](LoggerManager& m) { return m.RefreshDataHeader(); }},
      {"GetPreviousDataHeader", [](LoggerManager& m) { return m.GetPreviousDataHeader(); }},
      {"SendSettingHeader", [](LoggerManager& m) { return m.SendSettingHeader(); }},
      {"GetLoggerTime", [](LoggerManager& m) { return m.GetLoggerTime(&sum); }},
      {"SetLoggerTime", [](LoggerManager& m) { return m.SetLoggerTime(1797244215u); }},
      {"StartLogging", [](LoggerManager& m) { return m.StartLogging(1797244215u); }},
      {"SetLoggerTime local", [](LoggerManager& m) { return m.SetLoggerTime(wxDateTime(static_cast<time_t>(1797244215))); }},
      {"StartLogging local", [](LoggerManager& m) { return m.StartLogging(wxDateTime(static_cast<time_t>(1797244215))); }},
      {"StopLogging", [](LoggerManager& m) { return m.StopLogging(1797244215u); }},
      {"StopLogging local", [](LoggerManager& m) { return m.StopLogging(wxDateTime(static_cast<time_t>(1797244215))); }},
      {"GetRTReading", [](LoggerManager& m) { return m.GetRTReading(items, 4); }},
      {"GetRT_RawReading", [](LoggerManager& m) { return m.GetRT_RawReading(items, 4); }},
      {"GetRT_CalReading", [](LoggerManager& m) { return m.GetRT_CalReading(items, 4); }},
      {"UpdateDiagInfo", [](LoggerManager& m) { return m.UpdateDiagInfo(&diag); }},
      {"ClearLifeTimeParam", [](LoggerManager& m) { return m.ClearLifeTimeParam(); }},
      {"ClearBeta_Text_LED", [](LoggerManager& m) { return m.ClearBeta_Text_LED(); }},
      {"ResetFramParam", [](LoggerManager& m) { return m.ResetFramParam(); }},
      {"RestoreFactoryCal", [](LoggerManager& m) { return m.RestoreFactoryCal(); }},
      {"ProgramCalConstant", [](LoggerManager& m) { return m.ProgramCalConstant(constants, 2); }},
      {"Calibrate_Logger", [](LoggerManager& m) { return m.Calibrate_Logger(1, 2); }},
      {"StartReadCalRec", [](LoggerManager& m) { return m.StartReadCalRec(&record); }},
      {"NextReadCalRec", [](LoggerManager& m) { return m.NextReadCalRec(&record); }},
      {"RunSelfTest", [](LoggerManager& m) { return m.RunSelfTest(test, 4, result); }},
      {"UnlockPassword", [](LoggerManager& m) { return m.UnlockPassword(&mode); }},
      {"EnterBootStrap", [](LoggerManager& m) { return m.EnterBootStrap(); }},
      {"EnterBootStrapFromBootApp", [](LoggerManager& m) { return m.EnterBootStrapFromBootApp(); }},
      {"EnterApp", [](LoggerManager& m) { return m.EnterApp(); }},
      {"RefreshInfoMem", [](LoggerManager& m) { return m.RefreshInfoMem(); }},
      {"SendInfoMem", [](LoggerManager& m) { return m.SendInfoMem(); }},
      {"InfoMemErased", [](LoggerManager& m) { return m.InfoMemErased(&erased); }},
      {"UpdateFWInfo", [](LoggerManager& m) { return m.UpdateFWInfo(&info); }},
      {"Read_Logger_BL_info", [](LoggerManager& m) { return m.Read_Logger_BL_info(); }},
      {"ErasePgmFlash", [](LoggerManager& m) { return m.ErasePgmFlash(); }},
      {"EraseBLFlash", [](LoggerManager& m) { return m.EraseBLFlash(); }},
      {"EraseInfoMemFlash", [](LoggerManager& m) { return m.EraseInfoMemFlash(); }},
      {"VerifyPgmChksum", [](LoggerManager& m) { return m.VerifyPgmChksum(0); }},
      {"VerifyBLChksum", [](LoggerManager& m) { return m.VerifyBLChksum(0); }},
      {"StartCalPGMChksum", [](LoggerManager& m) { return m.StartCalPGMChksum(sum); }},
      {"CalPGMChksum", [](LoggerManager& m) { return m.CalPGMChksum(sum); }},
      {"SwitchSlot", [](LoggerManager& m) { return m.SwitchSlot(1, 2); }},
  };
}

TEST_F(OperationsTest, EveryOperationLeavesThePortFreeAfterSuccessAndAfterFailure) {
  AttachFirstGen();
  // Each operation runs once on a clean link and once with every answer refused.
  for (const Operation& op : SingleCycleOperations()) {
    SCOPED_TRACE(op.name);
    // The previous pass left a standing fault, so it is cleared before the clean run.
    engine.ClearFaults();
    op.run(manager);
    EXPECT_TRUE(PortFree());
    engine.SetStandingFault(SimFault::BadAck());
    op.run(manager);
    EXPECT_TRUE(PortFree());
  }
}

// A port that does not open restarts no logger: the mode changes wait for
// nothing either.
TEST_F(OperationsTest, EveryOperationOnAMissingPortGivesMinus220AtOnceAndSendsNothing) {
  // The first-generation logger is attached so a port failure is the only cause of -220.
  AttachFirstGen();
  manager.PortName = dir.File("no-such-port");
  for (const Operation& op : SingleCycleOperations()) {
    SCOPED_TRACE(op.name);
    sleeps.Clear();
    EXPECT_EQ(-220, op.run(manager));
    // No wait is recorded, so the -220 comes before any mode-change pause.
    EXPECT_EQ(std::vector<uint32_t>{}, sleeps.Waits());
  }
  EXPECT_EQ(0u, engine.RequestCount());
}

TEST_F(OperationsTest, WhileADumpHoldsThePortEveryOtherOperationGivesMinus220AtOnce) {
  AttachFirstGen();
  uint8_t block[256];
  // The dump's first step holds the port open across calls.
  ASSERT_EQ(10, manager.StartMemDump(block));
  EXPECT_FALSE(PortFree());
  for (const Operation& op : SingleCycleOperations()) {
    SCOPED_TRACE(op.name);
    sleeps.Clear();
    // Each operation gives -220 without sleeping while the dump holds the port.
    EXPECT_EQ(-220, op.run(manager));
    EXPECT_EQ(std::vector<uint32_t>{}, sleeps.Waits());
  }
  int steps = 0;
  // The remaining steps run to the end of memory, one per 256-byte block, as the next check
  // counts.
  EXPECT_EQ(0, DumpToEnd(10, &steps));
  EXPECT_EQ(static_cast<int>(FirstGenImage::kMemorySize / 256), steps);
  EXPECT_TRUE(PortFree());
  // Once the dump ends the port is free and a normal read succeeds.
  EXPECT_EQ(0, manager.RefreshLoggerStatus());
}

TEST_F(OperationsTest, EveryTaskThatHoldsThePortShutsOutTheOthersUntilItEnds) {
  // The memory dump's case is above.
  AttachFirstGen();
  // The test bytes for the two-part self-test.
  unsigned char test[4] = {0x0F, 0xFF, 0, 0};
  const struct {
    const char* name;
    std::function<int()> start;
    std::function<int()> end;
  } tasks[] = {
      {"firmware programming", [&] { return manager.Start_FW_Pgm(); }, [&] { return manager.End_FW_Pgm(); }},
      {"boot-loader programming", [&] { return manager.Start_BL_Pgm(); }, [&] { return manager.End_BL_Pgm(); }},
      {"two-part self-test", [&] { return manager.StartSelfTest(test, 4); },
       [&] {
         // The buffer takes two result bytes; length starts above that and is reported back.
         unsigned char result[2];
         unsigned length = 5;
         return manager.GetSelfTestResult(result, &length);
       }},
  };
  for (const auto& task : tasks) {
    SCOPED_TRACE(task.name);
    ASSERT_EQ(0, task.start());
    EXPECT_FALSE(PortFree());
    for (const Operation& op : SingleCycleOperations()) {
      SCOPED_TRACE(op.name);
      // Every single-cycle operation is shut out while the task holds the port.
      EXPECT_EQ(-220, op.run(manager));
    }
    EXPECT_EQ(0, task.end());
    EXPECT_TRUE(PortFree());
    // After the task ends, an ordinary read opens the port again.
    EXPECT_EQ(0, manager.RefreshLoggerStatus());
  }
}

TEST_F(OperationsTest, AFailedReadKeepsTheRecordAndTheNextOperationOpensNormally) {
  AttachFirstGen();
  // The records are filled with known values so a failed read can be shown to leave them
  // unchanged.
  manager.InfoFlash.Serial = 0x123456;
  manager.BLParam.Chksum = 77;
  manager.MParam.Counter1 = 5;
  engine.SetStandingFault(SimFault::BadAck());
  EXPECT_EQ(-230, manager.RefreshInfoMem());
  EXPECT_EQ(-230, manager.Read_Logger_BL_info());
  EXPECT_EQ(-230, manager.RefreshLoggerStatus());
  EXPECT_EQ(0x123456u, manager.InfoFlash.Serial);
  EXPECT_EQ(77u, manager.BLParam.Chksum);
  EXPECT_EQ(5u, manager.MParam.Counter1);
  engine.ClearFaults();
  // With the fault cleared, the next operation opens the port and succeeds.
  EXPECT_EQ(0, manager.RefreshInfoMem());

  // The version read, the checksum read refused: the record stays whole.
  device.Poke(0x5F7FA, {2, 5, 0x12, 0x34, 0x56, 0x78});
  manager.BLParam.Version = 9.5f;
  // The first exchange succeeds and the next three are refused, the three attempts of the second
  // read.
  engine.QueueFaults({SimFault::None(), SimFault::BadAck(), SimFault::BadAck(), SimFault::BadAck()});
  EXPECT_EQ(-230, manager.Read_Logger_BL_info());
  // The version was read, but it is not stored because the checksum read failed.
  EXPECT_EQ(9.5f, manager.BLParam.Version);
  EXPECT_EQ(77u, manager.BLParam.Chksum);
  engine.ClearFaults();
  ASSERT_EQ(0, manager.Read_Logger_BL_info());
  EXPECT_NEAR(2.005f, manager.BLParam.Version, 1e-6);
  EXPECT_EQ(0x12345678u, manager.BLParam.Chksum);
}

// ---------------------------------------------------------------- link settings

TEST_F(OperationsTest, ASelfTestAnsweredAfterOneSecondSucceedsAndLeaves600) {
  AttachFirstGen();
  // The reply comes after a full second, more than the 600 ms the self-test leaves behind, yet the
  // call still succeeds.
  engine.QueueFaults({SimFault::Delay(1000)});
  unsigned char test[4] = {0x0F, 0xFF, 0, 0};
  unsigned char result[2] = {0, 0};
  EXPECT_EQ(0, manager.RunSelfTest(test, 4, result));
  uint8_t retries = 0;
  uint32_t timeout = 0;
  LinkSettings(&retries, &timeout);
  EXPECT_EQ(600u, timeout);
  EXPECT_EQ(3, retries);
}

TEST_F(OperationsTest, AnEraseAnsweredAfterOneSecondSucceedsAndASilentOneFailsBothLeave500) {
  AttachFirstGen();
  uint8_t retries = 0;
  uint32_t timeout = 0;
  engine.QueueFaults({SimFault::Delay(1000)});
  // A reply delayed by a second still succeeds.
  EXPECT_EQ(0, manager.EraseInfoMemFlash());
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x69, 0xFF, 0x00, 0x01, 0x6C, 0xEC}), Sent('I').back().frame);
  LinkSettings(&retries, &timeout);
  EXPECT_EQ(500u, timeout);
  engine.SetStandingFault(SimFault::Silence());
  // A silent erase gives -200 and leaves the same 500 ms time-out as a successful one.
  EXPECT_EQ(-200, manager.EraseInfoMemFlash());
  LinkSettings(&retries, &timeout);
  EXPECT_EQ(500u, timeout);
  EXPECT_EQ(3, retries);
}

TEST_F(OperationsTest, ASelfTestAnsweredWithABadCrcIsSentThreeTimes) {
  AttachFirstGen();
  engine.SetStandingFault(SimFault::BadCrc());
  unsigned char test[4] = {0x0F, 0xFF, 0, 0};
  unsigned char result[2] = {0, 0};
  // A bad CRC on every reply gives -210 after three frames.
  EXPECT_EQ(-210, manager.RunSelfTest(test, 4, result));
  EXPECT_EQ(3u, Sent('Z').size());
  EXPECT_TRUE(PortFree());
}

// ---------------------------------------------------------------- waits

TEST_F(OperationsTest, EnteringTheBootLoaderWaitsAfterHAndAfterTheLoaderAnswered) {
  AttachFirstGen();
  // Device mode 3 is the one in which boot-loader entry succeeds; modes 0 and 2 below give -260.
  device.SetDeviceMode(3);
  EXPECT_EQ(0, manager.EnterBootStrap());
  // The first three waits come before and around H; the 2000 ms wait comes only after the boot
  // loader has answered.
  EXPECT_EQ((std::vector<uint32_t>{100, 50, 100, 2000}), sleeps.Waits());
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x68, 0xFF, 0x01, 0xEC, 0x01}), Sent('H').back().frame);
  EXPECT_TRUE(PortFree());

  engine.ClearRequests();
  sleeps.Clear();
  EXPECT_EQ(0, manager.EnterBootStrapFromBootApp());
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x68, 0xFF, 0x80, 0x6F}), Sent('H').back().frame);

  for (uint8_t mode : {0, 2}) {
    SCOPED_TRACE(mode);
    device.SetDeviceMode(mode);
    sleeps.Clear();
    EXPECT_EQ(-260, manager.EnterBootStrap());
    // In modes 0 and 2 the 2000 ms wait is skipped.
    EXPECT_EQ((std::vector<uint32_t>{100, 50, 100}), sleeps.Waits());
  }
}

TEST_F(OperationsTest, EnterAppWaitsForTheApplicationAlsoAfterAFailedJ) {
  AttachFirstGen();
  EXPECT_EQ(0, manager.EnterApp());
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x6A, 0xFF, 0xE0, 0x6E}), Sent('J').back().frame);
  // The call waits 2000 ms for the application after J.
  EXPECT_EQ(2000u, sleeps.Waits().back());
  engine.SetStandingFault(SimFault::BadAck());
  sleeps.Clear();
  EXPECT_EQ(-230, manager.EnterApp());
  // The 2000 ms wait follows J even when J is refused.
  EXPECT_EQ(2000u, sleeps.Waits().back());
}

TEST_F(OperationsTest, TheParameterResetRestartsTheLoggerWithPausesAroundH) {
  AttachFirstGen();
  EXPECT_EQ(0, manager.ResetFramParam());
  const std::string letters = Letters();
  ASSERT_GE(letters.size(), 2u);
  // The parameter reset ends by sending H and then J, recorded in lower case.
  EXPECT_EQ("hj", letters.substr(letters.size() - 2));
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x68, 0xFF, 0x00, 0x2C, 0xC0}), Sent('H').back().frame);
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x6A, 0xFF, 0xE0, 0x6E}), Sent('J').back().frame);
  const std::vector<uint32_t> waits = sleeps.Waits();
  ASSERT_GE(waits.size(), 3u);
  EXPECT_EQ(100u, waits.front());
  // The last two waits are the 50 ms pauses around H.
  EXPECT_EQ((std::vector<uint32_t>{50, 50}), std::vector<uint32_t>(waits.end() - 2, waits.end()));
}

TEST_F(OperationsTest, TheParameterResetStopsAtTheFirstRefusedStep) {
  AttachFirstGen();
  ASSERT_EQ(0, manager.ResetFramParam());
  const std::string clean = Letters();
  ASSERT_GE(clean.size(), 3u);
  // Leaving out the closing h and j gives the number of exchanges the reset itself takes.
  const size_t resetExchanges = clean.size() - 2;
  // Counts the 50 ms pauses, which belong to the restart.
  const auto pauses = [this] {
    const std::vector<uint32_t> waits = sleeps.Waits();
    return std::count(waits.begin(), waits.end(), 50u);
  };
  const auto cleanPauses = pauses();

  // The reset itself refused: no restart and no pause.
  engine.ClearRequests();
  sleeps.Clear();
  // The three refused attempts fail the reset's first exchange.
  engine.QueueFaults({SimFault::BadAck(), SimFault::BadAck(), SimFault::BadAck()});
  EXPECT_EQ(-230, manager.ResetFramParam());
  // Neither h nor j appears, so no restart was tried.
  EXPECT_EQ(std::string::npos, Letters().find_first_of("hj"));
  EXPECT_EQ(0, pauses());
  EXPECT_TRUE(PortFree());

  // H refused: its error comes back and J is not sent.
  engine.ClearRequests();
  sleeps.Clear();
  // The reset's own exchanges succeed and the next three, all for H, are refused.
  std::vector<SimFault> faults(resetExchanges, SimFault::None());
  faults.insert(faults.end(), 3, SimFault::BadAck());
  engine.QueueFaults(faults);
  EXPECT_EQ(-230, manager.ResetFramParam());
  // After H is refused three times, J never follows.
  EXPECT_EQ(clean.substr(0, resetExchanges) + "hhh", Letters());
  // One 50 ms pause fewer than a clean run, since the pause after a successful H never comes.
  EXPECT_EQ(cleanPauses - 1, pauses());
  EXPECT_TRUE(PortFree());
}

TEST_F(OperationsTest, TheBootLoaderEntryDoesNotDependOnTheAnswerToH) {
  // The logger restarts on H and may not answer it properly.
  AttachFirstGen();
  device.SetDeviceMode(3);
  // All three attempts at H get a bad acknowledgement, yet entry goes on to the access code and
  // the long wait.
  engine.QueueFaults({SimFault::BadAck(), SimFault::BadAck(), SimFault::BadAck()});
  EXPECT_EQ(0, manager.EnterBootStrap());
  EXPECT_EQ(3u, Sent('H').size());
  // The access code is sent once after H.
  EXPECT_EQ(1u, Sent('Y').size());
  const std::vector<uint32_t> waits = sleeps.Waits();
  ASSERT_GE(waits.size(), 3u);
  EXPECT_EQ((std::vector<uint32_t>{50, 100, 2000}), std::vector<uint32_t>(waits.end() - 3, waits.end()));
  EXPECT_TRUE(PortFree());
}

TEST_F(OperationsTest, TheJigGetsTwoRawWrites20MsApart) {
  AttachFirstGen();
  // Earlier raw bytes are cleared so only the slot switch's bytes are compared.
  engine.ClearRawInput();
  EXPECT_EQ(0, manager.SwitchSlot(5, 0x21));
  // The bytes arrive on their own, so real time is polled for at most 500 ms until all eight are
  // there.
  for (int i = 0; i < 100 && engine.RawInput().size() < 8; ++i) RealSleepMs(5);
  // The same four raw bytes are written twice, not as a framed request.
  EXPECT_EQ((std::vector<uint8_t>{0x03, 0x05, 0xFC, 0x21, 0x03, 0x05, 0xFC, 0x21}), engine.RawInput());
  EXPECT_EQ((std::vector<uint32_t>{100, 20}), sleeps.Waits());
  // No framed request was sent.
  EXPECT_EQ(0u, engine.RequestCount());
  EXPECT_TRUE(PortFree());
}

TEST_F(OperationsTest, AJigWriteIntoAHungUpLineIsReportedAfterTheClose) {
  AttachFirstGen();
  // The simulated device hangs up once it receives input.
  engine.SetHangUpOnInput(true);
  // The pause between the writes lasts until the device has hung up.
  SetSleepHook([&](uint32_t ms) {
    if (ms == 20)
      for (int i = 0; i < 200 && !engine.HungUp(); ++i) RealSleepMs(5);
  });
  const int rc = manager.SwitchSlot(5, 0x21);
  // The hook is cleared right away so it cannot affect later waits.
  ClearSleepHook();
  EXPECT_NE(0, rc);
  // The error is reported and the port is closed.
  EXPECT_FALSE(manager.SerialPort.IsOpen());
}

// ---------------------------------------------------------------- slots

struct SlotRow {
  char letter;
  unsigned hardware;
  // The slot's status character as the simulated logger reports it.
  uint32_t headerSize;  // where the model keeps data header n: headerSize * n
  char status;
  // The slot RefreshDataHeader must read.
  int dataSlot;      // -1: -210 and no read
  // The slot GetPreviousDataHeader must read.
  int previousSlot;  // -1: -210 and no read
};

TEST_F(OperationsTest, TheHeaderSlotFollowsTheStatusSlotAndTheLoggerKind) {
  // Hardware 2 reads the slot after the status and the status slot as previous: status 7 gives
  // slot 8 at 430 * 8 = 3440. Hardware 3 reads the status slot itself and the one before it,
  // wrapping from 0 to 15. The status G is refused by one read or the other, depending on the
  // hardware.
  const SlotRow rows[] = {
      {'O', 2, 430, 'F', 0, 15},  {'O', 2, 430, '0', 1, 0},   {'O', 2, 430, '7', 8, 7},
      {'E', 2, 472, 'F', 0, 15},  {'E', 2, 472, '0', 1, 0},   {'O', 3, 816, 'F', 15, 14},
      {'O', 3, 816, '0', 0, 15},  {'O', 3, 816, 'G', -1, 15}, {'O', 2, 430, 'G', 0, -1},
  };
  for (const SlotRow& row : rows) {
    SCOPED_TRACE(std::string(1, row.letter) + std::to_string(row.hardware) + " status " + row.status);
    ASSERT_EQ(0, Identify(row.letter, row.hardware));
    device.SetStatusSlot(row.status);
    ASSERT_EQ(0, manager.RefreshLoggerStatus());
    // Pass 0 reads the data header and pass 1 the previous one.
    for (int pass = 0; pass < 2; ++pass) {
      const int slot = pass == 0 ? row.dataSlot : row.previousSlot;
      engine.ClearRequests();
      const int rc = pass == 0 ? manager.RefreshDataHeader() : manager.GetPreviousDataHeader();
      if (slot < 0) {
        EXPECT_EQ(-210, rc) << pass;
        // A refused slot gives -210 before any read frame is sent.
        EXPECT_TRUE(Sent('C').empty()) << pass;
      } else {
        ASSERT_FALSE(ReadAddresses().empty()) << pass;
        // The first read address is the header size times the slot.
        EXPECT_EQ(row.headerSize * static_cast<unsigned>(slot), ReadAddresses().front()) << pass;
      }
      EXPECT_TRUE(PortFree());
    }
  }
}

TEST_F(OperationsTest, ThePreviousHeaderChainEndsWithThePreviousSlotAndStopsAtAFailingStage) {
  const struct {
    unsigned hardware;
    uint32_t headerSize;
    int slot;
    int dataSlot;  // the slot the data-header chain reads instead
  } rows[] = {{3, 816, 4, 5}, {2, 430, 5, 6}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.hardware);
    device.SetIdentityOf('O', row.hardware);
    // Status 5 makes the previous slot 4 on hardware 3 and 5 on hardware 2, while the data chain
    // would read 5 and 6.
    device.SetStatusSlot('5');
    engine.ClearFaults();
    engine.ClearRequests();
    EXPECT_EQ(0, manager.RefreshAllPreHdrInfo());
    const std::vector<SimRequest> sent = engine.Requests();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ('k', sent[0].letter);
    // After the status request comes this fixed frame.
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x6D, 0xFF, 0xD0, 0x6C}), sent[1].frame);
    const std::vector<uint32_t> reads = ReadAddresses();
    const auto read = [&](int slot) {
      return std::count(reads.begin(), reads.end(), row.headerSize * static_cast<unsigned>(slot)) > 0;
    };
    EXPECT_TRUE(read(row.slot));
    // The data slot is never read, so the chain reads only the previous header.
    EXPECT_FALSE(read(row.dataSlot));
    EXPECT_TRUE(PortFree());

    // A refused status ends the chain: nothing is read after it.
    engine.ClearRequests();
    // The first exchange succeeds and the status is then refused three times, so the chain stops
    // at four requests.
    engine.QueueFaults({SimFault::None(), SimFault::BadAck(), SimFault::BadAck(), SimFault::BadAck()});
    EXPECT_EQ(-230, manager.RefreshAllPreHdrInfo());
    EXPECT_EQ(4u, engine.RequestCount());
    EXPECT_TRUE(PortFree());
  }
}

TEST_F(OperationsTest, OnlyTheCurrentHeaderReadStoresTheVersionsAndTheHardwareId) {
  AttachFirstGen("2.500");
  ASSERT_EQ(0, manager.RefreshLoggerStatus());
  LoggerSettings& h = manager.LoggerObj->DataHeader;
  const auto mark = [&h] {
    h.HW_ID = 77;
    h.HW_Version = 9.0f;
    h.FW_Version = 9.0f;
  };
  engine.SetStandingFault(SimFault::BadAck());
  mark();
  // A failed previous-header read leaves the marked values.
  EXPECT_EQ(-230, manager.GetPreviousDataHeader());
  EXPECT_EQ(77u, h.HW_ID);
  EXPECT_FLOAT_EQ(9.0f, h.HW_Version);
  EXPECT_FLOAT_EQ(9.0f, h.FW_Version);
  mark();
  // A failed current-header read still writes ID 0, hardware 2 and firmware 2.5, from the identity
  // and the 2.500 firmware.
  EXPECT_EQ(-230, manager.RefreshDataHeader());
  EXPECT_EQ(0u, h.HW_ID);
  EXPECT_FLOAT_EQ(2.0f, h.HW_Version);
  EXPECT_FLOAT_EQ(2.5f, h.FW_Version);
}

TEST_F(OperationsTest, OldSettingsFirmwareTakesTheStartTimeForTheLastTimeWhateverTheRead) {
  // The settings block holds one time for both, so the copy shows after a
  // failed read, which leaves the two times apart.
  const struct {
    const char* firmware;
    bool copy;
  } rows[] = {{"3.001", true}, {"3.002", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.firmware);
    engine.ClearFaults();
    // E with hardware 2 gives HW_ID 60 in the checks below.
    ASSERT_EQ(0, Identify('E', 2, row.firmware));
    LoggerSettings& s = manager.LoggerObj->CurrentSettings;
    s.StartTime = 1700000000;
    s.LastTime = 1650000000;
    engine.SetStandingFault(SimFault::BadAck());
    EXPECT_EQ(-230, manager.RefreshSettingHeader());
    // Firmware 3.001 copies the start time into the last time even after a failed read; 3.002
    // leaves it alone.
    EXPECT_EQ(row.copy ? 1700000000u : 1650000000u, s.LastTime);
    EXPECT_EQ(60u, s.HW_ID);
    EXPECT_FLOAT_EQ(2.0f, s.HW_Version);
    // The firmware version is the identity's text read as a number.
    EXPECT_FLOAT_EQ(static_cast<float>(std::atof(row.firmware)), s.FW_Version);
    EXPECT_TRUE(PortFree());
  }
}

TEST_F(OperationsTest, OldHeaderFirmwareTakesTheStartTimeForTheLastTime) {
  FirstGenImage image;
  image.PutSettings(FgBlock());
  FgLog log;
  log.slot = 1;
  // The backup header's start time differs from the block's, so the copy can be seen.
  log.startTime = 1600000000;  // the backup header's, apart from the block's
  log.samples = FgLog::Ramp(10);
  image.PutLog(log);
  device.Poke(0, image.Memory());
  const struct {
    const char* firmware;
    bool copy;
  } rows[] = {{"1.999", true}, {"2.000", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.firmware);
    ASSERT_EQ(0, Identify('O', 2, row.firmware));
    ASSERT_EQ(0, manager.RefreshLoggerStatus());
    EXPECT_EQ(0, manager.RefreshDataHeader());
    const LoggerSettings& h = manager.LoggerObj->DataHeader;
    EXPECT_EQ(1600000000u, h.StartTime);
    // Firmware 1.999 copies the start time into the last time; 2.000 keeps 1700000000.
    EXPECT_EQ(row.copy ? 1600000000u : 1700000000u, h.LastTime);
    EXPECT_EQ(0u, h.HW_ID);
    EXPECT_FLOAT_EQ(2.0f, h.HW_Version);
  }
}

// ---------------------------------------------------------------- access codes

TEST_F(OperationsTest, TheAccessCodeFollowsTheIdentity) {
  const std::vector<uint8_t> first = {0x11, 0x22, 0x33, 0x44};
  const std::vector<uint8_t> second = {0x55, 0x66, 0x77, 0x88};
  char mode = 0;
  // Before any identification, the placeholder model sends the second code.
  device.SetAccessCodeKey("manager2");
  EXPECT_EQ(0, manager.UnlockPassword(&mode));
  EXPECT_EQ(second, Params('Y'));
  // The mode returned is the simulated device's mode, 3 before any was set.
  EXPECT_EQ(3, mode);
  const struct {
    char letter;
    unsigned hardware;
    bool first;
  } rows[] = {{'O', 3, true}, {'O', 4, true}, {'O', 2, false}, {'E', 2, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(1, row.letter) + std::to_string(row.hardware));
    Identify(row.letter, row.hardware);
    device.SetAccessCodeKey(row.first ? "manager1" : "manager2");
    // Setting the device mode to 7 shows that the returned mode comes from the device.
    device.SetDeviceMode(7);
    EXPECT_EQ(0, manager.UnlockPassword(&mode));
    EXPECT_EQ(row.first ? first : second, Params('Y'));
    EXPECT_EQ(7, mode);
  }
}

TEST_F(OperationsTest, ALoggerThatGaveNoIdentityIsTakenIntoTheBootLoaderWithTheSecondCode) {
  // The firmware program's road: no identity reply, a model from the
  // image's type, then the boot loader.
  engine.SetStandingFault(SimFault::Silence());
  // The silent logger leaves the placeholder model.
  ASSERT_EQ(-200, manager.RefreshLoggerInfo());
  engine.ClearFaults();
  // Type 0 with hardware 2 picks a QZRI from the image.
  manager.CreateLoggerObj(0, 2);
  device.SetDeviceMode(3);
  EXPECT_EQ(0, manager.EnterBootStrap());
  // That model sends the second code into the boot loader.
  EXPECT_EQ((std::vector<uint8_t>{0x55, 0x66, 0x77, 0x88}), Params('Y'));
  EXPECT_TRUE(PortFree());
}

TEST_F(OperationsTest, ARefusedCodeStopsTheBootLoaderEntryWithoutTheLongWait) {
  AttachFirstGen();
  // The device expects the first code, so this model's code is refused.
  device.SetAccessCodeKey("manager1");
  EXPECT_EQ(-200, manager.EnterBootStrap());
  // No 2000 ms wait follows a refused code.
  for (uint32_t ms : sleeps.Waits()) EXPECT_NE(2000u, ms);
  EXPECT_TRUE(PortFree());
}

TEST_F(OperationsTest, AMissingCodeFailsLocallyWithoutAFrame) {
  AttachFirstGen();
  // The store holds only a tq entry, so this model finds no code.
  UseStore("[access]\ntq=0x01020304\n");
  char mode = 0;
  // The missing code gives -720 before any frame is sent.
  EXPECT_EQ(-720, manager.UnlockPassword(&mode));
  EXPECT_EQ(-720, manager.EnterBootStrap());
  EXPECT_TRUE(Sent('Y').empty());
}

// ---------------------------------------------------------------- calibration

TEST_F(OperationsTest, TheCalibrationReplyByteMapsToTheRefusals) {
  AttachFirstGen();
  const struct {
    std::optional<uint8_t> byte;
    int result;
  } rows[] = {{1, -655}, {2, -656}, {3, -657}, {0, 0}, {4, 0}, {std::nullopt, -210}};
  for (const auto& row : rows) {
    // A missing byte shows in the trace as -1.
    SCOPED_TRACE(row.byte ? *row.byte : -1);
    device.SetCalibrationByte(row.byte);
    EXPECT_EQ(row.result, manager.Calibrate_Logger(0x01020304, 5));
    EXPECT_TRUE(PortFree());
  }
  // The last frame's parameters hold the code 0x01020304 and then 5, each high byte first.
  EXPECT_EQ((std::vector<uint8_t>{1, 1, 2, 3, 4, 0, 0, 0, 5}), Params('O'));
  device.SetCalibrationByte(1);
  EXPECT_EQ(-655, manager.Calibrate_Logger(1, 0));
  engine.SetStandingFault(SimFault::Silence());
  // A silent logger gives -200 rather than a refusal code.
  EXPECT_EQ(-200, manager.Calibrate_Logger(1, 0));
}

// ---------------------------------------------------------------- self-test

TEST_F(OperationsTest, TheOneCallSelfTestCopiesHalfTheTestBytesOnlyOnSuccess) {
  AttachFirstGen();
  // The logger answers with two result bytes.
  device.SetSelfTestBytes({0x12, 0x34});
  unsigned char test[4] = {0x0F, 0xFF, 0, 0};
  unsigned char result[4];
  std::memset(result, 0xAA, sizeof result);
  EXPECT_EQ(0, manager.RunSelfTest(test, 4, result));
  // The frame carries the length 4 and the four test bytes.
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x7A, 0xFF, 0x04, 0x0F, 0xFF, 0x00, 0x00, 0x2C, 0x0D}), Sent('Z').back().frame);
  // Four test bytes give two result bytes; the rest of the buffer stays 0xAA.
  EXPECT_EQ((std::vector<uint8_t>{0x12, 0x34, 0xAA, 0xAA}), std::vector<uint8_t>(result, result + 4));

  const struct {
    SimFault fault;
    int result;
  } failures[] = {{SimFault::BadCrc(), -210}, {SimFault::BadAck(), -230}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.result);
    std::memset(result, 0xAA, sizeof result);
    engine.SetStandingFault(f.fault);
    EXPECT_EQ(f.result, manager.RunSelfTest(test, 4, result));
    // A failed exchange copies nothing into the buffer.
    EXPECT_EQ((std::vector<uint8_t>(4, 0xAA)), std::vector<uint8_t>(result, result + 4));
    uint8_t retries = 0;
    uint32_t timeout = 0;
    LinkSettings(&retries, &timeout);
    // The 600 ms time-out is left even after a failure.
    EXPECT_EQ(600u, timeout);
    EXPECT_TRUE(PortFree());
  }
}

// These two wait out the one-call self-test's 180 s reply time-out (a read
// deadline never goes through the sleep hook), with one attempt each; the
// reads are capped at 2 s, which the silence and the cut reply run out all
// the same.
class SlowSelfTestTest : public OperationsTest {
 protected:
  void SetUp() override {
    OperationsTest::SetUp();
    // Each read is capped at 2 s so the 180 s reply wait ends quickly.
    SetReadTimeCap(2000);
  }
  void TearDown() override {
    // The cap is removed before the base tear-down so no later test inherits it.
    SetReadTimeCap(0);
    OperationsTest::TearDown();
  }
  void ExpectBufferUntouched(const SimFault& fault, int expected) {
    AttachFirstGen();
    device.SetSelfTestBytes({0x12, 0x34});
    unsigned char test[4] = {0x0F, 0xFF, 0, 0};
    unsigned char result[4];
    std::memset(result, 0xAA, sizeof result);
    engine.SetStandingFault(fault);
    // With one attempt, each failure ends after a single capped read.
    manager.Protocol->SetRetryCount(1);
    EXPECT_EQ(expected, manager.RunSelfTest(test, 4, result));
    EXPECT_EQ((std::vector<uint8_t>(4, 0xAA)), std::vector<uint8_t>(result, result + 4));
    EXPECT_TRUE(PortFree());
  }
};

TEST_F(SlowSelfTestTest, AnAckAndCrcReplyIsTooShortAndCopiesNothing) {
  // A reply with only an acknowledgement and CRC is too short, giving -210.
  ExpectBufferUntouched(SimFault::AckOnly(), -210);
}

// No reply at all gives -200.
TEST_F(SlowSelfTestTest, SilenceCopiesNothing) { ExpectBufferUntouched(SimFault::Silence(), -200); }

TEST_F(OperationsTest, TheTwoPartSelfTestHoldsThePortUntilItsResultAndRefusesAShortOne) {
  AttachFirstGen();
  device.SetSelfTestBytes({0x12, 0x34});
  unsigned char test[4] = {0x0F, 0xFF, 0, 0};
  unsigned char result[2] = {0, 0};
  unsigned length = 5;
  ASSERT_EQ(0, manager.StartSelfTest(test, 4));
  // The first part keeps the port open for the result.
  EXPECT_FALSE(PortFree());
  EXPECT_EQ(0, manager.GetSelfTestResult(result, &length));
  // On success, length is set to the two bytes received.
  EXPECT_EQ(2u, length);
  EXPECT_EQ(0x12, result[0]);
  EXPECT_EQ(0x34, result[1]);
  EXPECT_TRUE(PortFree());

  // One result byte of the two due: the caller's bytes stay as they were.
  device.SetSelfTestBytes({0x56});
  result[0] = result[1] = 0xAA;
  length = 5;
  ASSERT_EQ(0, manager.StartSelfTest(test, 4));
  EXPECT_EQ(-210, manager.GetSelfTestResult(result, &length));
  // A short result leaves length at 5 and the bytes untouched.
  EXPECT_EQ(5u, length);
  EXPECT_EQ(0xAA, result[0]);
  EXPECT_EQ(0xAA, result[1]);
  EXPECT_TRUE(PortFree());

  engine.SetStandingFault(SimFault::AckOnly());
  length = 5;
  ASSERT_EQ(0, manager.StartSelfTest(test, 4));
  EXPECT_EQ(-210, manager.GetSelfTestResult(result, &length));
  EXPECT_TRUE(PortFree());

  manager.PortName = dir.File("no-such-port");
  // The start opens the port, so a missing port gives -220.
  EXPECT_EQ(-220, manager.StartSelfTest(test, 4));
}

// ---------------------------------------------------------------- clock

TEST_F(OperationsTest, ClockTextsComeFromSecondsAndFromLocalTime) {
  AttachFirstGen();
  // The model stops only the logger whose settings it holds.
  EXPECT_EQ(-500, manager.StopLogging(1797244215u));
  EXPECT_TRUE(Sent('R').empty());
  ASSERT_EQ(0, manager.RefreshLoggerStatus());
  ASSERT_EQ(0, manager.RefreshSettingHeader());
  const auto text = [](const std::vector<uint8_t>& p) { return std::string(p.begin(), p.end()); };
  EXPECT_EQ(0, manager.SetLoggerTime(1797244215u));
  // The seconds 1797244215 are sent as day, month, year and time in UTC.
  EXPECT_EQ("14/12/2026 10:30:15", text(Params('F')));
  EXPECT_EQ(0, manager.StartLogging(1797244215u));
  EXPECT_EQ("14/12/2026 10:30:15", text(Params('P')));
  EXPECT_EQ(0, manager.StopLogging(1797244215u));
  EXPECT_EQ("14/12/2026 10:30:15", text(Params('R')));
  unsigned seconds = 0;
  EXPECT_EQ(0, manager.GetLoggerTime(&seconds));
  // Reading the clock gives the same seconds back.
  EXPECT_EQ(1797244215u, seconds);

  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  // In POSIX notation XYZ-2 is two hours east of UTC, so local time reads 12:30:15.
  setenv("TZ", "XYZ-2", 1);
  tzset();
  const wxDateTime instant(static_cast<time_t>(1797244215));
  EXPECT_EQ(0, manager.SetLoggerTime(instant));
  EXPECT_EQ("14/12/2026 12:30:15", text(Params('F')));
  EXPECT_EQ(0, manager.StartLogging(instant));
  EXPECT_EQ("14/12/2026 12:30:15", text(Params('P')));
  EXPECT_EQ(0, manager.StopLogging(instant));
  EXPECT_EQ("14/12/2026 12:30:15", text(Params('R')));
  // The previous TZ is restored, or removed if there was none.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(OperationsTest, ReadingsAreParsedOnlyAfterASuccessfulExchange) {
  AttachFirstGen();
  // The reading has four items separated by blanks; the engineering parser puts the second first.
  device.SetReading("+12.5000m +21.50Deg C +3.000V +4");
  // Three items before the last blank. The engineering parser puts the
  // second first; the raw parser keeps the order of fewer than four items.
  const struct {
    std::function<int(struct_CQ_Data*)> read;
    uint8_t mode;
    float first;
  } rows[] = {{[&](struct_CQ_Data* i) { return manager.GetRTReading(i, 20); }, 63, 21.5f},
              {[&](struct_CQ_Data* i) { return manager.GetRT_RawReading(i, 20); }, 0, 12.5f},
              {[&](struct_CQ_Data* i) { return manager.GetRT_CalReading(i, 20); }, 1, 12.5f}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    struct_CQ_Data items[20];
    // Filling with 0xCC shows which items a read stores.
    std::memset(items, 0xCC, sizeof items);
    engine.ClearFaults();
    EXPECT_EQ(0, row.read(items));
    EXPECT_EQ(row.mode, Params('A').at(0));
    bool parsed = false;
    for (const struct_CQ_Data& item : items) parsed = parsed || item.Value() == 12.5f || item.Value() == 21.5f;
    EXPECT_TRUE(parsed);
    EXPECT_FLOAT_EQ(row.first, items[0].Value());
    std::memset(items, 0xCC, sizeof items);
    engine.SetStandingFault(SimFault::BadAck());
    EXPECT_EQ(-230, row.read(items));
    // A refused exchange leaves every item untouched.
    for (const struct_CQ_Data& item : items) EXPECT_EQ(0xCCu, item.Data[0]);
  }
  // The caller's capacity bounds what is stored, whatever the reply holds.
  engine.ClearFaults();
  const std::function<int(struct_CQ_Data*, int)> bounded[] = {
      [&](struct_CQ_Data* i, int n) { return manager.GetRTReading(i, n); },
      [&](struct_CQ_Data* i, int n) { return manager.GetRT_RawReading(i, n); },
      [&](struct_CQ_Data* i, int n) { return manager.GetRT_CalReading(i, n); }};
  for (const auto& read : bounded) {
    struct_CQ_Data items[3];
    std::memset(items, 0xCC, sizeof items);
    // A capacity of 1 stores one item and leaves the other two as they were.
    EXPECT_EQ(0, read(items, 1));
    EXPECT_NE(0xCCu, items[0].Data[0]);
    EXPECT_EQ(0xCCu, items[1].Data[0]);
    EXPECT_EQ(0xCCu, items[2].Data[0]);
  }
}

}  // namespace
