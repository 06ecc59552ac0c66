// Throughput of the level-logger text data file and the CSV export on logs
// of the sizes a logger holds: the writer from the first line to the file
// on disk, the reader from the file to the samples of a data set, and CSV
// rows. Files go to a private temporary folder.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "datafiles/LoggerData.h"
#include "datafiles/csv_file_handler.h"
#include "datafiles/tqv_file_handler.h"
#include "support/TempDir.h"

namespace {

// Two channels per sample held interleaved in values; dp is passed with every row.
struct Samples {
  std::vector<float> values;  // two per sample: level and temperature
  uint8_t dp[2] = {3, 2};
};

Samples MakeSamples(size_t n) {
  // A fixed seed gives every run the same data.
  std::mt19937 rng(7);
  Samples s;
  s.values.reserve(2 * n);
  float level = 12.0f, temperature = 10.0f;
  for (size_t i = 0; i < n; ++i) {
    // rng()%21 - 10 lies in -10..10, so level moves by at most 0.010 per sample; temperature moves
    // by at most 0.02.
    level += static_cast<float>(static_cast<int>(rng() % 21) - 10) * 0.001f;
    temperature += static_cast<float>(static_cast<int>(rng() % 5) - 2) * 0.01f;
    s.values.push_back(level);
    s.values.push_back(temperature);
  }
  return s;
}

// Row i is stamped kStart + i, one second apart.
constexpr long kStart = 1342780215;

// Writes header, settings twice (false then true), the row count, the rows and the end marker; a
// nonzero WriteEOD aborts the run.
void WriteIxa(const std::string& path, LoggerSettings& settings, const Samples& s) {
  tqv_file_handler w;
  w.CreateTqvFile(path.c_str());
  w.WriteTqvFileHeader();
  w.WriteTqvSettings(&settings, false);
  w.WriteTqvSettings(&settings, true);
  const size_t n = s.values.size() / 2;
  w.WriteNumData(static_cast<unsigned>(n));
  // Row i takes values 2i and 2i+1, with 500 and a channel count of 2.
  for (size_t i = 0; i < n; ++i) w.WriteTqvData(kStart + static_cast<long>(i), 500, 2, &s.values[2 * i], s.dp);
  if (w.WriteEOD() != 0) std::abort();
}

void BM_WriteTextDataFile(benchmark::State& state) {
  const Samples s = MakeSamples(static_cast<size_t>(state.range(0)));
  TempDir dir;
  const std::string path = dir.File("bench.ixa");
  LoggerSettings settings;
  // Each iteration rewrites the same file from scratch.
  for (auto _ : state) WriteIxa(path, settings, s);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteTextDataFile)->Arg(10000)->Arg(500000)->Unit(benchmark::kMillisecond);

void BM_ReadTextDataFile(benchmark::State& state) {
  const Samples s = MakeSamples(static_cast<size_t>(state.range(0)));
  TempDir dir;
  const std::string path = dir.File("bench.ixa");
  LoggerSettings written;
  // Written once before the loop; only reading is timed.
  WriteIxa(path, written, s);
  for (auto _ : state) {
    tqv_file_handler r;
    LoggerSettings settings;
    r.OpenTqvFile(path.c_str());
    r.ReadTqvSettings(&settings);
    // The data set takes the settings read from the file.
    LoggerData set(&settings);
    r.GetLoggerData(&set);
    // Aborts when the read count differs from the samples written.
    if (set.GetNumData() != static_cast<unsigned>(state.range(0))) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadTextDataFile)->Arg(10000)->Arg(500000)->Unit(benchmark::kMillisecond);

void BM_WriteCsvRows(benchmark::State& state) {
  const Samples s = MakeSamples(static_cast<size_t>(state.range(0)));
  TempDir dir;
  const wxString path = wxString::FromUTF8(dir.File("bench.csv").c_str());
  LoggerSettings settings;
  for (auto _ : state) {
    csv_file_handler csv;
    csv.CreateCsvFile(path);
    csv.WriteCsvHdr(&settings, true);
    const size_t n = s.values.size() / 2;
    for (size_t i = 0; i < n; ++i) csv.WriteCsvData(kStart + static_cast<long>(i), 500, 2, &s.values[2 * i], s.dp);
    // Here a zero return is the failure, the opposite of WriteEOD above.
    if (csv.CloseCsvFile() == 0) std::abort();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteCsvRows)->Arg(10000)->Arg(500000)->Unit(benchmark::kMillisecond);

}  // namespace
