// Splitting a conductivity logger's memory image: reading a full 14000-record
// log out of the image file into the scratch store and converting every
// record, all 16 logs of a full image, and the 10 ms-unit time-stamp table
// of a full schedule log.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "datafiles/hex_file_handler.h"
#include "logger/LoggerLog.h"
#include "logger/models/firstgen/CXQP.h"
#include "logger/models/common/TimeStampTable.h"
#include "sim/CondRainImage.h"

namespace {

// The one-byte buffer given, with count 1, to every CXQP model built in this file.
constexpr uint8_t kFF[1] = {0xFF};

// A full image on disk: slot 0 a 14000-record schedule log that wraps, slots
// 1-15 small fixed-interval logs. Removed at exit.
class ImageFile {
 public:
  // mkstemp only reserves a unique name: its descriptor is closed at once, and the hex handler
  // later creates the file again by that path and writes the whole simulated memory into it.
  ImageFile() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/cxbenchXXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) close(fd);
    m_path = pattern;
    CondRainImage img(CondRainImage::kConductivity);
    img.PutCxSettings(CxBlock{});
    CxLog log;
    log.header.mode = 2;
    // The same four entries the time-stamp case below uses, so both cases work on one schedule.
    log.header.schedule = {{100, 3600}, {0xFFFFFFFF, 600}, {12, 600}, {6000, 86400}};
    log.start = 0x30000;
    log.samples = CxLog::Ramp(CXQP::kCapacity);
    img.PutCxLog(log);
    // From here the fifteen small logs are laid end to end, each start moved on by the length of
    // 500 records.
    uint32_t next = 0x30000 + CXQP::kCapacity * CXQP::kRecordLength - 0x3FC00 + 0x1D80;
    for (unsigned slot = 1; slot < 16; ++slot) {
      CxLog small;
      small.slot = slot;
      small.start = next;
      small.samples = CxLog::Ramp(500);
      img.PutCxLog(small);
      next += 500 * CXQP::kRecordLength;
    }
    hex_file_handler h;
    h.CreatehexFile(m_path);
    h.WritehexData(img.Memory().data(), CondRainImage::kMemorySize);
    h.ClosehexFile();
  }
  ~ImageFile() { unlink(m_path.c_str()); }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

// A function-local static, so the file is written on first use, shared by every case in the run
// and deleted by its destructor at exit.
const ImageFile& Image() {
  static const ImageFile file;
  return file;
}

// Opens the file afresh and, slot by slot, loads the log and converts all n records into the one
// sample, a start and then n - 1 steps; returns the record total, or -1 as soon as a slot's load
// does not return 1.
int64_t SplitLogs(CXQP& model, int first, int last, LoggerLog& sample) {
  hex_file_handler h;
  h.OpenhexFile(Image().Path());
  int64_t records = 0;
  for (int slot = first; slot <= last; ++slot) {
    if (model.GetHexLog(slot, h) != 1) return -1;
    const int n = model.NumDL_Log();
    model.StartConv_log_item(sample);
    for (int i = 1; i < n; ++i) model.NextConv_log_item(sample);
    records += n;
  }
  return records;
}

void BM_CxSplitFullLog(benchmark::State& state) {
  CXQP model(nullptr, nullptr, kFF, 1);
  LoggerLog sample;
  int64_t records = 0;
  for (auto _ : state) {
    records = SplitLogs(model, 0, 0, sample);
    if (records < 0) state.SkipWithError("log not loaded");
    benchmark::DoNotOptimize(sample.Value.data());
  }
  // records holds the count of the last pass; the image never changes, so every pass yields the
  // same count.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * records);
}
BENCHMARK(BM_CxSplitFullLog)->Unit(benchmark::kMillisecond);

void BM_CxSplitWholeImage(benchmark::State& state) {
  CXQP model(nullptr, nullptr, kFF, 1);
  LoggerLog sample;
  int64_t records = 0;
  for (auto _ : state) {
    records = SplitLogs(model, 0, 15, sample);
    if (records < 0) state.SkipWithError("log not loaded");
    benchmark::DoNotOptimize(sample.Value.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * records);
}
BENCHMARK(BM_CxSplitWholeImage)->Unit(benchmark::kMillisecond);

void BM_TenMsScheduleTimeStamps(benchmark::State& state) {
  const TimingEntry sched[] = {{100, 3600}, {0xFFFFFFFF, 600}, {12, 600}, {6000, 86400}};
  LevelTiming t;
  t.mode = LevelTiming::Mode::kSchedule;
  t.start = 1700000000;
  t.rate = 6000;
  t.schedule = sched;
  t.count = 4;
  // Built once outside the loop; each timed pass calls GenerateTenMs on this same table for
  // CXQP::kCapacity stamps.
  TimeStampTable table(CXQP::kCapacity);
  for (auto _ : state) {
    table.GenerateTenMs(t, CXQP::kCapacity);
    benchmark::DoNotOptimize(table.Data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * CXQP::kCapacity);
}
BENCHMARK(BM_TenMsScheduleTimeStamps);

}  // namespace
