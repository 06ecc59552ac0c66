// Expansion and conversion of a memory image holding a second-generation
// compressed level log of 100000 records, as the diagnostic program's split
// runs it.
#include <benchmark/benchmark.h>

#include <wx/string.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datafiles/hex_file_handler.h"
#include "logger/LoggerLog.h"
#include "logger/models/newgen/TQ_NG.h"
#include "sim/LogCompressor.h"
#include "sim/NGImageBuilder.h"

namespace {

constexpr uint32_t kRecords = 100000;
// The log sits in this block slot; slot 0 gets only mode and rate.
constexpr int kSlot = 1;

// Slowly changing values, as a level log in a well records them.
std::string BuildImage() {
  std::vector<std::pair<float, float>> values;
  // The second value rises 0.00001 per record, from 1.0 to about 1.99999 at record 99999.
  for (uint32_t i = 0; i < kRecords; ++i) values.push_back({12.5f, 1.0f + 0.00001f * float(i)});
  std::vector<uint32_t> blocks;
  // CompressRecords fills blocks, which PutCompTable stores in the image below.
  const std::vector<uint8_t> packed = LogCompressor::CompressRecords(ngimage::LevelRecords(values), 2, 3, &blocks);
  // Memory not written below stays 0xFF.
  std::vector<uint8_t> mem(ngimage::kMemorySize, 0xFF);
  const uint32_t start = 0x3300 + 20000;
  // PutData returns the end address, which the slot's Addresses records with start.
  const uint32_t end = ngimage::PutData(mem, start, packed);
  ngimage::PutBlock(mem, 0, NGBlock().Mode(3).Rate(100));
  ngimage::PutBlock(mem, kSlot, NGBlock().Mode(3).Rate(100).Count(kRecords).Addresses(start, end).StartTime(1700000000));
  ngimage::PutCompTable(mem, blocks);
  // A fixed name in the temporary folder: each run overwrites it, and the code here never removes
  // it.
  const std::string path = (std::filesystem::temp_directory_path() / "bench_ng_compressed_log.bin").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(mem.data()), std::streamsize(mem.size()));
  return path;
}

const std::string& ImagePath() {
  // Built on the first call only, so both benchmarks share one image and the build isn't timed.
  static const std::string path = BuildImage();
  return path;
}

void BM_ExpandCompressedLogFromImage(benchmark::State& state) {
  const uint8_t address = 0xFF;
  for (auto _ : state) {
    // The file is opened and a fresh model made each iteration, so each timed pass reads the whole
    // log from disk.
    hex_file_handler image;
    image.OpenhexFile(wxString::FromUTF8(ImagePath().c_str()));
    TQ_NG model(nullptr, nullptr, &address, 1);
    benchmark::DoNotOptimize(model.GetHexLog(kSlot, image));
    // Checked after the timed read; a count other than 100000 marks the run failed.
    if (model.NumDL_Log() != int(kRecords)) state.SkipWithError("records missing");
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ExpandCompressedLogFromImage)->Unit(benchmark::kMillisecond);

void BM_ExpandAndConvertCompressedLog(benchmark::State& state) {
  const uint8_t address = 0xFF;
  for (auto _ : state) {
    hex_file_handler image;
    image.OpenhexFile(wxString::FromUTF8(ImagePath().c_str()));
    TQ_NG model(nullptr, nullptr, &address, 1);
    model.GetHexLog(kSlot, image);
    LoggerLog sample;
    float sum = 0.0f;
    const int n = model.NumDL_Log();
    for (int i = 0; i < n; ++i) {
      // The first record comes from StartConv_log_item, the rest from NextConv_log_item; any
      // nonzero return stops the pass.
      if ((i == 0 ? model.StartConv_log_item(sample) : model.NextConv_log_item(sample)) != 0) {
        state.SkipWithError("conversion failed");
        break;
      }
      // Summing channel 0 uses each converted value so the conversion can't be optimised away.
      sum += sample.Value[0];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ExpandAndConvertCompressedLog)->Unit(benchmark::kMillisecond);

}  // namespace
