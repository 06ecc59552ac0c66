// The handheld unit's driver against the simulated unit: its frames, the
// memory window, the firmware writer and the identity record.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "devices/LoaderRig.h"
#include "logger/WQ_func.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each test starts with the unit unlocked and a reply time-out of kShortTimeoutMs. The retry count
// is left as the rig sets it.
class LoaderDriverTest : public LoaderRig {
 protected:
  void SetUp() override {
    LoaderRig::SetUp();
    device.SetLocked(false);
    // A silent unit costs five reply time-outs of real time.
    manager.Protocol->SetDelay(300, kShortTimeoutMs);
    ASSERT_TRUE(Open());
  }
  static constexpr uint32_t kShortTimeoutMs = 150;
  void TearDown() override {
    Close();
    LoaderRig::TearDown();
  }
  // Switches the window to 0x01 and forgets what that sent.
  void WindowAt01() {
    Driver().ResetMemoryWindow();
    ASSERT_EQ(0, Driver().Read_Loader_MM(0x01000000, 1));
    engine.ClearRequests();
    sleeps.Clear();
  }
};

// Appends b to the copy of a it received and returns that copy.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(LoaderDriverTest, EveryCommandGoesOutAsItsFrame) {
  char clock[] = "14/12/2026 10:30:15";
  // The clock frame is 0x00, the letter 0x66, 0xFF, the 19 characters of text without the
  // terminator, then the two closing bytes.
  const Bytes clockFrame =
      Concat(Concat({0x00, 0x66, 0xFF}, Bytes(clock, clock + 19)), {0x3E, 0xD4});
  unsigned char selfTest[2] = {0x04, 0x01};
  struct Row {
    const char* name;
    bool windowSet;
    std::function<int(Loader&)> call;
    std::vector<Bytes> frames;
  };
  // Every frame is 0x00, the command's letter, 0xFF, its parameters, then two closing bytes. A
  // memory read (0x63) carries the count less one and the low three address bytes: 256 bytes at
  // 0x0100009B give 0xFF and 00 00 9B, and the remaining 179 at 0x0100019B give 0xB2 and 00 01 9B.
  // An erase carries its first and last sector, so 12 and 38 are 0x0C 0x26.
  const std::vector<Row> rows = {
      {"header", false, [](Loader& l) { return l.LoadSettings(); },
       {{0x00, 0x6C, 0xFF, 0x01, 0x2D, 0x40}, {0x00, 0x63, 0xFF, 0x99, 0x00, 0x00, 0x00, 0x1B, 0x33}}},
      {"template count", true, [](Loader& l) { return l.Read_Loader_MM(0x0100009A, 1); },
       {{0x00, 0x63, 0xFF, 0x00, 0x00, 0x00, 0x9A, 0xEC, 0x9D}}},
      {"slot 0", true,
       [](Loader& l) {
         const int rc = l.Read_Loader_MM(0x0100009B, 256);
         return rc != 0 ? rc : l.Read_Loader_MM(0x0100019B, 179);
       },
       {{0x00, 0x63, 0xFF, 0xFF, 0x00, 0x00, 0x9B, 0x38, 0x6C}, {0x00, 0x63, 0xFF, 0xB2, 0x00, 0x01, 0x9B, 0xC4, 0x7A}}},
      {"info memory", true, [](Loader& l) { return l.Read_Loader_MM(0x01200000, 256); },
       {{0x00, 0x63, 0xFF, 0xFF, 0x20, 0x00, 0x00, 0x59, 0x2C}}},
      {"erase log", true, [](Loader& l) { return l.Erase_Loader_Log(); },
       {{0x00, 0x64, 0xFF, 0x05, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0x48, 0x52}}},
      {"E", true, [](Loader& l) { char t[20]; return l.Read_Loader_Date(t); }, {{0x00, 0x65, 0xFF, 0x10, 0x6B}}},
      {"F", true, [&](Loader& l) { return l.Write_Loader_Date(clock); }, {clockFrame}},
      {"K", true, [](Loader& l) { struct_K_cmd_param k{}; return l.LoaderInfo(&k); },
       {{0x00, 0x6B, 0xFF, 0x5F, 0x14, 0x70}}},
      {"H(1)", true, [](Loader& l) { return l.LoaderBootstrap(true); }, {{0x00, 0x68, 0xFF, 0x01, 0xEC, 0x01}}},
      {"J", true, [](Loader& l) { return l.LoaderApp(); }, {{0x00, 0x6A, 0xFF, 0xE0, 0x6E}}},
      {"H()", true, [](Loader& l) { return l.LoaderBootstrap(); }, {{0x00, 0x68, 0xFF, 0x80, 0x6F}}},
      {"Z", true, [&](Loader& l) { return l.Loader_Selftest(selfTest, 2); },
       {{0x00, 0x7A, 0xFF, 0x04, 0x01, 0x28, 0xEA}}},
      {"I 12,38", true, [](Loader& l) { return l.Erase_Loader_Flash(12, 38); },
       {{0x00, 0x69, 0xFF, 0x0C, 0x26, 0x76, 0xA9}}},
      {"I 0,11", true, [](Loader& l) { return l.Erase_Loader_Flash(0, 11); }, {{0x00, 0x69, 0xFF, 0x00, 0x0B, 0x6B, 0x6C}}},
      {"I 39,39", true, [](Loader& l) { return l.Erase_Loader_Flash(39, 39); },
       {{0x00, 0x69, 0xFF, 0x27, 0x27, 0x46, 0x76}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The restarts leave the unit in the other mode, locked: start each row
    // from the unlocked application.
    device.SetMode(HandheldUnit::kApplication);
    device.SetLocked(false);
    // Only the header row starts from a reset window, so its frames begin with the switch (0x6C
    // with 0x01). Every other row starts at window 0x01 and shows just its own frame.
    if (row.windowSet) WindowAt01();
    else Driver().ResetMemoryWindow();
    engine.ClearRequests();
    EXPECT_EQ(0, row.call(Driver()));
    EXPECT_EQ(row.frames, Frames());
  }
  // Every exchange of the test must have run at 115200.
  EXPECT_TRUE(AllAt115200());
}

// The buffer length is the reply less three bytes. The 99-byte identity reply leaves 96, and the
// 5-byte self-test reply leaves 2.
TEST_F(LoaderDriverTest, TheIdentityAndSelfTestRepliesHaveTheirLengths) {
  struct_K_cmd_param k{};
  ASSERT_EQ(0, Driver().LoaderInfo(&k));
  EXPECT_EQ(96u, Driver().Logger_buf_len());  // 99 bytes with ack and CRC
  EXPECT_NEAR(2.007f, k.FW_Version, 1e-6);
  EXPECT_EQ(1u, k.HW_Version);
  unsigned char selfTest[2] = {0x04, 0x01};
  ASSERT_EQ(0, Driver().Loader_Selftest(selfTest, 2));
  EXPECT_EQ(2u, Driver().Logger_buf_len());  // a 5-byte reply
}

// The table is 258 bytes, 3 per entry for 86 entries. It is read as 255 bytes at 0x001199 (count
// byte 0xFE), then the last 3 at 0x001298, which is 0x1199 + 255, with a 10 ms wait after each
// read. The logs lie back to back from 0x01002000, so entry 85 starts 85 * 40 bytes later.
TEST_F(LoaderDriverTest, TheTableOf86EntriesIsReadIn255And3Bytes) {
  std::vector<std::vector<uint8_t>> logs(86, Bytes(40, 0));
  HandheldImage::PutLogs(device, logs);
  ASSERT_EQ(0, Driver().LoadSettings());
  engine.ClearRequests();
  sleeps.Clear();
  ASSERT_EQ(0, Driver().LoadLogAddressTable());
  EXPECT_EQ((std::vector<Bytes>{{0x00, 0x63, 0xFF, 0xFE, 0x00, 0x11, 0x99, 0x55, 0xE0},
                                {0x00, 0x63, 0xFF, 0x02, 0x00, 0x12, 0x98, 0x35, 0x11}}),
            Frames());
  EXPECT_EQ((std::vector<uint32_t>{10, 10}), sleeps.Waits());
  EXPECT_EQ(0x01002000u, Driver().LogStart(0));
  EXPECT_EQ(0x01002000u + 85 * 40, Driver().LogStart(85));
  for (unsigned i = 0; i < 86; ++i) EXPECT_EQ(40u, Driver().LogSize(i)) << i;
}

// ---------------------------------------------------------------- window

TEST_F(LoaderDriverTest, TheWindowIsSwitchedOnlyWhenTheTopByteChanges) {
  Driver().ResetMemoryWindow();
  engine.ClearRequests();
  sleeps.Clear();
  // All three addresses share the top byte 0x01, so only the first read needs the switch. That
  // gives one l, three c, and the single 10 ms wait after the switch.
  ASSERT_EQ(0, Driver().Read_Loader_MM(0x01000000, 16));
  ASSERT_EQ(0, Driver().Read_Loader_MM(0x0100009A, 1));
  ASSERT_EQ(0, Driver().Read_Loader_MM(0x01200000, 16));
  EXPECT_EQ("lccc", Letters());
  EXPECT_EQ((std::vector<uint32_t>{10}), sleeps.Waits());
  EXPECT_EQ(1, device.Window());
}

TEST_F(LoaderDriverTest, AFailedSwitchSendsNoReadAndTheNextAccessSwitchesAgain) {
  Driver().ResetMemoryWindow();
  engine.ClearRequests();
  // With the switch unanswered, the driver returns -200, sends no read and keeps its window at 0.
  // The next read therefore starts with the switch again ("lc").
  engine.SetLetterFault('L', SimFault::Silence());
  EXPECT_EQ(-200, Driver().Read_Loader_MM(0x01000000, 16));
  EXPECT_TRUE(Sent('C').empty());
  EXPECT_EQ(0, Driver().MemoryWindow());
  engine.ClearFaults();
  engine.ClearRequests();
  EXPECT_EQ(0, Driver().Read_Loader_MM(0x01000000, 16));
  EXPECT_EQ("lc", Letters());
}

TEST_F(LoaderDriverTest, AReadWithoutTheWindowGetsNoReply) {
  // The driver believes the window is set; the unit's is still 0.
  WindowAt01();
  // LoaderApp restarts the unit into window 0 and locked, while the driver's window stays 0x01.
  // The read then goes out without a switch and gets no answer.
  ASSERT_EQ(0, Driver().LoaderApp());  // restarts the unit: window 0
  device.SetLocked(false);
  engine.ClearRequests();
  EXPECT_EQ(-200, Driver().Read_Loader_MM(0x01000000, 16));
}

// The silent identity request goes out twice and returns -200. Afterwards the protocol holds 3
// attempts and both delays at 300, not the 150 ms set in SetUp.
TEST_F(LoaderDriverTest, ASilentIdentitySendsTwoFramesAndLeavesThreeAttemptsAt300) {
  engine.SetLetterFault('K', SimFault::Silence());
  struct_K_cmd_param k{};
  EXPECT_EQ(-200, Driver().LoaderInfo(&k));
  EXPECT_EQ(2u, Sent('K').size());
  uint32_t first = 0, timeout = 0;
  Delays(&first, &timeout);
  EXPECT_EQ(3, manager.Protocol->GetRetryCount());
  EXPECT_EQ(300u, first);
  EXPECT_EQ(300u, timeout);
}

TEST_F(LoaderDriverTest, MemoryAndClockCallsOutsideTheirRangesAreRefusedBeforeSending) {
  char shortText[] = "14/12/2026 10:30";
  char longText[] = "14/12/2026 10:30:150";
  // Each call breaks one range and must return -100 without sending anything. Counts run from 1 to
  // 256, and a read or write must end inside the 0x01 window: 0x01FFFFF0 + 17 and 0x01FFFFFF + 2
  // each pass 0x02000000 by one byte. The clock text must be exactly 19 characters and not null.
  const std::vector<std::pair<const char*, std::function<int()>>> calls = {
      {"read 0", [&] { return Driver().Read_Loader_MM(0x01000000, 0); }},
      {"read 257", [&] { return Driver().Read_Loader_MM(0x01000000, 257); }},
      {"read past the window", [&] { return Driver().Read_Loader_MM(0x01FFFFF0, 17); }},
      {"write 0", [&] { return Driver().Write_Loader_MM(0x01000000, 0); }},
      {"write 257", [&] { return Driver().Write_Loader_MM(0x01000000, 257); }},
      {"write past the window", [&] { return Driver().Write_Loader_MM(0x01FFFFFF, 2); }},
      {"clock text short", [&] { return Driver().Write_Loader_Date(shortText); }},
      {"clock text long", [&] { return Driver().Write_Loader_Date(longText); }},
      {"clock text null", [&] { return Driver().Write_Loader_Date(nullptr); }},
  };
  engine.ClearRequests();
  for (const auto& c : calls) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(-100, c.second());
  }
  EXPECT_EQ(0u, engine.RequestCount());
}

// ---------------------------------------------------------------- short replies

TEST_F(LoaderDriverTest, ShortRepliesAreNotDecodedAsData) {
  // The good read first leaves 0x11 in the buffer, so a short reply wrongly decoded as data would
  // still look like a successful read.
  WindowAt01();
  device.PokeData(0x01000000, Bytes(16, 0x11));
  ASSERT_EQ(0, Driver().Read_Loader_MM(0x01000000, 16));  // leaves 0x11 in the buffer
  for (const SimFault& fault : {SimFault::AckOnly(), SimFault::Short(1 + 8 + 2)}) {
    // A short reply's CRC does not match unless the unit sent it so; the
    // ack-only answer is whole and well formed.
    engine.QueueFaults({fault, fault, fault, fault, fault});
    // Either fault, repeated over five attempts, must end in -210 or -200, never in 0 with the
    // stale bytes.
    const int rc = Driver().Read_Loader_MM(0x01000000, 16);
    EXPECT_TRUE(rc == -210 || rc == -200) << rc;
    engine.ClearFaults();
  }
  // Ack and CRC alone: the clock's tm and seconds forms need 19 characters,
  // the text form takes what came; Y stores mode 0.
  engine.SetStandingFault(SimFault::AckOnly());
  tm when{};
  unsigned seconds = 7;
  char text[20] = "stale";
  // With only ack and CRC, the tm and seconds forms fail with -210 and leave their output
  // untouched, so seconds stays 7. The text form succeeds with an empty string.
  EXPECT_EQ(-210, Driver().Read_Loader_Date(&when));
  EXPECT_EQ(-210, Driver().Read_Loader_Date(&seconds));
  EXPECT_EQ(7u, seconds);
  EXPECT_EQ(0, Driver().Read_Loader_Date(text));
  EXPECT_STREQ("", text);
  char mode = 5;
  // Y with an ack-only reply still returns 0 and stores mode 0 over the 5.
  EXPECT_EQ(0, Driver().UnlockPassword(kAccess, &mode));
  EXPECT_EQ(0, mode);
  struct_K_cmd_param k{};
  engine.ClearFaults();
  ASSERT_EQ(0, Driver().LoaderInfo(&k));  // the identity text is in the buffer
  k.FW_Version = 9.0f;
  engine.SetStandingFault(SimFault::AckOnly());
  // The identity call returns 0 on an ack-only reply but parses nothing, so FW_Version keeps the
  // 9.0 set just before. A memory read given the same reply fails with -210.
  EXPECT_EQ(0, Driver().LoaderInfo(&k));
  EXPECT_EQ(9.0f, k.FW_Version);  // nothing of the earlier reply is parsed
  EXPECT_EQ(-210, Driver().Read_Loader_MM(0x01000000, 16));
  engine.ClearFaults();
}

// A silent Y and a wrong code both return -200 and leave mode at 5. Only an answered unlock stores
// the unit's mode, which is 3 in the boot loader.
TEST_F(LoaderDriverTest, AFailedUnlockLeavesTheModeAsItWas) {
  char mode = 5;
  engine.SetLetterFault('Y', SimFault::Silence());
  EXPECT_EQ(-200, Driver().UnlockPassword(kAccess, &mode));
  EXPECT_EQ(5, mode);
  engine.ClearFaults();
  EXPECT_EQ(-200, Driver().UnlockPassword(0x12345678, &mode));  // a wrong code: no reply
  EXPECT_EQ(5, mode);
  device.SetMode(HandheldUnit::kBootLoader);
  EXPECT_EQ(0, Driver().UnlockPassword(kAccess, &mode));
  EXPECT_EQ(3, mode);
}

// ---------------------------------------------------------------- firmware writer

struct Record {
  uint32_t address;
  uint32_t n;
};

// Writer tests run with the unit in the boot loader, the mode in which the earlier rows let flash
// be read.
class LoaderWriterTest : public LoaderDriverTest {
 protected:
  void SetUp() override {
    LoaderDriverTest::SetUp();
    device.SetMode(HandheldUnit::kBootLoader);
  }
  // Loads records of bytes (address & 0xFF) + i.
  int Load(const std::vector<Record>& records, bool end = true) {
    Driver().Start_FW_Pgm();
    for (const Record& r : records) {
      std::vector<char> data(r.n);
      // The char cast keeps only the low byte, so each byte is the low byte of its own firmware
      // address.
      for (uint32_t i = 0; i < r.n; ++i) data[i] = static_cast<char>(r.address + i);
      const int rc = Driver().Load_FW_Pgm(r.address, data.data(), r.n);
      // Stops at the first failing record and returns its code without calling End_FW_Pgm.
      if (rc != 0) return rc;
    }
    // With end false, the last gathered block stays unsent, for the pending-block test.
    return end ? Driver().End_FW_Pgm() : 0;
  }
  // The D writes as (unit address, count).
  std::vector<Record> Blocks() const {
    std::vector<Record> out;
    for (const HandheldUnit::Write& w : device.Writes())
      out.push_back({w.address, static_cast<uint32_t>(w.bytes.size())});
    return out;
  }
};

// Let gtest compare and print records. The stream goes back to decimal after the address.
bool operator==(const Record& a, const Record& b) { return a.address == b.address && a.n == b.n; }
std::ostream& operator<<(std::ostream& os, const Record& r) { return os << std::hex << r.address << "+" << std::dec << r.n; }

TEST_F(LoaderWriterTest, RecordsAreGatheredIntoBlocksInsideTheFirmwareRange) {
  struct Case {
    const char* name;
    std::vector<Record> records;
    std::vector<Record> blocks;
  };
  // 17 records of 16 bytes are 272 contiguous bytes, which gather into one full 256-byte block and
  // 16 bytes more.
  std::vector<Record> sixteen;
  for (uint32_t i = 0; i < 17; ++i) sixteen.push_back({0x01000000 + 16 * i, 16});
  // Firmware address A lands at unit flash A + 0x10000, but only while that is below 0x01200000.
  // Contiguous records merge into blocks of at most 256 bytes, and a gap starts a new block.
  // Records below 0x01000000, or ones that would land on information memory, are dropped, and 32
  // bytes at 0x011EFFF0 keep only the 16 that fit.
  const std::vector<Case> cases = {
      {"two contiguous", {{0x01000000, 16}, {0x01000010, 16}}, {{0x01010000, 32}}},
      {"a gap", {{0x01000000, 16}, {0x01000020, 16}}, {{0x01010000, 16}, {0x01010020, 16}}},
      {"seventeen", sixteen, {{0x01010000, 256}, {0x01010100, 16}}},
      {"at the information memory", {{0x011F0000, 16}}, {}},
      {"below the range", {{0x00FFFFF0, 16}}, {}},
      {"across the end", {{0x011EFFF0, 32}}, {{0x011FFFF0, 16}}},
      {"300 bytes", {{0x01000000, 300}}, {{0x01010000, 256}, {0x01010100, 44}}},
      {"0 bytes", {{0x01000000, 0}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device.ClearRecords();
    device.FillFlash(0xFF);
    sleeps.Clear();
    ASSERT_EQ(0, Load(c.records));
    EXPECT_EQ(c.blocks, Blocks());
    // The window switch before the first block, then 50 ms after each.
    std::vector<uint32_t> waits(c.blocks.size(), 50);
    // With no block written, no wait is expected at all, not even the switch's 10 ms.
    if (!waits.empty()) waits.insert(waits.begin(), 10);
    EXPECT_EQ(waits, sleeps.Waits());
    for (const Record& b : c.blocks) {
      const Bytes flash = device.PeekFlash(b.address, b.n);
      for (uint32_t i = 0; i < b.n; ++i)
        ASSERT_EQ(static_cast<uint8_t>(b.address - 0x10000 + i), flash[i]) << std::hex << b.address + i;
    }
  }
  // No case may reach information memory, which stays erased.
  EXPECT_EQ(0xFF, device.PeekInfo()[0]);
}

TEST_F(LoaderWriterTest, TheSeventeenthRecordStaysPendingUntilTheEnd) {
  std::vector<Record> records;
  for (uint32_t i = 0; i < 17; ++i) records.push_back({0x01000000 + 16 * i, 16});
  // The 256-byte block goes out once it is full; the 17th record's 16 bytes wait for End_FW_Pgm.
  ASSERT_EQ(0, Load(records, false));
  EXPECT_EQ((std::vector<Record>{{0x01010000, 256}}), Blocks());
  ASSERT_EQ(0, Driver().End_FW_Pgm());
  EXPECT_EQ((std::vector<Record>{{0x01010000, 256}, {0x01010100, 16}}), Blocks());
}

TEST_F(LoaderWriterTest, AFailedBlockIsNotTakenAndTheEndWritesThePendingBlockAgain) {
  Driver().Start_FW_Pgm();
  char a[16] = {1}, b[16] = {2};
  ASSERT_EQ(0, Driver().Load_FW_Pgm(0x01000000, a, 16));
  engine.SetLetterFault('D', SimFault::Silence());
  // The second record is not contiguous with the first, so the pending 16 bytes are sent; that D
  // gets no answer and the call returns -200.
  EXPECT_EQ(-200, Driver().Load_FW_Pgm(0x01000100, b, 16));
  engine.ClearFaults();
  device.ClearRecords();
  ASSERT_EQ(0, Driver().End_FW_Pgm());
  // The pending block went out again; the record that failed was not taken.
  EXPECT_EQ((std::vector<Record>{{0x01010000, 16}}), Blocks());
  // A second End finds nothing pending and writes no block.
  EXPECT_EQ(0, Driver().End_FW_Pgm());
  EXPECT_EQ(1u, Blocks().size());
}

// ---------------------------------------------------------------- identity

WQDR_FlashInfo SampleInfo() {
  // A fixed record for the identity tests, with distinct byte values, so a field written to the
  // wrong place shows up.
  WQDR_FlashInfo info{};
  info.FW_Chksum = 0x12345678;
  info.BL_Chksum = 0x9ABCDEF0;
  info.HW_Ver = 1;
  info.Type_Code = 29;
  info.FW_Ver = 2.007f;
  info.Extra = 0x01020304;
  info.BL_Ver = 1.300f;
  info.Serial = 0x00ABCDEF;
  return info;
}

TEST_F(LoaderDriverTest, TheIdentityIsWrittenAsItsBlockAndReadsBack) {
  device.PokeInfo(Bytes(256, 0xFF));
  WQDR_FlashInfo info = SampleInfo();
  ASSERT_EQ(0, Driver().SendInfoMem(&info));
  // The expected block layout is big-endian: FW_Chksum at 0, a 16-bit block checksum (0xEFAE here)
  // at 4, BL_Chksum at 6, HW_Ver at 14 and Type_Code at 15 (0x1D is 29). The firmware version pair
  // is at 16 and 17, Extra at 22 and the boot loader pair at 26 and 27. Every other byte stays
  // 0xFF, and Serial is not written.
  Bytes expected = {0x12, 0x34, 0x56, 0x78, 0xEF, 0xAE, 0x9A, 0xBC, 0xDE, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF,
                    0x01, 0x1D, 0x02, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x01, 0x30};
  expected.resize(256, 0xFF);
  EXPECT_EQ(expected, device.PeekInfo());
  WQDR_FlashInfo back{};
  // Serial is preset because the read does not fill it, so it must still be 0x777.
  back.Serial = 0x777;
  ASSERT_EQ(0, Driver().Read_Loader_Info_mem(&back));
  EXPECT_EQ(0x12345678u, back.FW_Chksum);
  EXPECT_EQ(0x9ABCDEF0u, back.BL_Chksum);
  EXPECT_EQ(0xEFAE, back.Block_Chksum);
  EXPECT_EQ(29, back.Type_Code);
  EXPECT_EQ(0x01020304u, back.Extra);
  EXPECT_FLOAT_EQ(2.007f, back.FW_Ver);
  EXPECT_FLOAT_EQ(1.300f, back.BL_Ver);
  EXPECT_EQ(0x777u, back.Serial);
}

// An identity erase that answers an error without having run: the record
// goes in only when the block reads back erased throughout. A block that
// holds a record, or that is erased but for one byte, keeps every byte (the
// write would AND the new record into it), and the next reading finds the
// old version, and the erase's error is the result. A block erased all
// along takes the record whole and reads back as written: the update is
// whole.
TEST_F(LoaderDriverTest, AfterAnEraseThatDidNotRunOnlyAnErasedBlockTakesTheRecord) {
  // The old record differs from the new one in FW_Chksum and FW_Ver, so reading the block tells
  // which record it holds.
  WQDR_FlashInfo old = SampleInfo();
  old.FW_Chksum = 0x0F1E2D3C;
  old.FW_Ver = 2.007f;
  WQDR_FlashInfo info = SampleInfo();
  info.FW_Ver = 1.305f;
  device.PokeInfo(Bytes(256, 0xFF));
  WindowAt01();
  ASSERT_EQ(0, Driver().SendInfoMem(&old));
  const Bytes oldBlock = device.PeekInfo();
  Bytes partly(256, 0xFF);
  // One cell is not erased, so a write would AND the new record into it.
  partly[200] = 0x7F;
  const struct Row {
    const char* name;
    Bytes block;
    bool written;
  } rows[] = {{"the old record", oldBlock, false},
              {"erased but for one byte", partly, false},
              {"erased throughout", Bytes(256, 0xFF), true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    device.PokeInfo(row.block);
    WindowAt01();
    device.ClearRecords();
    // Undone makes the erase answer an error without erasing.
    engine.SetLetterFault('I', SimFault::Undone());
    EXPECT_EQ(row.written ? 0 : -230, Driver().UpdateFWinfo(&info));
    engine.ClearFaults();
    EXPECT_TRUE(device.Erases().empty());
    // The block was read back after the erase, and after the write.
    const std::vector<std::pair<uint32_t, uint32_t>> infoReads(row.written ? 2 : 1, {0x200000, 256});
    EXPECT_EQ(infoReads, Reads());
    if (!row.written) {
      EXPECT_TRUE(Sent('D').empty());
      EXPECT_EQ(row.block, device.PeekInfo());
      if (row.block == oldBlock) {
        WQDR_FlashInfo back{};
        ASSERT_EQ(0, Driver().Read_Loader_Info_mem(&back));
        EXPECT_FLOAT_EQ(2.007f, back.FW_Ver);
        EXPECT_EQ(0x0F1E2D3Cu, back.FW_Chksum);
      }
    } else {
      EXPECT_EQ(1u, device.Writes().size());
      const Bytes after = device.PeekInfo();
      device.PokeInfo(Bytes(256, 0xFF));
      ASSERT_EQ(0, Driver().SendInfoMem(&info));
      // Writing the record into a freshly erased block gives the same bytes, so the update after
      // the undone erase is complete.
      EXPECT_EQ(device.PeekInfo(), after);
    }
    uint32_t first = 0, timeout = 0;
    Delays(&first, &timeout);
    // The exchange left the reply time-out at 500 ms.
    EXPECT_EQ(500u, timeout);
  }
}

// The erased version pair 0xFF, 0xFF reads as 256.515, above 100. The version-code test maps that
// value back to 0xFF, 0xFF.
TEST_F(LoaderDriverTest, AnErasedInformationMemoryReads256_515) {
  device.PokeInfo(Bytes(256, 0xFF));
  WQDR_FlashInfo info{};
  ASSERT_EQ(0, Driver().Read_Loader_Info_mem(&info));
  EXPECT_FLOAT_EQ(256.515f, info.FW_Ver);
  EXPECT_FLOAT_EQ(256.515f, info.BL_Ver);
  EXPECT_GT(info.BL_Ver, 100.0f);
}

TEST_F(LoaderDriverTest, EveryMinorCodeSurvivesAReadAndAWriteBack) {
  for (uint8_t major : {uint8_t(1), uint8_t(255)}) {
    // Major 1 and the erased major 255 each go through the read and write-back with every listed
    // minor code.
    for (uint8_t code : {0x00, 0x07, 0x0F, 0x30, 0x35, 0x9F}) {
      SCOPED_TRACE(testing::Message() << int(major) << "/" << std::hex << int(code));
      Bytes block(256, 0xFF);
      // Bytes 16 and 17 hold the firmware version pair, and bytes 26 and 27 the boot loader pair.
      block[16] = major;
      block[17] = code;
      block[26] = major;
      block[27] = code;
      device.PokeInfo(Bytes(256, 0xFF));
      device.PokeInfo(block);
      WQDR_FlashInfo info{};
      ASSERT_EQ(0, Driver().Read_Loader_Info_mem(&info));
      device.PokeInfo(Bytes(256, 0xFF));
      ASSERT_EQ(0, Driver().SendInfoMem(&info));
      const Bytes written = device.PeekInfo();
      EXPECT_EQ((Bytes{major, code}), Bytes(written.begin() + 16, written.begin() + 18));
      EXPECT_EQ((Bytes{major, code}), Bytes(written.begin() + 26, written.begin() + 28));
    }
  }
}

// In the table, 2.007 packs to 2 and 0x07, 1.300 to 1 and 0x30, and 1.305 to 1 and 0x35. The
// erased value, negative, NaN and infinite versions all give 0xFF, 0xFF.
TEST(WQDRVersionCode, PacksTheFractionAndGivesTheErasedPairOutsideTheRange) {
  struct Case {
    float version;
    uint8_t major, code;
  };
  const Case cases[] = {{2.007f, 2, 0x07},
                        {1.300f, 1, 0x30},
                        {1.305f, 1, 0x35},
                        {256.515f, 0xFF, 0xFF},
                        {-1.0f, 0xFF, 0xFF},
                        {std::numeric_limits<float>::quiet_NaN(), 0xFF, 0xFF},
                        {std::numeric_limits<float>::infinity(), 0xFF, 0xFF}};
  for (const Case& c : cases) {
    uint8_t major = 0, code = 0;
    WQDR_VersionCode(c.version, &major, &code);
    EXPECT_EQ(c.major, major) << c.version;
    EXPECT_EQ(c.code, code) << c.version;
  }
}

TEST_F(LoaderDriverTest, UpdatingTheIdentityErasesSector39ThenWritesOneBlock) {
  WQDR_FlashInfo info = SampleInfo();
  device.ClearRecords();
  sleeps.Clear();
  WindowAt01();
  ASSERT_EQ(0, Driver().UpdateFWinfo(&info));
  // One erase (i) of sector 39, one 256-byte write (d) at 0x01200000, and the 50 ms wait after the
  // write.
  EXPECT_EQ("id", Letters());
  ASSERT_EQ(1u, device.Erases().size());
  EXPECT_EQ(39, device.Erases()[0].first);
  EXPECT_EQ(39, device.Erases()[0].last);
  ASSERT_EQ(1u, device.Writes().size());
  EXPECT_EQ(0x01200000u, device.Writes()[0].address);
  EXPECT_EQ(256u, device.Writes()[0].bytes.size());
  EXPECT_EQ((std::vector<uint32_t>{50}), sleeps.Waits());
  uint32_t first = 0, timeout = 0;
  Delays(&first, &timeout);
  EXPECT_EQ(500u, timeout);

}

// The unit carries out the erase and its reply is lost on every attempt.
// The block reads erased, so the record goes in, and read back as written
// the update is whole, with no error: the unit keeps its hardware, type,
// extra value and boot loader. The line may lose the read-back too: the
// read is tried once more after the 50 ms pause, and only two lost
// read-backs leave the block unwritten. The record written is read back
// after the 50 ms the unit takes after every block write; one whose check
// read is lost leaves the erase's error.
TEST_F(LoaderDriverTest, AnIdentityEraseWhoseRepliesAreLostStillGetsItsRecord) {
  // attempts is the retry count the rig leaves set; the faults below are counted in it.
  const uint32_t attempts = manager.Protocol->GetRetryCount();
  // The link's pause after each failed attempt of one exchange.
  const std::vector<uint32_t> lost(attempts, 500);
  const auto join = [](std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const struct Row {
    const char* name;
    unsigned lostReadBacks;
    bool lostCheck;  // the read after the write
    int result;
    bool written;
    std::vector<uint32_t> waits;
  } rows[] = {
      {"the erase's replies lost", 0, false, 0, true, join({lost, {50}, {50}})},
      {"and the first read-back lost", 1, false, 0, true, join({lost, {50}, lost, {50}, {50}})},
      {"and the read-back lost twice", 2, false, -230, false, join({lost, {50}, lost, {50}, lost})},
      {"and the check read lost", 0, true, -230, true, join({lost, {50}, {50}, lost})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    WQDR_FlashInfo info = SampleInfo();
    // Starting from 0x00 cells shows the erase really ran, since a write alone could not turn them
    // back into the record.
    device.PokeInfo(Bytes(256, 0x00));  // cells the write alone could not restore
    WindowAt01();
    device.ClearRecords();
    // Each erase attempt runs on the unit but has its ack spoiled, so the erase is sent attempts
    // times and counts as lost.
    std::vector<SimFault> faults(attempts, SimFault::BadAck());
    // Each lost read-back spoils every attempt of one read with a bad CRC.
    faults.insert(faults.end(), row.lostReadBacks * attempts, SimFault::BadCrc());
    if (row.lostCheck) {
      faults.insert(faults.end(), 2, SimFault::None());  // the read-back and the write
      faults.insert(faults.end(), attempts, SimFault::BadCrc());
    }
    engine.QueueFaults(faults);
    EXPECT_EQ(row.result, Driver().UpdateFWinfo(&info));
    engine.ClearFaults();
    EXPECT_EQ(attempts, device.Erases().size());
    // Each lost exchange adds one 500 ms pause per attempt. After the lost erase comes a 50 ms
    // pause, each retried read-back follows another 50 ms pause, and the write adds its own 50 ms.
    EXPECT_EQ(row.waits, sleeps.Waits());
    if (row.written) {
      ASSERT_EQ(1u, device.Writes().size());
      EXPECT_EQ(0x01200000u, device.Writes()[0].address);
      WQDR_FlashInfo back{};
      const Bytes block = device.PeekInfo();
      WQDR_FlashInfo_decoder(block.data(), &back);
      // HW_Ver, Type_Code, Extra and BL_Ver match SampleInfo in the written block.
      EXPECT_EQ(1, back.HW_Ver);
      EXPECT_EQ(29, back.Type_Code);
      EXPECT_EQ(0x01020304u, back.Extra);
      EXPECT_FLOAT_EQ(1.300f, back.BL_Ver);
    } else {
      EXPECT_TRUE(device.Writes().empty());
      // Two lost read-backs leave the block as the erase left it, all 0xFF, and no D is sent.
      EXPECT_EQ(Bytes(256, 0xFF), device.PeekInfo());
    }
    uint32_t first = 0, timeout = 0;
    Delays(&first, &timeout);
    EXPECT_EQ(500u, timeout);
  }
}

}  // namespace
