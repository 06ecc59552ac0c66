// The handheld unit's manager end to end against the simulated unit: the
// port cycle, RefreshAll, the waits and time-outs, the clock, the header
// writes and the firmware upgrade road.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "devices/LoaderRig.h"
#include "firmware/Corvane_s19_file_handler.h"
#include "firmware/FirmwareFixtures.h"
#include "logger/CQ_Utility.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Adds counters over the rig's recorded requests and sleeps. Unlock and lock frames share the
// letter Y and are told apart only by their four parameter bytes; port opens are counted by their
// 100 ms waits.
class LoaderManagerTest : public LoaderRig {
 protected:
  // The reply time-out of the failure cases: a silent unit costs five.
  void ShortTimeout() { manager.LoaderObj->SetComDelay(150); }

  // Y frames with the access and the lock code.
  size_t Unlocks() const { return CountY(kAccess); }
  size_t Locks() const { return CountY(kLock); }
  // Builds the code's bytes most significant first and counts Y requests whose parameters equal
  // exactly those four bytes. For example, a code of 0x01020304 matches only params {1, 2, 3, 4},
  // and a Y frame with any other length matches nothing.
  size_t CountY(uint32_t code) const {
    size_t n = 0;
    const Bytes bytes = {uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8), uint8_t(code)};
    for (const SimRequest& r : Sent('Y'))
      if (r.params == bytes) ++n;
    return n;
  }
  // The text of the last clock write.
  std::string ClockSent() const {
    // Gives an empty string when no F frame went out; otherwise it gives the raw parameter bytes
    // of the last one as text, so a later write hides an earlier one.
    const std::vector<SimRequest> sent = Sent('F');
    return sent.empty() ? std::string() : std::string(sent.back().params.begin(), sent.back().params.end());
  }
  // Defined below and shared by the three RefreshAll fault tests, which differ only in the fault
  // and the code it must produce.
  void SweepRefreshAll(const SimFault& fault, int expected);
  // Counts only waits of exactly 100 ms, the wait of each open. The reads' 10 ms pauses and the
  // restarts' 2000 ms are left out.
  size_t Opens() const {
    size_t n = 0;
    for (uint32_t w : sleeps.Waits())
      if (w == 100) ++n;
    return n;
  }
};

// Checks the defaults a new manager starts with: first delay 300 and time-out 2000, five retries,
// 115200 baud, an all-zero identity and an address byte of 0xFF.
TEST_F(LoaderManagerTest, ConstructionSetsTheLinkAndAZeroIdentity) {
  // A manager of its own rather than the rig's, so nothing the rig's set-up changed can hide a
  // default.
  LoaderManager fresh;
  uint32_t first = 0, timeout = 0;
  fresh.Protocol->GetDelay(first, timeout);
  EXPECT_EQ(300u, first);
  EXPECT_EQ(2000u, timeout);
  EXPECT_EQ(5, fresh.Protocol->GetRetryCount());
  EXPECT_EQ(115200u, fresh.BaudRate);
  // The value-initialised struct is compared byte for byte, so every byte of FlashInfo must start
  // at zero.
  const WQDR_FlashInfo zero{};
  EXPECT_EQ(0, std::memcmp(&zero, &fresh.FlashInfo, sizeof zero));
  EXPECT_EQ(0xFF, fresh.LoaderObj->GetAddr()[0]);
  // No header read yet: no table to read.
  engine.ClearRequests();
  EXPECT_EQ(0, manager.RefreshLogAddrTable());
  EXPECT_EQ(0u, engine.RequestCount());
}

// One manager call under a name; the name goes into SCOPED_TRACE, and run returns the call's
// result code.
struct Operation {
  const char* name;
  std::function<int(LoaderManager&)> run;
};

// The calls that each open and close the port once. The port, missing-port and programming tests
// share them. Outputs such as mode and seconds are locals that are thrown away, because only the
// result code is checked.
std::vector<Operation> SingleCycleOperations() {
  return {
      {"RefreshSettingHeader", [](LoaderManager& m) { return m.RefreshSettingHeader(); }},
      {"RefreshDFT_List", [](LoaderManager& m) { return m.RefreshDFT_List(); }},
      {"Refresh_Info_mem", [](LoaderManager& m) { return m.Refresh_Info_mem(); }},
      {"UnlockPassword", [](LoaderManager& m) { char mode; return m.UnlockPassword(&mode); }},
      {"LockPassword", [](LoaderManager& m) { return m.LockPassword(); }},
      {"GetLoaderTime", [](LoaderManager& m) { unsigned s; return m.GetLoaderTime(&s); }},
      {"SetLoaderTime", [](LoaderManager& m) { return m.SetLoaderTime(1797244215u); }},
      {"Erase_All_Log", [](LoaderManager& m) { return m.Erase_All_Log(); }},
      {"SendSettingHeader", [](LoaderManager& m) { return m.SendSettingHeader(); }},
      {"SendAllDFT", [](LoaderManager& m) { return m.SendAllDFT(); }},
      {"EnterBootStrap", [](LoaderManager& m) { return m.EnterBootStrap(); }},
      {"EnterApp", [](LoaderManager& m) { return m.EnterApp(); }},
      {"ErasePgmFlash", [](LoaderManager& m) { return m.ErasePgmFlash(); }},
      {"EraseBLFlash", [](LoaderManager& m) { return m.EraseBLFlash(); }},
      {"EraseInfoMemFlash", [](LoaderManager& m) { return m.EraseInfoMemFlash(); }},
      {"UpdateFWInfo", [](LoaderManager& m) { WQDR_FlashInfo i{}; return m.UpdateFWInfo(&i); }},
  };
}

// Each call must succeed with the 2000 ms reply time-out. It must then give -230 under a standing
// refusal with the short time-out. The port must be free after both.
TEST_F(LoaderManagerTest, EveryOperationFreesThePortAfterSuccessAndAfterFailure) {
  for (const Operation& op : SingleCycleOperations()) {
    SCOPED_TRACE(op.name);
    // The unlocked application answers every command.
    device.SetMode(HandheldUnit::kApplication);
    device.SetLocked(false);
    // Reset every round because ShortTimeout in the round before lowered the delay to 150.
    manager.LoaderObj->SetComDelay(2000);
    EXPECT_EQ(0, op.run(manager));
    EXPECT_TRUE(PortFree());
    ShortTimeout();
    engine.SetStandingFault(SimFault::BadAck());
    EXPECT_EQ(-230, op.run(manager));
    EXPECT_TRUE(PortFree());
    // Cleared at the end of each round so the next operation's success run meets no fault.
    engine.ClearFaults();
  }
  // Covers every exchange the unit logged, from both the good and the refused runs.
  EXPECT_TRUE(AllAt115200());
}

// Each failed open gives -220, including the five calls outside the single-cycle list, and the
// unit records no request at all.
TEST_F(LoaderManagerTest, EveryOperationOnAMissingPortGivesMinus220AndSendsNothing) {
  manager.PortName = dir.File("no-such-port");
  std::vector<Operation> ops = SingleCycleOperations();
  ops.push_back({"RefreshAll", [](LoaderManager& m) { return m.RefreshAll(); }});
  ops.push_back({"RefreshLogAddrTable", [](LoaderManager& m) { return m.RefreshLogAddrTable(); }});
  ops.push_back({"GetLogSettings", [](LoaderManager& m) { LoggerSettings s; return m.GetLogSettings(0, &s); }});
  ops.push_back({"StartLoadDataLog", [](LoaderManager& m) { return m.StartLoadDataLog(0); }});
  ops.push_back({"Start_FW_Pgm", [](LoaderManager& m) { return m.Start_FW_Pgm(); }});
  for (const Operation& op : ops) {
    SCOPED_TRACE(op.name);
    // Cleared for each operation, so the check below sees only this call's waits.
    sleeps.Clear();
    EXPECT_EQ(-220, op.run(manager));
    // The restarts wait only after a command went out.
    for (uint32_t w : sleeps.Waits()) EXPECT_NE(2000u, w);
  }
  EXPECT_EQ(0u, engine.RequestCount());
}

// Start_FW_Pgm keeps the port open across Load_FW_Pgm calls until End_FW_Pgm. While it is held,
// each single-cycle call fails to open the port and gives -220.
TEST_F(LoaderManagerTest, ProgrammingHoldsThePortUntilItsEndOrItsFirstFailingLoad) {
  device.SetMode(HandheldUnit::kBootLoader);
  ASSERT_EQ(0, manager.Start_FW_Pgm());
  EXPECT_FALSE(PortFree());
  for (const Operation& op : SingleCycleOperations()) EXPECT_EQ(-220, op.run(manager)) << op.name;
  char data[16] = {};
  ASSERT_EQ(0, manager.Load_FW_Pgm(0x01000000, data, 16));
  EXPECT_FALSE(PortFree());
  ASSERT_EQ(0, manager.End_FW_Pgm());
  EXPECT_TRUE(PortFree());

  // The short time-out keeps the five refused attempts of the failing load brief.
  ShortTimeout();
  ASSERT_EQ(0, manager.Start_FW_Pgm());
  ASSERT_EQ(0, manager.Load_FW_Pgm(0x01000000, data, 16));
  // Only frames with the letter D are refused, so the start and the first load still go through.
  // The failing load closes the port itself, without End_FW_Pgm.
  engine.SetLetterFault('D', SimFault::BadAck());
  EXPECT_EQ(-230, manager.Load_FW_Pgm(0x01000100, data, 16));
  EXPECT_TRUE(PortFree());
}

// With no transfer run, no model comes back and nothing goes to the unit.
TEST_F(LoaderManagerTest, SetFileLoggerSendsNothing) {
  engine.ClearRequests();
  EXPECT_EQ(nullptr, manager.SetFileLogger(0));
  EXPECT_EQ(0u, engine.RequestCount());
}

// ---------------------------------------------------------------- RefreshAll

TEST_F(LoaderManagerTest, RefreshAllReadsInSixCyclesAndLocksTheUnitAgain) {
  // Information memory of 0xFF except bytes 15 to 17. Byte 15 must come back as Type_Code 29, and
  // bytes 2 and 0x07 must come back as FW_Ver 2.007.
  Bytes info(256, 0xFF);
  info[15] = 29;
  info[16] = 2;
  info[17] = 0x07;
  device.PokeInfo(info);
  sleeps.Clear();
  ASSERT_EQ(0, manager.RefreshAll());
  // The letters of the requests in order. The 21 c's are the one-byte count read plus two reads
  // for each of the ten slots.
  std::string expected = "lc";  // header
  expected += "l" + std::string(21, 'c');  // count and ten slots
  expected += "y";
  expected += "lc";  // information memory
  expected += "y";
  EXPECT_EQ(expected, Letters());
  EXPECT_EQ(6u, Opens());
  EXPECT_EQ(1u, Unlocks());
  EXPECT_EQ(1u, Locks());
  EXPECT_TRUE(device.Locked());
  EXPECT_EQ(29, manager.FlashInfo.Type_Code);
  EXPECT_FLOAT_EQ(2.007f, manager.FlashInfo.FW_Ver);
  EXPECT_TRUE(PortFree());
  EXPECT_TRUE(AllAt115200());
  // The slots' reads, each 256 then 179 bytes.
  const auto reads = Reads();
  // The header read, the count read, 20 slot reads and the information read make 23. The slots are
  // 435 bytes apart from 0x9B, and each is split at 256. For example, slot 1 reads 256 bytes at
  // 0x24E and then 179 bytes at 0x34E.
  ASSERT_EQ(23u, reads.size());
  EXPECT_EQ(std::make_pair(0x00009Au, 1u), reads[1]);
  for (unsigned i = 0; i < 10; ++i) {
    EXPECT_EQ(std::make_pair(0x00009Bu + 435 * i, 256u), reads[2 + 2 * i]);
    EXPECT_EQ(std::make_pair(0x00019Bu + 435 * i, 179u), reads[3 + 2 * i]);
  }
}

// RefreshAll with the fault at each exchange on every attempt: the fault's
// code comes back, the port is free, and every run that unlocked locked too.
void LoaderManagerTest::SweepRefreshAll(const SimFault& fault, int expected) {
  // A clean run first records every exchange. For each index `at`, the first `at` exchanges then
  // pass, and the next five all carry the fault, one for each of the five attempts. The exchange
  // therefore fails on every attempt.
  ShortTimeout();
  HandheldImage::PutLogs(device, {Bytes(100, 0), Bytes(100, 0)});
  ASSERT_EQ(0, manager.RefreshAll());
  const std::vector<SimRequest> clean = engine.Requests();
  size_t unlockAt = 0, lockAt = 0;
  for (size_t i = 0; i < clean.size(); ++i)
    if (clean[i].Command() == 'Y') (unlockAt == 0 ? unlockAt : lockAt) = i;
  ASSERT_GT(lockAt, unlockAt);
  ASSERT_EQ(clean.size() - 1, lockAt);
  // Snapshot of the identity: a failure at or before the unlock must leave FlashInfo unchanged.
  const WQDR_FlashInfo before = manager.FlashInfo;
  for (size_t at = 0; at < clean.size(); ++at) {
    SCOPED_TRACE(testing::Message() << "exchange " << at << " " << clean[at].letter);
    engine.ClearRequests();
    // Locked again each round so that every run has to send its own unlock.
    device.SetLocked(true);
    std::vector<SimFault> faults(at, SimFault::None());
    faults.insert(faults.end(), 5, fault);
    engine.QueueFaults(faults);
    EXPECT_EQ(expected, manager.RefreshAll());
    engine.ClearFaults();
    EXPECT_TRUE(PortFree());
    if (at < unlockAt) {
      EXPECT_EQ(0u, Unlocks());
    } else if (at == unlockAt) {
      EXPECT_EQ(0u, Locks());  // a refused unlock sends no lock
    } else {
      EXPECT_GE(Locks(), 1u);  // attempted again while it fails
    }
    if (at <= unlockAt) {
      EXPECT_EQ(0, std::memcmp(&before, &manager.FlashInfo, sizeof before));
    }
  }
}

TEST_F(LoaderManagerTest, RefreshAllRefusedAtEachExchangeGivesMinus230) { SweepRefreshAll(SimFault::BadAck(), -230); }

TEST_F(LoaderManagerTest, RefreshAllWithABadCrcAtEachExchangeGivesMinus210) { SweepRefreshAll(SimFault::BadCrc(), -210); }

// A silent unit costs five time-outs per failing exchange, which is why ShortTimeout runs first in
// the sweep.
TEST_F(LoaderManagerTest, RefreshAllSilentAtEachExchangeGivesMinus200) { SweepRefreshAll(SimFault::Silence(), -200); }

TEST_F(LoaderManagerTest, RefreshAllWithoutEitherCodeSendsNoUnlock) {
  // A store holding only one of the two codes fails RefreshAll with -720 before any Y frame goes
  // out.
  for (const char* store : {"[access]\nloader=0x31415926\n", "[access]\nloaderlock=0x27182818\n"}) {
    UseStore(store);
    engine.ClearRequests();
    EXPECT_EQ(-720, manager.RefreshAll());
    EXPECT_TRUE(Sent('Y').empty());
  }
  char mode = 0;
  // The store left by the loop lacks the access code, so the unlock alone fails. With only the
  // access code, the lock fails: each call needs its own code.
  EXPECT_EQ(-720, manager.UnlockPassword(&mode));
  UseStore("[access]\nloader=0x31415926\n");
  EXPECT_EQ(-720, manager.LockPassword());
  EXPECT_TRUE(Sent('Y').empty());
}

// ---------------------------------------------------------------- waits and time-outs

TEST_F(LoaderManagerTest, TheRestartsWait2000AfterTheCloseAnsweredOrNot) {
  device.SetLocked(false);
  const std::vector<Operation> restarts = {{"EnterBootStrap", [](LoaderManager& m) { return m.EnterBootStrap(); }},
                                           {"EnterApp", [](LoaderManager& m) { return m.EnterApp(); }}};
  for (const Operation& op : restarts) {
    SCOPED_TRACE(op.name);
    device.SetLocked(false);
    manager.LoaderObj->SetComDelay(2000);
    sleeps.Clear();
    EXPECT_EQ(0, op.run(manager));
    // A good restart waits for one open and then 2000 ms after the close. A silent one still ends
    // on the 2000 ms wait.
    EXPECT_EQ((std::vector<uint32_t>{100, 2000}), sleeps.Waits());
    ShortTimeout();
    engine.SetStandingFault(SimFault::Silence());
    sleeps.Clear();
    EXPECT_EQ(-200, op.run(manager));
    EXPECT_EQ(2000u, sleeps.Waits().back());
    engine.ClearFaults();
  }
}

// After each restart, the first erase of the logs goes out as just the open and its D frame.
TEST_F(LoaderManagerTest, TheFirstAccessAfterARestartSwitchesTheWindow) {
  device.SetLocked(false);
  ASSERT_EQ(0, manager.RefreshSettingHeader());
  ASSERT_EQ(0, manager.EnterBootStrap());
  engine.ClearRequests();
  ASSERT_EQ(0, manager.Erase_All_Log());  // no reset of its own
  EXPECT_EQ("ld", Letters());
  ASSERT_EQ(0, manager.EnterApp());
  engine.ClearRequests();
  ASSERT_EQ(0, manager.Erase_All_Log());
  EXPECT_EQ("ld", Letters());
}

TEST_F(LoaderManagerTest, TheLongErasesWaitForALateAnswerAndLeave2000) {
  device.SetMode(HandheldUnit::kBootLoader);
  const std::vector<Operation> erases = {{"ErasePgmFlash", [](LoaderManager& m) { return m.ErasePgmFlash(); }},
                                         {"EraseBLFlash", [](LoaderManager& m) { return m.EraseBLFlash(); }}};
  for (const Operation& op : erases) {
    SCOPED_TRACE(op.name);
    engine.SetLetterFault('I', SimFault::Delay(2500));
    EXPECT_EQ(0, op.run(manager));
    uint32_t first = 0, timeout = 0;
    Delays(&first, &timeout);
    EXPECT_EQ(2000u, timeout);
    engine.ClearFaults();
  }
  // A comm delay of 700 is set first, so the 2000 read afterwards comes from the information erase
  // itself.
  manager.LoaderObj->SetComDelay(700);
  EXPECT_EQ(0, manager.EraseInfoMemFlash());
  uint32_t first = 0, timeout = 0;
  Delays(&first, &timeout);
  EXPECT_EQ(2000u, timeout);
  // The erases in call order: program blocks 12 to 38, boot-loader blocks 0 to 11, then
  // information block 39.
  ASSERT_EQ(3u, device.Erases().size());
  EXPECT_EQ(12, device.Erases()[0].first);
  EXPECT_EQ(38, device.Erases()[0].last);
  EXPECT_EQ(0, device.Erases()[1].first);
  EXPECT_EQ(11, device.Erases()[1].last);
  EXPECT_EQ(39, device.Erases()[2].first);
}

// ---------------------------------------------------------------- clock, header

TEST_F(LoaderManagerTest, TheClockIsSetAndReadInItsText) {
  // The unsigned overload writes the given seconds as text. The wxDateTime overload writes them in
  // local time: POSIX TZ "XYZ-2" is two hours east, so 10:30:15 becomes 12:30:15.
  ASSERT_EQ(0, manager.SetLoaderTime(1797244215u));
  EXPECT_EQ("14/12/2026 10:30:15", ClockSent());
  const char* old = std::getenv("TZ");
  const std::string saved = old != nullptr ? old : "";
  setenv("TZ", "XYZ-2", 1);
  tzset();
  engine.ClearRequests();
  const int rc = manager.SetLoaderTime(wxDateTime(static_cast<time_t>(1797244215)));
  // TZ is restored before the assertion, so a failing check cannot leave the process in the test's
  // zone.
  if (old != nullptr) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  ASSERT_EQ(0, rc);
  EXPECT_EQ("14/12/2026 12:30:15", ClockSent());
  // The read returns the unit's clock as plain seconds.
  device.SetClock(1801451045u);
  unsigned seconds = 0;
  ASSERT_EQ(0, manager.GetLoaderTime(&seconds));
  EXPECT_EQ(1801451045u, seconds);
}

// With one 100-byte log present, the erase must zero only the header's first six bytes: the
// two-byte count and the four-byte bytes-used. The other 148 bytes must stay as they were.
TEST_F(LoaderManagerTest, EraseAllLogZeroesOnlyTheCountAndBytesUsed) {
  HandheldImage::PutLogs(device, {Bytes(100, 7)});
  const Bytes before = device.PeekData(0x01000000, 154);
  ASSERT_EQ(0, manager.Erase_All_Log());
  Bytes expected = before;
  std::fill(expected.begin(), expected.begin() + 6, 0);
  EXPECT_EQ(expected, device.PeekData(0x01000000, 154));
}

// One 100-byte log gives a count of 1 and bytes-used of 0x2000 + 100. The written fields go out
// low byte first: 0x0102 as 02 01, and 0x03040506 as 06 05 04 03. Bytes 16 to 21 and byte 153
// change too, and Value24 does not.
TEST_F(LoaderManagerTest, WriteSettingsChangesOnlyItsFields) {
  HandheldImage::PutLogs(device, {Bytes(100, 7)});
  ASSERT_EQ(0, manager.RefreshSettingHeader());
  const Bytes before = device.PeekData(0x01000000, 154);
  WQDR_Settings& s = manager.LoaderObj->Settings();
  EXPECT_EQ(1, s.LogCount);
  EXPECT_EQ(0x2000u + 100, s.BytesUsed);
  s.LogCount = 0x0102;
  s.BytesUsed = 0x03040506;
  for (int i = 0; i < 6; ++i) s.Fields16[i] = static_cast<uint8_t>(0xE0 + i);
  s.Byte153 = 0x77;
  s.Value24[0] = 0;  // never written
  sleeps.Clear();
  ASSERT_EQ(0, manager.SendSettingHeader());
  Bytes expected = before;
  const Bytes head = {0x02, 0x01, 0x06, 0x05, 0x04, 0x03};
  std::copy(head.begin(), head.end(), expected.begin());
  for (int i = 0; i < 6; ++i) expected[16 + i] = static_cast<uint8_t>(0xE0 + i);
  expected[153] = 0x77;
  EXPECT_EQ(expected, device.PeekData(0x01000000, 154));
  // A single open and a single 10 ms pause: the header goes out in one cycle.
  EXPECT_EQ((std::vector<uint32_t>{100, 10}), sleeps.Waits());
}

// A refused C request stops SendAll before a single D frame is sent.
TEST_F(LoaderManagerTest, SendAllStopsAtAHeaderFailure) {
  ShortTimeout();
  engine.SetLetterFault('C', SimFault::BadAck());
  EXPECT_EQ(-230, manager.SendAll());
  EXPECT_TRUE(Sent('D').empty());
  engine.ClearFaults();
  engine.ClearRequests();
  EXPECT_EQ(0, manager.SendAll());
  // The header, then ten empty slots and the count.
  EXPECT_EQ(12u, Sent('D').size());
}

// ---------------------------------------------------------------- the upgrade road

class LoaderRoadTest : public LoaderManagerTest {
 protected:
  // Builds a 1500-byte patterned binary, and srec_cat turns it into S19 records at 0x1000000 with
  // four-byte addresses and 32-byte records. The reader is told the loader info "V2.305", and
  // imageInfo takes its checksum and version from it.
  void SetUp() override {
    LoaderManagerTest::SetUp();
    for (int i = 0; i < 1500; ++i) code += static_cast<char>((i * 37 + 11) & 0xFF);
    ASSERT_TRUE(WriteFileBytes(work.File("fw.bin"), code));
    const std::string image = work.File("fw.s19");
    ASSERT_EQ(0, RunTool({"srec_cat", work.File("fw.bin"), "-binary", "-offset", "0x1000000", "-o", image,
                          "-address-length=4", "-obs=32"}));
    ASSERT_EQ(0, reader.OpenS19File(image));
    ASSERT_EQ(0, reader.SetLoaderInfo("V2.305"));
    ASSERT_EQ(0, reader.GetLoaderInfo(&imageInfo));
    // The unit: boot loader 1.300 and its own checksum, firmware 1.100.
    unitInfo.assign(256, 0xFF);
    // The unit's identity record. Bytes 6 to 9 must survive the upgrade; bytes 16 and 17 carry the
    // firmware version, and bytes 26 and 27 carry the boot-loader version, expected back as 1.300.
    const Bytes head = {0xAA, 0xBB, 0xCC, 0xDD, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44};
    std::copy(head.begin(), head.end(), unitInfo.begin());
    unitInfo[14] = 1;
    unitInfo[15] = 29;
    unitInfo[16] = 1;
    unitInfo[17] = 0x10;
    unitInfo[26] = 1;
    unitInfo[27] = 0x30;
    ResetUnit();
  }
  // Puts the unit back in the application, locked, with the identity record and a zeroed flash, so
  // each run starts alike.
  void ResetUnit() {
    device.SetMode(HandheldUnit::kApplication);
    device.SetLocked(true);
    device.PokeInfo(Bytes(256, 0xFF));
    device.PokeInfo(unitInfo);
    device.FillFlash(0x00);  // old firmware: the erase must come first
  }
  // The upgrade after RefreshAll, as the upgrade program runs it; the first
  // failing result.
  int Upgrade() {
    char mode = 9;
    int rc = manager.UnlockPassword(&mode);
    if (rc == 0) rc = manager.Refresh_Info_mem();
    if (rc == 0 && mode == 0) rc = manager.EnterBootStrap();
    if (rc == 0) rc = manager.EraseBLFlash();
    if (rc == 0) rc = manager.ErasePgmFlash();
    if (rc == 0) rc = manager.Start_FW_Pgm();
    if (rc != 0) return rc;
    unsigned address = 0, length = 0;
    // 255 bytes, the buffer the reader fills with one record's code.
    char data[255];
    int next = reader.GetFirstFW_Code(&address, data, &length);
    while (next == 0 && length != 0) {
      rc = manager.Load_FW_Pgm(address, data, length);
      if (rc != 0) return rc;
      next = reader.GetNextFW_Code(&address, data, &length);
    }
    rc = manager.End_FW_Pgm();
    if (rc != 0) return rc;
    WQDR_FlashInfo info = manager.FlashInfo;
    info.FW_Chksum = imageInfo.FW_Chksum;
    info.FW_Ver = imageInfo.FW_Ver;
    rc = manager.UpdateFWInfo(&info);
    return rc != 0 ? rc : manager.EnterApp();
  }

  TempDir work;
  std::string code;
  Corvane_s19_file_handler reader;
  WQDR_FlashInfo imageInfo{};
  Bytes unitInfo;
};

// After the upgrade, the program flash holds the code at 0x01010000. The information memory holds
// the image's checksum big-endian at 0 and the new version bytes at 16. The boot-loader version
// and bytes 6 to 9 keep their old values.
TEST_F(LoaderRoadTest, TheUpgradeRoadProgramsTheImageAndLeavesTheUnitLocked) {
  manager.LoaderObj->SetComDelay(2000);
  ASSERT_EQ(0, manager.RefreshAll());
  ASSERT_EQ(0, Upgrade());
  EXPECT_FLOAT_EQ(1.300f, manager.FlashInfo.BL_Ver);
  EXPECT_EQ(Bytes(code.begin(), code.end()), device.PeekFlash(0x01010000, static_cast<uint32_t>(code.size())));
  const Bytes written = device.PeekInfo();
  EXPECT_EQ(imageInfo.FW_Chksum, ReadBigEndian(written.data(), 4));
  EXPECT_EQ((Bytes{2, 0x35}), Bytes(written.begin() + 16, written.begin() + 18));
  EXPECT_EQ((Bytes{1, 0x30}), Bytes(written.begin() + 26, written.begin() + 28));
  EXPECT_EQ((Bytes{0x11, 0x22, 0x33, 0x44}), Bytes(written.begin() + 6, written.begin() + 10));
  EXPECT_EQ(HandheldUnit::kApplication, device.Mode());
  EXPECT_TRUE(device.Locked());
  EXPECT_TRUE(PortFree());
  EXPECT_TRUE(AllAt115200());
}

// The upgrade with a refused or garbled answer at each exchange on every
// attempt: the fault's code comes back and the port is free. (A silent long
// erase holds the road for five attempts of its time-out, so silence is
// swept on RefreshAll only.) The one exchange that is made good is the
// identity's erase, which the unit carries out whatever its answers suffer:
// the block reads erased, and the record written into it reads back whole.
TEST_F(LoaderRoadTest, TheUpgradeStopsWithTheFaultsCodeAtEachExchange) {
  // A clean upgrade lists the exchanges. The erase of block 39 alone, the information block, is
  // located so it can be treated apart.
  ASSERT_EQ(0, manager.RefreshAll());
  engine.ClearRequests();
  ASSERT_EQ(0, Upgrade());
  const std::vector<SimRequest> clean = engine.Requests();
  const size_t exchanges = clean.size();
  ASSERT_GT(exchanges, 10u);
  const auto identityErase = std::find_if(clean.begin(), clean.end(), [](const SimRequest& r) {
    return r.Command() == 'I' && r.params == std::vector<uint8_t>{39, 39};
  });
  ASSERT_NE(clean.end(), identityErase);
  struct Fault {
    SimFault fault;
    int result;
  };
  for (const Fault& f : {Fault{SimFault::BadAck(), -230}, Fault{SimFault::BadCrc(), -210}}) {
    for (size_t at = 0; at < exchanges; ++at) {
      SCOPED_TRACE(testing::Message() << "exchange " << at << " result " << f.result);
      // Reset each round so that every upgrade starts from the locked application with the old
      // firmware.
      ResetUnit();
      manager.LoaderObj->SetComDelay(2000);
      std::vector<SimFault> faults(at, SimFault::None());
      faults.insert(faults.end(), 5, f.fault);
      engine.QueueFaults(faults);
      // Faulting this erase still ends in success. The check below shows that the checksum and the
      // unit's bytes 6 to 15 were written back whole.
      const bool madeGood = at == static_cast<size_t>(identityErase - clean.begin());
      EXPECT_EQ(madeGood ? 0 : f.result, Upgrade());
      engine.ClearFaults();
      if (madeGood) {
        const Bytes written = device.PeekInfo();
        EXPECT_EQ(imageInfo.FW_Chksum, ReadBigEndian(written.data(), 4));
        EXPECT_EQ(Bytes(unitInfo.begin() + 6, unitInfo.begin() + 16), Bytes(written.begin() + 6, written.begin() + 16));
      }
      EXPECT_TRUE(PortFree());
    }
  }
}

}  // namespace
