// The compensation engine on season-long sets: 100,000 level samples against
// a barometric series of the same length, the water-column model and the
// salinity pass. The barometric search bisects a series whose times never
// fall, so the compensation grows as n log n and not as n^2.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "datafiles/ChCom.h"

namespace {

constexpr uint32_t kStart = 1700000000;  // seconds

struct Set {
  explicit Set(const char* tempUnit) : data(&settings) {
    settings.HW_Version = 3.0f;
    settings.SetSettingsCh(3);
    std::strcpy(settings.Channels[0].Unit, "m");
    settings.Channels[0].SetNumParam(3);
    settings.Channels[0].Params[2].Value = 1.0f;
    std::strcpy(settings.Channels[1].Unit, tempUnit);
    std::strcpy(settings.Channels[2].Unit, "mS/cm");
    settings.Channels[2].SetNumParam(1);
    data.SetLoggerSettings(&settings);
  }
  // Samples every `step` seconds from `offset` on, with a little jitter.
  void Fill(int64_t n, uint32_t step, uint32_t offset, float level) {
    std::mt19937 rng(static_cast<uint32_t>(n + step));
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    LoggerLog log;
    log.SetNumChannel(3);
    for (int64_t i = 0; i < n; ++i) {
      log.TimeStamp = kStart + offset + static_cast<uint32_t>(i) * step;
      log.ms = static_cast<uint32_t>(rng() % 1000);
      log.Value[0] = level + noise(rng);
      log.Value[1] = 12.0f + noise(rng);
      log.Value[2] = 40.0f + noise(rng);
      data.AddData(&log);
    }
  }
  LoggerSettings settings;
  LoggerData data;
};

void BM_BaroCompensate(benchmark::State& state) {
  Set level("\xB0" "C");
  Set baro("\xB0" "C");
  level.Fill(state.range(0), 60, 0, 20.0f);
  baro.Fill(state.range(0), 60, 30, 10.0f);
  ChCom engine(&level.data, 0);
  for (auto _ : state) benchmark::DoNotOptimize(engine.BaroCompensate(&baro.data, 0, 1.0f));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BaroCompensate)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_AltitudeCompensate(benchmark::State& state) {
  Set level("\xB0" "F");
  level.Fill(state.range(0), 60, 0, 20.0f);
  ChCom engine(&level.data, 0);
  for (auto _ : state) benchmark::DoNotOptimize(engine.LevParamCompensate(ChCom::kAltitude, 250.0f));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_AltitudeCompensate)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SalinityConversion(benchmark::State& state) {
  Set cond("\xB0" "C");
  cond.Fill(state.range(0), 60, 0, 2.0f);
  ChCom engine(&cond.data, 2);
  for (auto _ : state) {
    state.PauseTiming();
    engine.SetDataSource(&cond.data, 2);
    state.ResumeTiming();
    benchmark::DoNotOptimize(engine.SalinityConversion());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SalinityConversion)->Arg(100000)->Unit(benchmark::kMillisecond);

// A level set of n samples of three channels, built once for the whole run:
// the framework calls a benchmark several times, and a set of a million
// samples built and dropped on each call would bring the page faults of its
// fresh memory into the timed passes.
Set& LevelSource(int64_t n) {
  static std::map<int64_t, std::unique_ptr<Set>> sets;
  std::unique_ptr<Set>& set = sets[n];
  if (!set) {
    set = std::make_unique<Set>("\xB0" "C");
    set->Fill(n, 60, 0, 20.0f);
  }
  return *set;
}

// The copy every SetDataSource makes of the caller's set: one record per
// sample, passes one after another as a program that converts set after set
// does. The second argument 1 gives the settings the record count, as the
// file readers do (the working set then reserves room for it when it is
// made). Two untimed passes first bring the memory of the copies into the
// process, so no timed pass waits for fresh pages.
void BM_SetDataSource(benchmark::State& state) {
  Set& level = LevelSource(state.range(0));
  level.settings.NumLogs = state.range(1) != 0 ? static_cast<uint32_t>(state.range(0)) : 0;
  ChCom engine(&level.data, 0);
  engine.SetDataSource(&level.data, 0);
  for (auto _ : state) engine.SetDataSource(&level.data, 0);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SetDataSource)
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

// The floor for that copy: the same samples as one flat array of fixed
// records, copied whole.
struct FlatSample {
  uint32_t seconds;
  uint32_t ms;
  float value[3];
  uint8_t dp[3];
};

void BM_FlatArrayCopy(benchmark::State& state) {
  const LoggerData& data = LevelSource(state.range(0)).data;
  std::vector<FlatSample> source(data.GetNumData());
  for (unsigned i = 0; i < data.GetNumData(); ++i) {
    const LoggerLog& log = *data.GetData(i);
    source[i] = {log.TimeStamp, log.ms, {log.Value[0], log.Value[1], log.Value[2]}, {log.Dp[0], log.Dp[1], log.Dp[2]}};
  }
  for (auto _ : state) {
    std::vector<FlatSample> copy(source);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_FlatArrayCopy)->Arg(1000000)->MinWarmUpTime(1.0)->Unit(benchmark::kMillisecond);

}  // namespace
