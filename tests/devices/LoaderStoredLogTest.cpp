// Stored logs of the handheld unit through the manager against the
// simulated unit: the table, the listing with a temporary model, the
// transfer into the scratch store and the conversion model.
#include <cstring>

#include "devices/LoaderRig.h"
#include "logger/Logger.h"
#include "logger/models/firstgen/CXQP.h"
#include "logger/models/firstgen/QZRI.h"
#include "logger/models/newgen/QZRII.h"
#include "sim/CondRainImage.h"
#include "sim/FirstGenImage.h"
#include "sim/NGImageBuilder.h"
#include "support/ConvertedSample.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Ten records per log, the value the models must report as their log count.
constexpr uint32_t kRecords = 10;
constexpr uint32_t kStartTime = 1700000000;
// Sample intervals in units of 10 ms, each with a fraction of a second, so
// the milliseconds of the time stamps count too.
constexpr uint32_t kNgRate = 150;
constexpr uint32_t kTqRate = 250;
constexpr uint32_t kCxRate = 6050;

// The samples a log of the given records converts to: at a fixed interval
// from kStartTime, with the channel values each record gives.
template <class Record, class Values>
std::vector<ConvertedSample> Converted(const std::vector<Record>& records, uint32_t rate, Values values) {
  // The time is kept in 64-bit milliseconds, so the sum cannot overflow. For example, with kNgRate
  // and k = 3, 4500 ms gives sec kStartTime + 4 and ms 500.
  std::vector<ConvertedSample> out;
  for (uint64_t k = 0; k < records.size(); ++k) {
    const uint64_t ms = uint64_t{kStartTime} * 1000 + k * rate * 10;
    out.push_back({static_cast<uint32_t>(ms / 1000), static_cast<uint32_t>(ms % 1000), values(records[k])});
  }
  return out;
}

// Temperature and level of the second-generation records.
std::vector<std::pair<float, float>> NgRecords() {
  std::vector<std::pair<float, float>> out;
  // Record i holds temperature 10 + i and level 1 + i/100.
  for (uint32_t i = 0; i < kRecords; ++i) out.push_back({10.0f + i, 1.0f + i / 100.0f});
  return out;
}

// Level, then temperature.
std::vector<ConvertedSample> NgSamples() {
  // The records hold temperature first; the samples list level first.
  return Converted(NgRecords(), kNgRate, [](const std::pair<float, float>& r) {
    return std::vector<float>{r.second, r.first};
  });
}

// A second-generation level store: settings block at 0, data header at
// 1504, 6-byte records from 1984.
Bytes NgStore() {
  // The same block goes at 0 and at 1504. The first record starts right after the 1984 zeroed
  // bytes, and each record takes 6 bytes, so ten records span 60.
  NGBlock block;
  block.Mode(0).Rate(kNgRate).Count(kRecords).Addresses(ngimage::kDataFirst, ngimage::kDataFirst + 6 * kRecords - 1)
      .StartTime(kStartTime);
  Bytes store(1984, 0);
  std::copy(block.Bytes().begin(), block.Bytes().end(), store.begin());
  std::copy(block.Bytes().begin(), block.Bytes().end(), store.begin() + 1504);
  const Bytes data = ngimage::LevelRecords(NgRecords());
  store.insert(store.end(), data.begin(), data.end());
  return store;
}

// A first-generation log (level or conductivity) of kRecords samples.
template <class Log>
Log FirstGenerationLog(uint32_t rate) {
  // The same ramp of kRecords samples serves both the stored log and the expected samples, so the
  // two agree by construction.
  Log log;
  log.header.rate = rate;
  log.startTime = kStartTime;
  log.samples = Log::Ramp(kRecords);
  return log;
}

std::vector<ConvertedSample> TqSamples() {
  return Converted(FirstGenerationLog<FgLog>(kTqRate).samples, kTqRate,
                   [](const FgSample& s) { return std::vector<float>{s.level, s.temp}; });
}

Bytes TqStore() {
  FirstGenImage image;
  image.PutSettings(FgBlock());
  const FgLog log = FirstGenerationLog<FgLog>(kTqRate);
  image.PutLog(log);
  return image.HandheldStore(log);
}

std::vector<ConvertedSample> CxSamples() {
  return Converted(FirstGenerationLog<CxLog>(kCxRate).samples, kCxRate,
                   [](const CxSample& s) { return std::vector<float>{s.level, s.temp, s.cond}; });
}

Bytes CxStore() {
  CondRainImage image(CondRainImage::kConductivity);
  image.PutCxSettings(CxBlock());
  const CxLog log = FirstGenerationLog<CxLog>(kCxRate);
  image.PutCxLog(log);
  return image.CxStore(log);
}

// tipTimes picks the record form: kDq12 is built without it and kDq21 with it.
Bytes RainStore(bool tipTimes) {
  CondRainImage image(CondRainImage::kRain);
  image.PutRainSettings(RainBlock());
  RainLog log;
  log.tipTimes = tipTimes;
  log.samples = RainLog::Ramp(kRecords, tipTimes);
  image.PutRainLog(log);
  return image.RainStore(log);
}

// The stored logs of the listing and conversion cases, by index.
enum : unsigned { kNg, kTq2, kTq4, kDq12, kDq21, kCx, kZumx, kOther, k300, kLogs };

class LoaderStoredLogTest : public LoaderRig {
 protected:
  void SetUp() override {
    LoaderRig::SetUp();
    // A 200-byte log beginning "ZUMX" with no head, a kind the listing refuses. The 268 patterned
    // bytes plus a 32-byte head make the 300-byte log.
    Bytes zumx = {'Z', 'U', 'M', 'X'};
    zumx.resize(200, 0);
    Bytes big(300 - 32);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 3 + 1);
    // In the listing test, the first two numbers of a headed log come back as HW_Version and
    // HW_ID. The last two come back as the firmware version, major plus minor thousandths: 1, 4
    // gives 1.004, and 1, 200 gives 1.2.
    logs = {HandheldImage::Headed(3, 0, 2, 6, NgStore()),
            HandheldImage::Headed(2, 0, 1, 4, TqStore()),
            HandheldImage::Headed(4, 0, 1, 4, TqStore()),
            HandheldImage::Headed(1, 30, 1, 200, RainStore(false)),
            HandheldImage::Headed(1, 30, 2, 1, RainStore(true)),
            CxStore(),
            zumx,
            HandheldImage::Headed(1, 0xFF, 1, 0, Bytes(500, 0)),
            HandheldImage::Headed(2, 0, 1, 4, big)};
    HandheldImage::PutLogs(device, logs);
    Refresh();
  }
  // Reads the header and the table, then drops their records and waits, so each check sees only
  // its own traffic.
  void Refresh() {
    ASSERT_EQ(0, manager.RefreshSettingHeader());
    ASSERT_EQ(0, manager.RefreshLogAddrTable());
    engine.ClearRequests();
    sleeps.Clear();
  }
  // Masked to 24 bits to compare with the addresses Reads reports.
  uint32_t Start(unsigned index) const { return Driver().LogStart(index) & 0xFFFFFF; }
  const Loader& Driver() const { return *manager.LoaderObj; }
  using LoaderRig::Driver;

  // The start returns 10 while steps remain, and each continue is called until the result is
  // something else. n counts the calls, capped at 10000.
  int TransferToEnd(unsigned index, int* steps = nullptr) {
    int rc = manager.StartLoadDataLog(index);
    int n = 1;
    for (; rc == 10 && n < 10000; ++n) rc = manager.ContinueLoadDataLog(index);
    if (steps != nullptr) *steps = n;
    return rc;
  }
  // Reads the scratch store from offset 0, where each transfer lands.
  Bytes StoreBytes(uint32_t n) {
    Bytes out(n);
    EXPECT_EQ(0, Driver().Store().MMF_Read(0, out.data(), n));
    return out;
  }

  std::vector<Bytes> logs;
};

TEST_F(LoaderStoredLogTest, TheTableGivesStartsAndSizes) {
  EXPECT_EQ(kLogs, Driver().LogCount());
  // Logs sit back to back from 0x01002000, each starting where the one before ends.
  uint32_t at = 0x01002000;
  for (unsigned i = 0; i < kLogs; ++i) {
    EXPECT_EQ(at, Driver().LogStart(i)) << i;
    EXPECT_EQ(logs[i].size(), Driver().LogSize(i)) << i;
    at += static_cast<uint32_t>(logs[i].size());
  }
}

TEST_F(LoaderStoredLogTest, ListingReadsTheSettingsBlockByTheLogsKind) {
  struct Case {
    unsigned index;
    uint32_t blockOffset, rest;
    uint8_t id;
    float hw, fw;
  };
  // A listing reads 96 bytes at the log start, then the settings block in reads of 256 and the
  // rest. The block starts at 32 in a headed log and at 0 in the headless conductivity log. For
  // kNg that is 256 + 224 = 480 bytes from s + 32.
  const Case cases[] = {{kNg, 32, 224, 0, 3, 2.006f}, {kTq2, 32, 174, 0, 2, 1.004f}, {kTq4, 32, 174, 0, 4, 1.004f},
                        {kDq12, 32, 174, 30, 1, 1.2f}, {kCx, 0, 216, 60, 1, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    engine.ClearRequests();
    LoggerSettings settings;
    ASSERT_EQ(0, manager.GetLogSettings(c.index, &settings));
    const uint32_t s = Start(c.index);
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{
                  {s, 96}, {s + c.blockOffset, 256}, {s + c.blockOffset + 256, c.rest}}),
              Reads());
    EXPECT_EQ(c.id, settings.HW_ID);
    EXPECT_FLOAT_EQ(c.hw, settings.HW_Version);
    EXPECT_FLOAT_EQ(c.fw, settings.FW_Version);
    EXPECT_TRUE(PortFree());
  }
}

// The old rain firmware lists two channels; the tip-time form lists one.
TEST_F(LoaderStoredLogTest, ARainLogListsTheChannelsOfItsFirmware) {
  LoggerSettings old, tips;
  ASSERT_EQ(0, manager.GetLogSettings(kDq12, &old));
  ASSERT_EQ(0, manager.GetLogSettings(kDq21, &tips));
  EXPECT_EQ(2u, old.Channels.size());
  EXPECT_EQ(1u, tips.Channels.size());
}

TEST_F(LoaderStoredLogTest, ARefusedKindOrAFailedReadListsNothing) {
  LoggerSettings settings;
  engine.ClearRequests();
  EXPECT_EQ(-250, manager.GetLogSettings(kZumx, &settings));
  // The ZUMX kind is refused after the first 96-byte read alone.
  EXPECT_EQ(1u, Reads().size());
  EXPECT_EQ(-250, manager.GetLogSettings(kOther, &settings));
  // A read failure after the model was made: the model goes (LSan).
  manager.LoaderObj->SetComDelay(150);
  // The first exchange passes and the next five are refused, so the settings read fails on all
  // five attempts after the model was made.
  engine.QueueFaults({SimFault::None(), SimFault::BadAck(), SimFault::BadAck(), SimFault::BadAck(),
                      SimFault::BadAck(), SimFault::BadAck()});
  EXPECT_EQ(-230, manager.GetLogSettings(kNg, &settings));
  EXPECT_TRUE(PortFree());
}

// The start reads the 32-byte head and the first 256 data bytes, then returns 10. The continue
// reads the remaining 12 (268 - 256) and returns 0. The store gets the data without the head.
TEST_F(LoaderStoredLogTest, AHeadedLogIsTransferredInStepsWithoutItsHeader) {
  const uint32_t s = Start(k300);
  ASSERT_EQ(10, manager.StartLoadDataLog(k300));
  EXPECT_TRUE(PortFree());
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{s, 32}, {s + 32, 256}}), Reads());
  EXPECT_EQ(0, manager.ContinueLoadDataLog(k300));
  EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{s, 32}, {s + 32, 256}, {s + 288, 12}}), Reads());
  EXPECT_EQ(Bytes(logs[k300].begin() + 32, logs[k300].end()), StoreBytes(268));
  // A headerless log after it lands at offset 0.
  ASSERT_EQ(0, TransferToEnd(kCx));
  EXPECT_EQ(logs[kCx], StoreBytes(static_cast<uint32_t>(logs[kCx].size())));
}

TEST_F(LoaderStoredLogTest, SizesTheStoreCannotHoldAreRefusedBeforeAnyWrite) {
  struct Case {
    const char* name;
    std::function<void(HandheldUnit&)> change;
    unsigned index;
    int result;
  };
  // Each bad layout fails with at most one read and without a write. The store's first 16 bytes
  // still read zero, no model comes back, and the port is free. The last case makes one log of 1
  // MiB + 33 bytes, which is 1 MiB + 1 without its head.
  const Case cases[] = {
      {"32 bytes", [](HandheldUnit& u) { HandheldImage::PutLogs(u, {HandheldImage::Headed(2, 0, 1, 4, {})}); }, 0,
       -700},
      {"descending table",
       [](HandheldUnit& u) {
         HandheldImage::PutLogs(u, {Bytes(100, 1), Bytes(100, 2)});
         u.PokeData(HandheldImage::kTable, HandheldImage::Table({0x2064, 0x2000}));
       },
       0, -250},
      {"bytes used below the last start",
       [](HandheldUnit& u) {
         HandheldImage::PutLogs(u, {Bytes(100, 1), Bytes(100, 2)});
         u.PokeData(HandheldImage::kHeader, HandheldImage::Header(2, 0x2010));
       },
       1, -250},
      {"1 MiB and 33 bytes",
       [](HandheldUnit& u) {
         HandheldImage::PutLogs(u, {HandheldImage::Headed(2, 0, 1, 4, Bytes(100, 1))});
         u.PokeData(HandheldImage::kHeader, HandheldImage::Header(1, 0x2000 + 0x100000 + 33));
       },
       0, -250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(device);
    Refresh();
    device.ClearRecords();
    EXPECT_EQ(c.result, manager.StartLoadDataLog(c.index));
    EXPECT_LE(Reads().size(), 1u);
    EXPECT_EQ(Bytes(16, 0), StoreBytes(16));
    EXPECT_EQ(nullptr, manager.SetFileLogger(c.index));
    EXPECT_TRUE(PortFree());
  }
}

// Out-of-range indexes and a continue with no transfer are refused with no request. A continue of
// another index is refused too. A refused continue ends the transfer, so the one after it is
// refused until a new start.
TEST_F(LoaderStoredLogTest, IndexesBeyondTheTableAndStepsOutOfTurnAreRefused) {
  LoggerSettings settings;
  engine.ClearRequests();
  EXPECT_EQ(-250, manager.GetLogSettings(kLogs, &settings));
  EXPECT_EQ(-250, manager.StartLoadDataLog(kLogs));
  EXPECT_EQ(-250, manager.ContinueLoadDataLog(0));  // no transfer running
  EXPECT_EQ(0u, engine.RequestCount());
  EXPECT_EQ(nullptr, manager.SetFileLogger(kLogs));
  EXPECT_EQ(nullptr, manager.SetFileLogger(123456));

  ASSERT_EQ(10, manager.StartLoadDataLog(kNg));
  engine.ClearRequests();
  EXPECT_EQ(-250, manager.ContinueLoadDataLog(kTq2));  // not the one started
  EXPECT_EQ(0u, engine.RequestCount());
  manager.LoaderObj->SetComDelay(150);
  engine.SetStandingFault(SimFault::BadAck());
  EXPECT_EQ(-230, manager.ContinueLoadDataLog(kNg));
  engine.ClearFaults();
  engine.ClearRequests();
  EXPECT_EQ(-250, manager.ContinueLoadDataLog(kNg));  // the next call must be a new start
  EXPECT_EQ(0u, engine.RequestCount());
  EXPECT_EQ(nullptr, manager.SetFileLogger(kNg));
}

// 1300 entries, 7 bytes apart. The table read covers 1228 three-byte entries, one past the 1227
// kept, so the last kept log takes its size of 7 from the next start. The header's count stays
// 1300.
TEST_F(LoaderStoredLogTest, ACountAbove1227Keeps1227AndACountOf0ReadsNothing) {
  std::vector<uint32_t> values;
  for (uint32_t i = 0; i < 1300; ++i) values.push_back(0x2000 + 7 * i);
  device.PokeData(HandheldImage::kHeader, HandheldImage::Header(1300, 0x2000 + 7 * 1300));
  device.PokeData(HandheldImage::kTable, HandheldImage::Table(values));
  Refresh();
  ASSERT_EQ(0, manager.RefreshLogAddrTable());
  uint32_t total = 0;
  for (const auto& r : Reads()) total += r.second;
  EXPECT_EQ(1228u * 3, total);
  EXPECT_EQ(1227u, Driver().LogCount());
  EXPECT_EQ(0x01000000u + 0x2000 + 7 * 1226, Driver().LogStart(1226));
  EXPECT_EQ(7u, Driver().LogSize(1226));
  EXPECT_EQ(1300, manager.LoaderObj->Settings().LogCount);  // written back as read

  // With an empty store, the table read sends nothing.
  HandheldImage::PutEmpty(device);
  ASSERT_EQ(0, manager.RefreshSettingHeader());
  engine.ClearRequests();
  ASSERT_EQ(0, manager.RefreshLogAddrTable());
  EXPECT_EQ(0u, engine.RequestCount());
}

// The logs are converted without being listed first: the transfer takes the
// descriptor from the log itself. Every sample comes out with the time and
// the values the unit's log was built from.
TEST_F(LoaderStoredLogTest, TheConversionModelFollowsTheLogsKind) {
  struct Case {
    unsigned index;
    bool qzrii, qzri, cxqp;
    std::vector<ConvertedSample> samples;
  };
  // Each kind must yield exactly one of the three model types, and the samples must match within
  // 1e-4.
  const Case cases[] = {{kNg, true, false, false, NgSamples()},
                        {kTq2, false, true, false, TqSamples()},
                        {kCx, false, false, true, CxSamples()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    ASSERT_EQ(0, TransferToEnd(c.index));
    engine.ClearRequests();
    // The model comes from the finished transfer alone: no request goes out, and no listing came
    // first.
    Logger* model = manager.SetFileLogger(c.index);
    ASSERT_NE(nullptr, model);
    EXPECT_EQ(0u, engine.RequestCount());
    EXPECT_EQ(c.qzrii, dynamic_cast<QZRII*>(model) != nullptr);
    EXPECT_EQ(c.qzri, dynamic_cast<QZRI*>(model) != nullptr);
    EXPECT_EQ(c.cxqp, dynamic_cast<CXQP*>(model) != nullptr);
    // The model was given the log's size without its header.
    EXPECT_EQ(int(kRecords), model->NumDL_Log());
    const std::vector<ConvertedSample> got = ConvertedSample::All(*model);
    ASSERT_EQ(c.samples.size(), got.size());
    for (size_t k = 0; k < got.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(c.samples[k].sec, got[k].sec);
      EXPECT_EQ(c.samples[k].ms, got[k].ms);
      ASSERT_EQ(c.samples[k].values.size(), got[k].values.size());
      for (size_t ch = 0; ch < got[k].values.size(); ++ch)
        EXPECT_NEAR(c.samples[k].values[ch], got[k].values[ch], 1e-4) << "channel " << ch;
    }
  }
  // Rain converts with no model; another index, or the same one while its
  // transfer is unfinished, gives none.
  ASSERT_EQ(0, TransferToEnd(kDq12));
  EXPECT_EQ(nullptr, manager.SetFileLogger(kDq12));
  ASSERT_EQ(0, TransferToEnd(kTq2));
  EXPECT_EQ(nullptr, manager.SetFileLogger(kTq4));
  ASSERT_EQ(10, manager.StartLoadDataLog(kTq2));
  EXPECT_EQ(nullptr, manager.SetFileLogger(kTq2));
}

}  // namespace
