// Splitting a first-generation memory image: reading a full log out of the
// image file into the scratch store and converting every record, and the
// time-stamp table of a full schedule log.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "datafiles/hex_file_handler.h"
#include "logger/LoggerLog.h"
#include "logger/models/firstgen/TQ.h"
#include "sim/FirstGenImage.h"

namespace {

constexpr uint8_t kFF[1] = {0xFF};

// A full image on disk: a 30000-record schedule log that wraps, written
// with its header as a dump writes it. Removed at exit.
class ImageFile {
 public:
  ImageFile() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/fgbenchXXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd >= 0) close(fd);
    m_path = pattern;
    FirstGenImage img;
    img.PutSettings(FgBlock{});
    FgLog log;
    log.header.mode = 2;
    log.header.schedule = {{100, 3600}, {0xFFFFFFFF, 600}, {50, 1800}, {6000, 86400}};
    log.header.flag = 1;
    log.start = 0x30000;
    log.samples = FgLog::Ramp(TQ::kCapacity);
    img.PutLog(log);
    hex_file_handler h;
    HexFileDesc d;
    d.magic[0] = 'Q', d.magic[1] = 'H', d.magic[2] = 'E', d.magic[3] = 'X';
    d.hw_ver = 2;
    h.CreatehexFile(m_path);
    h.SetHexHdr(&d);
    h.WritehexHdr();
    h.WritehexData(img.Memory().data(), FirstGenImage::kMemorySize);
    h.ClosehexFile();
  }
  ~ImageFile() { unlink(m_path.c_str()); }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

const ImageFile& Image() {
  static const ImageFile file;
  return file;
}

void BM_SplitFullLog(benchmark::State& state) {
  TQ model(nullptr, nullptr, kFF, 1);
  LoggerLog sample;
  for (auto _ : state) {
    hex_file_handler h;
    h.OpenhexFile(Image().Path());
    h.HasHexHdr();
    if (model.GetHexLog(0, h) != 1) state.SkipWithError("log not loaded");
    const int n = model.NumDL_Log();
    model.StartConv_log_item(sample);
    for (int i = 1; i < n; ++i) model.NextConv_log_item(sample);
    benchmark::DoNotOptimize(sample.Value.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * TQ::kCapacity);
}
BENCHMARK(BM_SplitFullLog)->Unit(benchmark::kMillisecond);

void BM_ScheduleTimeStamps(benchmark::State& state) {
  const TimingEntry sched[] = {{100, 3600}, {0xFFFFFFFF, 600}, {10, 1800}, {6000, 86400}};
  LevelTiming t;
  t.mode = LevelTiming::Mode::kSchedule;
  t.start = 1700000000;
  t.schedule = sched;
  t.count = 4;
  t.repeat = true;
  TimeStampTable table(TQ::kCapacity);
  for (auto _ : state) benchmark::DoNotOptimize(table.GenerateLevel(t, TQ::kCapacity));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * TQ::kCapacity);
}
BENCHMARK(BM_ScheduleTimeStamps);

}  // namespace
