// Throughput of the log expander on downloads of the sizes the models read:
// 256-byte blocks through the multi-channel and the one-channel forms.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "logger/Compress.h"
#include "support/LogCompressor.h"

namespace {

// Download block size; each expander call gets at most this many input bytes.
constexpr size_t kBlock = 256;

// One download: the stream fed in the blocks the models read.
void ExpandInBlocks(compress_buf& expander, const std::vector<uint8_t>& in, uint8_t* out, bool oneChannel) {
  // Reset before each pass so every timed download starts its stream from the beginning.
  expander.Reset_buf_status();
  for (size_t at = 0; at < in.size(); at += kBlock) {
    // The last block takes what remains: a 1000-byte stream becomes blocks of 256, 256, 256 and
    // 232.
    const int n = static_cast<int>(in.size() - at < kBlock ? in.size() - at : kBlock);
    // Every block's output goes to the same buffer and overwrites the one before.
    benchmark::DoNotOptimize(oneChannel ? expander.Compress_ExpandL(in.data() + at, n, out)
                                        : expander.Compress_Expand(in.data() + at, n, out));
  }
}

std::vector<uint8_t> LevelStream(size_t records) {
  std::mt19937 rng(1);
  std::vector<uint8_t> values;
  uint32_t level = 0x400000, temperature = 0x200000;
  for (size_t i = 0; i < records; ++i) {
    // The unsigned subtraction wraps, so adding it is a net change of -32 to +31: rng()%64 of 10
    // lowers level by 22.
    level += rng() % 64 - 32;  // slow drift: short codes, as in the field
    temperature += rng() % 8 - 4;
    for (uint32_t v : {level, temperature}) {
      // Each value is pushed high byte first as three bytes, so a record is six bytes, level then
      // temperature.
      for (int k = 2; k >= 0; --k) values.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
  }
  return LogCompressor::CompressRecords(values, 2, 3);
}

void BM_ExpandLevelBlocks(benchmark::State& state) {
  const std::vector<uint8_t> in = LevelStream(static_cast<size_t>(state.range(0)));
  std::vector<uint8_t> out(kBlock * 3);
  compress_buf expander(2);
  for (auto _ : state) ExpandInBlocks(expander, in, out.data(), false);
  // Counts compressed input bytes, not the expanded output.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_ExpandLevelBlocks)->Arg(1000)->Arg(100000);

void BM_ExpandRainTimes(benchmark::State& state) {
  std::mt19937 rng(2);
  std::vector<uint32_t> times;
  uint32_t t = 0;
  // Each time is the previous one plus 0 to 4999, so the list never decreases.
  for (int64_t i = 0; i < state.range(0); ++i) times.push_back(t += rng() % 5000);
  const std::vector<uint8_t> in = LogCompressor::CompressTimes(times);
  std::vector<uint8_t> out(kBlock * 4);
  compress_buf expander(1);
  for (auto _ : state) ExpandInBlocks(expander, in, out.data(), true);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_ExpandRainTimes)->Arg(100000);

}  // namespace
