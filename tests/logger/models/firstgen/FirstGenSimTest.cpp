// A QZRI (identity 'O', hardware 2) against the simulated first-generation
// level logger, through the real serial port and link protocol on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "FirstGenRig.h"
#include "communication/WQII_protocol.h"
#include "communication/serial/SERIAL.h"
#include "datafiles/hex_file_handler.h"
#include "logger/WQ_func.h"
#include "logger/models/firstgen/QZRI.h"
#include "logger/models/firstgen/TQP.h"
#include "platform/SettingsStore.h"
#include "sim/FirstGenLevelLogger.h"
#include "sim/SimEngine.h"
#include "support/SleepRecorder.h"
#include "support/TempDir.h"

namespace {

// Address list of one byte, passed with the count 1 to each model.
constexpr uint8_t kFF[1] = {0xFF};
// Fixture codes of this test's own store.
constexpr char kFixtureDefaults[] = "[access]\ntq=0x5A6B7C8E\ntqp=0x1A2B3C4D\n";
// Start time of both logs built in FirstGenLink.
constexpr uint32_t T = 1700000000;

// The device on its pseudo-terminal, a fixture store and a QZRI on the port.
class FirstGenSimBase : public ::testing::Test {
 protected:
  // Points the SettingsStore singleton at this test's defaults file, with no user file. The access
  // codes come from that file, so UnlockPassword succeeds only while the store is in place. The
  // identity sets the serial 0x123456 that LoadSettings and StopLogger later compare with.
  void UseFixtureStore() {
    ASSERT_TRUE(WriteFileBytes(dir.File("defaults.ini"), kFixtureDefaults));
    SettingsStore::Instance().SetPaths(dir.File("defaults.ini"), "");
    device.SetIdentityOf({'O', 2, 0, 1.004f, 0x123456});
  }
  // Memory goes onto the device before the engine starts, so the first request already sees the
  // image. The port opens on the engine's pseudo-terminal, and three retries let the fault test
  // spend a full set of failures on one block.
  void StartLink(const FirstGenImage& image) {
    device.LoadMemory(image.Memory());
    ASSERT_TRUE(engine.Start());
    ASSERT_EQ(0, port.Open(engine.SlavePath().c_str()));
    protocol.SetRetryCount(3);
  }
  // Puts the singleton store back on its default paths so no other test inherits this one's codes.
  void TearDown() override {
    port.Close();
    engine.Stop();
    SettingsStore::Instance().UseDefaultPaths();
  }

  TempDir dir;
  FirstGenLevelLogger device;
  // Members are built in declaration order. device must come before engine, and port and protocol
  // before model, because each is built from the ones before it.
  SimEngine engine{device};
  CSerial port;
  WQII_Protocol protocol{512, 512};
  QZRI model{&port, &protocol, kFF, 1};
};

class FirstGenLink : public FirstGenSimBase {
 protected:
  // Slot 5 is a schedule log whose start near the top of the area makes it wrap. Slot 6 is an
  // event log with rate 100 whose samples come from Ramp(60, 3).
  void SetUp() override {
    UseFixtureStore();

    img.PutSettings(FgBlock{});
    schedule.slot = 5;
    schedule.header.mode = 2;
    schedule.header.schedule = {{100, 30}, {0xFFFFFFFF, 100}, {50, 40}};
    schedule.header.flag = 1;
    schedule.start = 0x3FA00;  // wraps after 85 records
    schedule.startTime = T;
    schedule.samples = FgLog::Ramp(200);
    img.PutLog(schedule);
    events.slot = 6;
    events.header.mode = 1;
    events.header.rate = 100;
    events.start = 0x1AE0 + 2000;
    events.startTime = T;
    events.samples = FgLog::Ramp(60, 3);
    img.PutLog(events);
    StartLink(img);
  }

  // A first of -1 downloads the whole log. Otherwise SetupDLParam must accept the inclusive range
  // first–last before the download starts.
  std::vector<LoggerLog> DownloadLog(unsigned slot, int first = -1, int last = -1) {
    EXPECT_EQ(0, model.LoadDataHeader(static_cast<int>(slot)));
    if (first >= 0) {
      EXPECT_EQ(1, model.SetupDLParam(first, last));
    }
    EXPECT_EQ(0, FirstGenRig::Download(model));
    return FirstGenRig::Convert(model);
  }

  SleepRecorder sleeps;
  FirstGenImage img;
  FgLog schedule, events;
};

TEST_F(FirstGenLink, SettingsAndDataHeader) {
  ASSERT_EQ(0, model.LoadSettings());
  // The serial comes from the device identity set in UseFixtureStore.
  EXPECT_EQ(0x123456, model.CurrentSettings.SerialNum);
  EXPECT_STREQ("Well 7", model.CurrentSettings.Location);
  EXPECT_EQ(1, model.CurrentSettings.Channels[1].Dp);  // QZRI's temperature places
  ASSERT_EQ(0, model.LoadDataHeader(5));
  EXPECT_EQ(200u, model.DataHeader.NumLogs);
  EXPECT_EQ(2, model.DataHeader.SampleMode);
  EXPECT_EQ(3, model.DataHeader.ScheduleCount);
}

TEST_F(FirstGenLink, DownloadsGiveTheRecordedSamples) {
  const std::vector<LoggerLog> whole = DownloadLog(5);
  FirstGenRig::ExpectSamples(schedule.samples, whole);
  // Record 30 is stamped T + 30 and record 31 is stamped T + 130, a 100 s gap.
  EXPECT_EQ(T + 30, whole[30].TimeStamp);
  EXPECT_EQ(T + 130, whole[31].TimeStamp);  // after the pause

  const std::vector<LoggerLog> ev = DownloadLog(6);
  FirstGenRig::ExpectSamples(events.samples, ev);
  // Event records are stamped 3 s apart from T + 3: record 59 is T + 3 + 59 × 3 = T + 180.
  EXPECT_EQ(T + 3, ev[0].TimeStamp);
  EXPECT_EQ(T + 180, ev[59].TimeStamp);

  const std::vector<LoggerLog> part = DownloadLog(5, 50, 120);
  // The range 50–120 is inclusive, so 71 records; their stamps, including milliseconds, must match
  // the same records of the full download.
  FirstGenRig::ExpectSamples(std::vector<FgSample>(schedule.samples.begin() + 50, schedule.samples.begin() + 121), part);
  for (size_t i = 0; i < part.size(); ++i) {
    ASSERT_EQ(whole[50 + i].TimeStamp, part[i].TimeStamp) << i;
    ASSERT_EQ(whole[50 + i].ms, part[i].ms) << i;
  }
}

TEST_F(FirstGenLink, DumpWrittenAndSplitMatchesTheDownload) {
  const std::string path = dir.File("dump.hex");
  hex_file_handler out;
  ASSERT_EQ(0, out.CreatehexFile(path));
  HexFileDesc desc;
  std::memcpy(desc.magic, "QHEX", 4);
  desc.hw_ver = 2;
  desc.fw_ver = 1.004f;
  desc.serial_no = 0x123456;
  out.SetHexHdr(&desc);
  ASSERT_EQ(0, out.WritehexHdr());
  std::vector<uint8_t> dump;
  uint8_t block[256];
  // StartMemDump and ContinueMemDump fill one 256-byte block each time. They return a positive
  // code while more remain, 0 on the last block and a negative code on failure. Each block is also
  // written to the hex file for the split below.
  int rc = model.StartMemDump(block);
  int blocks = 0;
  while (rc >= 0) {
    ++blocks;
    dump.insert(dump.end(), block, block + 256);
    ASSERT_EQ(0, out.WritehexData(block, 256));
    if (rc == 0) break;
    rc = model.ContinueMemDump(block);
  }
  ASSERT_EQ(0, rc);
  ASSERT_EQ(0, out.ClosehexFile());
  // 1056 blocks × 256 bytes = 270336 bytes, the whole device image.
  EXPECT_EQ(1056, blocks);
  EXPECT_EQ(device.Peek(0, FirstGenLevelLogger::kImageSize), dump);

  for (unsigned slot : {5u, 6u}) {
    const std::vector<LoggerLog> downloaded = DownloadLog(slot);
    hex_file_handler in;
    ASSERT_EQ(0, in.OpenhexFile(path));
    ASSERT_TRUE(in.HasHexHdr());
    // A model with no port or protocol can still split a log from the dump file.
    QZRI split(nullptr, nullptr, kFF, 1);
    ASSERT_EQ(1, split.GetHexLog(static_cast<int>(slot), in));
    const std::vector<LoggerLog> fromImage = FirstGenRig::Convert(split);
    ASSERT_EQ(downloaded.size(), fromImage.size());
    for (size_t i = 0; i < downloaded.size(); ++i) {
      ASSERT_EQ(downloaded[i].TimeStamp, fromImage[i].TimeStamp) << i;
      ASSERT_EQ(downloaded[i].ms, fromImage[i].ms) << i;
      ASSERT_EQ(downloaded[i].Value, fromImage[i].Value) << i;
    }
  }
}

TEST_F(FirstGenLink, FaultMidDownloadReturnsItsErrorAndTheNextStartIsClean) {
  struct Case {
    const char* name;
    SimFault fault;
  } cases[] = {{"bad CRC", SimFault::BadCrc()}, {"short reply", SimFault::Short(40)}};
  for (const Case& c : cases) {
    ASSERT_EQ(0, model.LoadDataHeader(5));
    // The first block arrives; every attempt at the second fails.
    engine.QueueFaults({SimFault::None(), c.fault, c.fault, c.fault});
    ASSERT_EQ(10, model.StartLoadDataLog()) << c.name;
    const int rc = model.ContinueLoadDataLog();
    EXPECT_LT(rc, 0) << c.name;
    if (std::strcmp(c.name, "bad CRC") == 0) {
      EXPECT_EQ(-210, rc);
    }
    // After a failure, the download cannot be continued. A new Start must still work once the
    // faults are cleared.
    EXPECT_EQ(-420, model.ContinueLoadDataLog()) << c.name;
    engine.ClearFaults();
    ASSERT_EQ(0, FirstGenRig::Download(model)) << c.name;
    FirstGenRig::ExpectSamples(schedule.samples, FirstGenRig::Convert(model));
  }
}

TEST_F(FirstGenLink, EveryLevelModelStopsAfterTheBlockReadAndTwoPauses) {
  // Read 256 bytes, 30 ms, read 202 bytes, 30 ms, the serial-number check,
  // 30 ms, R: the first read goes out at once.
  TQ tq(&port, &protocol, kFF, 1);
  TQP tqp(&port, &protocol, kFF, 1);
  QZRI qzri(&port, &protocol, kFF, 1);
  const char kStop[] = "14/12/2026 10:30:15";
  // Recorded waits are grouped by the engine's request count, so WaitsAt(n) lists the pauses taken
  // after n requests had been sent.
  sleeps.CountWith([this] { return engine.RequestCount(); });
  const struct {
    const char* name;
    TQ* model;
  } models[] = {{"TQ", &tq}, {"TQP", &tqp}, {"QZRI", &qzri}};
  for (const auto& row : models) {
    SCOPED_TRACE(row.name);
    TQ* m = row.model;
    m->CurrentSettings.SerialNum = 0x123456;
    engine.ClearRequests();
    sleeps.Clear();
    ASSERT_EQ(0, m->StopLogger(kStop));
    const std::vector<SimRequest> sent = engine.Requests();
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0x04, 0x00, 0x00}), sent[0].params);
    EXPECT_EQ((std::vector<uint8_t>{0xC9, 0x04, 0x01, 0x00}), sent[1].params);
    EXPECT_EQ('r', sent[2].letter);
    EXPECT_EQ(std::vector<uint8_t>(kStop, kStop + 19), sent[2].params);
    EXPECT_TRUE(sleeps.WaitsAt(0).empty());
    EXPECT_EQ(std::vector<uint32_t>{30}, sleeps.WaitsAt(1));
    EXPECT_EQ((std::vector<uint32_t>{30, 30}), sleeps.WaitsAt(2));
    EXPECT_TRUE(sleeps.WaitsAt(3).empty());

    // Another logger on the line: -500 one pause after the reads, no R.
    m->CurrentSettings.SerialNum = 0x654321;
    engine.ClearRequests();
    sleeps.Clear();
    EXPECT_EQ(-500, m->StopLogger(kStop));
    ASSERT_EQ(2u, engine.RequestCount());
    EXPECT_EQ(std::vector<uint32_t>{30}, sleeps.WaitsAt(2));
  }
}

TEST_F(FirstGenLink, WrongCodeInTheUserFileIsRefusedByTheDevice) {
  // One retry, so a refused code fails at once.
  protocol.SetRetryCount(1);
  uint8_t mode = 9;
  ASSERT_EQ(0, model.UnlockPassword(mode));
  EXPECT_EQ(0, mode);

  const std::string user = dir.File("user.ini");
  // The user file gives a different tq code. The device refuses it with -200 and leaves mode as it
  // was.
  ASSERT_TRUE(WriteFileBytes(user, "[access]\ntq=0x11111111\n", 0600));
  SettingsStore::Instance().SetPaths(dir.File("defaults.ini"), user);
  ASSERT_TRUE(SettingsStore::Instance().UserFileUsed());
  mode = 9;
  EXPECT_EQ(-200, model.UnlockPassword(mode));
  EXPECT_EQ(9, mode);
}

TEST_F(FirstGenLink, PetiteIdentityTakesItsOwnCode) {
  protocol.SetRetryCount(1);
  // Identity 'J' with hardware 50. Only the TQP takes the code meant for it, and the QZRI's code
  // is refused.
  device.SetIdentityOf({'J', 2, 50, 1.004f, 0x123456});
  TQP petite(&port, &protocol, kFF, 1);
  uint8_t mode = 9;
  EXPECT_EQ(0, petite.UnlockPassword(mode));
  EXPECT_EQ(-200, model.UnlockPassword(mode));  // the standard family's code
  struct_K_cmd_param k{};
  ASSERT_EQ(0, petite.LoggerInfo(k));
  EXPECT_EQ('J', k.ID);
  EXPECT_EQ(50, LoggerID_to_HW_ID(k.ID));
}

// The one test of this road with the real pauses.
class FirstGenRealTime : public FirstGenSimBase {
 protected:
  // Unlike FirstGenLink, this fixture holds no SleepRecorder, so the pauses really happen.
  void SetUp() override {
    UseFixtureStore();
    FirstGenImage img;
    log.slot = 0;
    log.start = 0x2000;
    log.samples = FgLog::Ramp(100);
    img.PutLog(log);
    StartLink(img);
  }
  FgLog log;
};

TEST_F(FirstGenRealTime, ShortDownloadWithTheRealPauses) {
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(0, model.LoadDataHeader(0));
  ASSERT_EQ(0, FirstGenRig::Download(model));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  FirstGenRig::ExpectSamples(log.samples, FirstGenRig::Convert(model));
  // Four pauses before the header reads, one before each of the three data reads.
  EXPECT_GE(ms, 7 * 30);
  // The upper bound catches a download that never ends.
  EXPECT_LT(ms, 20000);
}

}  // namespace
