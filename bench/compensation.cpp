// The compensation engine on season-long sets: 100,000 level samples against
// a barometric series of the same length, the water-column model and the
// salinity pass. The barometric search bisects a series whose times never
// fall, so the compensation grows as n log n and not as n^2.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>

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

// The copy every SetDataSource makes of the caller's set.
void BM_SetDataSource(benchmark::State& state) {
  Set level("\xB0" "C");
  level.Fill(state.range(0), 60, 0, 20.0f);
  ChCom engine;
  for (auto _ : state) engine.SetDataSource(&level.data, 0);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SetDataSource)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
