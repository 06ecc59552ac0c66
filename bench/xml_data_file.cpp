// The XML data file on logs of the sizes the loggers hold: a six-channel log
// built and saved, then opened and read into a data set. A full log of
// 120,000 samples is about 37 MB on disk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "datafiles/LoggerData.h"
#include "datafiles/xml_file_handler.h"
#include "logger/LoggerSettings.h"

namespace {
constexpr int kChannels = 6;

// TMPDIR is used only when it starts with '/'; otherwise /tmp. Both benchmarks use this one file
// name.
std::string BenchPath() {
  const char* base = std::getenv("TMPDIR");
  return std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/wq-bench-xml-data.xtq";
}

LoggerSettings SixChannels() {
  LoggerSettings s;
  s.SetSettingsCh(kChannels);
  return s;
}

void WriteLog(const std::string& path, int samples) {
  LoggerSettings s = SixChannels();
  xml_file_handler h;
  h.CreateXmlFile();
  h.WriteXmlSettings(&s, false);
  h.WriteXmlSettings(&s, true);
  // Only channel 0 changes, by 0.001 per sample; the other five stay constant.
  float values[kChannels] = {12.345f, 21.5f, 1013.25f, 0.5f, 7.0f, 99.9f};
  unsigned char decimals[kChannels] = {3, 1, 2, 3, 0, 1};
  for (int i = 0; i < samples; ++i) {
    values[0] += 0.001f;
    // Timestamps run one second apart from 1342780215.
    h.WriteXmlData(1342780215 + i, 0, kChannels, values, decimals);
  }
  // The whole document is saved in one call after every row is added.
  h.SaveToFile(path.c_str());
}

void BM_WriteXmlDataFile(benchmark::State& state) {
  const std::string path = BenchPath();
  for (auto _ : state) WriteLog(path, static_cast<int>(state.range(0)));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  // Removed after timing, so the file exists only while this benchmark runs.
  std::remove(path.c_str());
}
BENCHMARK(BM_WriteXmlDataFile)->Arg(1000)->Arg(120000)->Unit(benchmark::kMillisecond);

void BM_ReadXmlDataFile(benchmark::State& state) {
  const std::string path = BenchPath();
  // Written once before the loop with the same sample count the reads expect.
  WriteLog(path, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    xml_file_handler h;
    LoggerSettings s;
    h.OpenXmlFile(path.c_str());
    h.ReadXMLSettings(&s);
    LoggerData data(&s);
    h.GetLoggerData(&data);
    benchmark::DoNotOptimize(data.GetNumData());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  std::remove(path.c_str());
}
BENCHMARK(BM_ReadXmlDataFile)->Arg(1000)->Arg(120000)->Unit(benchmark::kMillisecond);
}  // namespace
