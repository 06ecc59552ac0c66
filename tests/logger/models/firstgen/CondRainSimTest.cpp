// The conductivity and first-generation rain loggers end to end: the real
// serial port and link protocol against the simulated loggers on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "communication/WQII_protocol.h"
#include "communication/serial/SERIAL.h"
#include "datafiles/hex_file_handler.h"
#include "logger/CXQ_Cal_Record.h"
#include "logger/LoggerLog.h"
#include "logger/models/firstgen/CXQP.h"
#include "logger/models/firstgen/DQ.h"
#include "platform/SettingsStore.h"
#include "sim/CondRainImage.h"
#include "sim/CondRainLogger.h"
#include "sim/SimEngine.h"
#include "support/ConvertedSample.h"
#include "support/SleepRecorder.h"
#include "support/TempDir.h"

namespace {

// One-byte array handed to every model here together with its length 1.
constexpr uint8_t kFF[1] = {0xFF};
// The fixture store's code; the shipped value never appears in a test.
constexpr char kFixtureDefaults[] = "[access]\ntq=0x1A2B3C4D\n";
// Base calibration date; slot k gets kCalBase + 100 * k, which makes slot 15 the newest.
constexpr uint32_t kCalBase = 1690000000;

using Sample = ConvertedSample;

std::vector<Sample> Convert(Logger& model) { return ConvertedSample::All(model); }

// Keeps calling ContinueLoadDataLog while the model answers 10 and returns the last code, which is
// 0 for a finished download.
int Download(Logger& model) {
  int rc = model.StartLoadDataLog();
  while (rc == 10) rc = model.ContinueLoadDataLog();
  return rc;
}

// The whole memory through the dump, as a memory-image file.
std::string DumpToImage(Logger& model, const std::string& path, std::vector<uint8_t>* bytes) {
  // The first block is appended before rc is checked, so the vector grows by 256 bytes per call,
  // including the call that ends the dump.
  uint8_t block[256];
  int rc = model.StartMemDump(block);
  bytes->insert(bytes->end(), block, block + 256);
  while (rc == 10) {
    rc = model.ContinueMemDump(block);
    bytes->insert(bytes->end(), block, block + 256);
  }
  EXPECT_EQ(rc, 0);
  hex_file_handler file;
  EXPECT_EQ(file.CreatehexFile(wxString::FromUTF8(path)), 0);
  EXPECT_EQ(file.WritehexData(bytes->data(), static_cast<uint32_t>(bytes->size())), 0);
  EXPECT_EQ(file.ClosehexFile(), 0);
  return path;
}

// Before each test the store reads the fixture code from a temporary defaults file. TearDown
// closes the port before stopping the engine and restores the default paths, so no test leaks its
// settings into the next.
class SimLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WriteFileBytes(dir.File("defaults.ini"), kFixtureDefaults));
    SettingsStore::Instance().SetPaths(dir.File("defaults.ini"), "");
  }
  void TearDown() override {
    port.Close();
    if (engine) engine->Stop();
    SettingsStore::Instance().UseDefaultPaths();
  }
  // Builds the simulated logger from a memory image, serves it on a pseudo-terminal and opens the
  // real serial port at that terminal's slave path.
  void Attach(CondRainLogger::Identity id, const std::vector<uint8_t>& memory) {
    device = std::make_unique<CondRainLogger>(id);
    device->LoadMemory(memory);
    engine = std::make_unique<SimEngine>(*device);
    ASSERT_TRUE(engine->Start());
    ASSERT_EQ(port.Open(engine->SlavePath().c_str()), 0);
    protocol.SetRetryCount(3);
  }

  TempDir dir;
  std::unique_ptr<CondRainLogger> device;
  std::unique_ptr<SimEngine> engine;
  CSerial port;
  WQII_Protocol protocol{512, 512};
};

// The image holds a schedule log in slot 2 with three entries and a start placed so the log wraps,
// a fixed-rate log in slot 3 at 0x2000, and sixteen calibration records with dates rising by 100
// per slot.
class ConductivitySim : public SimLink {
 protected:
  ConductivitySim() : img(CondRainImage::kConductivity) {
    img.PutCxSettings(CxBlock{});
    schedule.slot = 2;
    schedule.header.mode = 2;
    schedule.header.schedule = {{100, 20}, {0xFFFFFFFFu, 30}, {200, 1000}};
    schedule.start = 0x3FC00 - 9 * 31 - 4;  // wraps inside a record
    schedule.samples = CxLog::Ramp(80);
    img.PutCxLog(schedule);
    fixed.slot = 3;
    fixed.header.rate = 1500;
    fixed.start = 0x2000;
    fixed.samples = CxLog::Ramp(50);
    img.PutCxLog(fixed);
    for (unsigned k = 0; k < 16; ++k) img.PutCalRecord(k, kCalBase + 100u * k);
  }
  void SetUp() override {
    SimLink::SetUp();
    Attach(CondRainLogger::Conductivity(), img.Memory());
  }

  SleepRecorder sleeps;
  CondRainImage img;
  CxLog schedule, fixed;
  // Base members are built first, so the port and protocol pointers refer to constructed objects.
  CXQP model{&port, &protocol, kFF, 1};
};

TEST_F(ConductivitySim, SettingsHeaderAndWholeScheduleDownload) {
  ASSERT_EQ(model.LoadSettings(), 0);
  EXPECT_STREQ(model.CurrentSettings.Location, "River 3");
  ASSERT_EQ(model.CurrentSettings.Channels.size(), 3u);
  ASSERT_EQ(model.LoadDataHeader(2), 0);
  EXPECT_EQ(model.NumDL_Log(), 80);
  EXPECT_EQ(model.SetupDLParam(0, 10), 0);  // schedule logs are downloaded whole
  ASSERT_EQ(Download(model), 0);
  const auto got = Convert(model);
  ASSERT_EQ(got.size(), 80u);
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_NEAR(got[k].values[0], schedule.samples[k].level, 1e-4) << k;
    EXPECT_NEAR(got[k].values[1], schedule.samples[k].temp, 1e-4) << k;
    EXPECT_NEAR(got[k].values[2], schedule.samples[k].cond, 1e-4) << k;
  }
  // 20 s at 1 s, the hand-over at the entry's end, then the 30 s pause.
  EXPECT_EQ(got[20].sec, schedule.startTime + 20);
  EXPECT_EQ(got[21].sec, schedule.startTime + 50);
  EXPECT_EQ(got[22].sec, schedule.startTime + 52);
}

// SetupDLParam(7, 19) keeps samples 7 through 19 inclusive, which is 13 samples. At 15000 ms per
// sample, sample 7 lands 105 s after the start, and every offset is a whole number of seconds, so
// ms stays 0.
TEST_F(ConductivitySim, FixedIntervalLogNarrows) {
  ASSERT_EQ(model.LoadDataHeader(3), 0);
  ASSERT_EQ(model.SetupDLParam(7, 19), 1);
  ASSERT_EQ(Download(model), 0);
  const auto got = Convert(model);
  ASSERT_EQ(got.size(), 13u);
  for (size_t k = 0; k < got.size(); ++k) {
    EXPECT_NEAR(got[k].values[2], fixed.samples[7 + k].cond, 1e-4);
    const uint64_t ms = uint64_t{15000} * (7 + k);
    EXPECT_EQ(got[k].sec, fixed.startTime + ms / 1000);
    EXPECT_EQ(got[k].ms, ms % 1000);
  }
}

// 1056 blocks of 256 bytes come to 0x42000 bytes, the device's whole memory.
TEST_F(ConductivitySim, DumpEqualsTheMemoryAndSplitsIntoTheDownload) {
  std::vector<uint8_t> bytes;
  const std::string path = DumpToImage(model, dir.File("cond.bin"), &bytes);
  ASSERT_EQ(bytes.size(), 1056u * 256u);
  EXPECT_EQ(bytes, device->Peek(0, 0x42000));

  ASSERT_EQ(model.LoadDataHeader(2), 0);
  ASSERT_EQ(Download(model), 0);
  const auto downloaded = Convert(model);

  // With no port or protocol, the splitter works only from the dump file; its samples must match
  // the ones downloaded over the link.
  CXQP splitter(nullptr, nullptr, kFF, 1);
  hex_file_handler file;
  ASSERT_EQ(file.OpenhexFile(wxString::FromUTF8(path)), 0);
  ASSERT_EQ(splitter.GetHexLog(2, file), 1);
  EXPECT_EQ(Convert(splitter), downloaded);
}

// The walk begins at the newest slot 15, wraps to slot 0 and climbs to slot 14. Once it has ended,
// another NextReadCalRec still answers 0.
TEST_F(ConductivitySim, CalibrationWalkWrapsFromTheLastSlot) {
  // Slot 15 holds the latest date.
  CXQ_Cal_Record rec;
  ASSERT_EQ(model.StartReadCalRec(rec), 10);
  std::vector<uint32_t> dates = {rec.GetCalDateTime()};
  int rc = 10;
  while (rc == 10) {
    rc = model.NextReadCalRec(rec);
    dates.push_back(rec.GetCalDateTime());
  }
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(dates.size(), 16u);
  EXPECT_EQ(dates[0], kCalBase + 1500u);   // slot 15
  EXPECT_EQ(dates[1], kCalBase);           // slot 0
  EXPECT_EQ(dates[15], kCalBase + 1400u);  // slot 14
  EXPECT_EQ(model.NextReadCalRec(rec), 0);
}

// A silent device makes the pending read fail with -200. After the fault is cleared, the next call
// answers 0 because the walk is over, and a fresh start begins again at slot 15.
TEST_F(ConductivitySim, FaultMidWalkEndsItAndTheNextStartRunsClean) {
  CXQ_Cal_Record rec;
  ASSERT_EQ(model.StartReadCalRec(rec), 10);
  ASSERT_EQ(model.NextReadCalRec(rec), 10);
  engine->SetStandingFault(SimFault::Silence());
  EXPECT_EQ(model.NextReadCalRec(rec), -200);
  engine->ClearFaults();
  EXPECT_EQ(model.NextReadCalRec(rec), 0);
  ASSERT_EQ(model.StartReadCalRec(rec), 10);
  EXPECT_EQ(rec.GetCalDateTime(), kCalBase + 1500u);
}

// With the fixture code the unlock succeeds and sets mode to 0. A user file with another code,
// limited to its owner, is then layered over the defaults; the unlock fails and mode keeps its
// value 9.
TEST_F(ConductivitySim, WrongAccessCodeIsRefusedByTheDevice) {
  uint8_t mode = 9;
  ASSERT_EQ(model.UnlockPassword(mode), 0);
  EXPECT_EQ(mode, 0);
  const std::string user = dir.File("user.ini");
  ASSERT_TRUE(WriteFileBytes(user, "[access]\ntq=0x11111111\n", 0600));
  ASSERT_EQ(chmod(user.c_str(), 0600), 0);
  SettingsStore::Instance().SetPaths(dir.File("defaults.ini"), user);
  mode = 9;
  EXPECT_NE(model.UnlockPassword(mode), 0);
  EXPECT_EQ(mode, 9);
}

// Parameterized on firmware version; the image is built inside the test because its format depends
// on that version.
class RainSim : public SimLink, public ::testing::WithParamInterface<float> {
 protected:
  SleepRecorder sleeps;
};

TEST_P(RainSim, DownloadsItsFormatAndTheDumpSplitsTheSame) {
  const float firmware = GetParam();
  // Firmware 2.0 selects tip-time logs and 1.5 selects rain and max-rate logs, with one channel
  // and two channels respectively.
  const bool tips = firmware > 1.9995f;
  CondRainImage img(CondRainImage::kRain);
  img.PutRainSettings(RainBlock{});
  RainLog log;
  log.slot = 4;
  log.tipTimes = tips;
  log.start = 0x3FC00 - (tips ? 4 * 9 + 2 : 6 * 9 + 2);
  log.samples = RainLog::Ramp(70, tips);
  img.PutRainLog(log);
  Attach(CondRainLogger::Rain(firmware), img.Memory());

  DQ model(&port, &protocol, kFF, 1);
  model.CurrentSettings.FW_Version = firmware;  // as the manager sets it
  ASSERT_EQ(model.LoadSettings(), 0);
  EXPECT_EQ(model.CurrentSettings.Channels.size(), tips ? 1u : 2u);
  ASSERT_EQ(model.LoadDataHeader(4), 0);
  ASSERT_EQ(Download(model), 0);
  const auto downloaded = Convert(model);
  ASSERT_EQ(downloaded.size(), 70u);
  for (size_t k = 0; k < downloaded.size(); ++k) {
    // Tip samples carry only their time; the other format spaces samples 60 s apart from the log's
    // start.
    if (tips) {
      EXPECT_EQ(downloaded[k].sec, log.samples[k].tipTime);
      EXPECT_TRUE(downloaded[k].values.empty());
    } else {
      EXPECT_NEAR(downloaded[k].values[0], log.samples[k].rain, 1e-4);
      EXPECT_NEAR(downloaded[k].values[1], log.samples[k].maxRate, 1e-4);
      EXPECT_EQ(downloaded[k].sec, log.startTime + 60 * k);
    }
  }

  std::vector<uint8_t> bytes;
  const std::string path = DumpToImage(model, dir.File("rain.bin"), &bytes);
  // The splitter gets the same firmware version, so it reads the dump in the same format as the
  // download.
  DQ splitter(nullptr, nullptr, kFF, 1);
  splitter.CurrentSettings.FW_Version = firmware;
  hex_file_handler file;
  ASSERT_EQ(file.OpenhexFile(wxString::FromUTF8(path)), 0);
  ASSERT_EQ(splitter.GetHexLog(4, file), 1);
  EXPECT_EQ(Convert(splitter), downloaded);
}

// Runs the rain test once for each log format.
INSTANTIATE_TEST_SUITE_P(Firmware, RainSim, ::testing::Values(1.5f, 2.0f));

}  // namespace
