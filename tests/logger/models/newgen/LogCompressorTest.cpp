// The test-only compressor writes the codes the loggers write.
#include <gtest/gtest.h>

#include <vector>

#include "support/LogCompressor.h"

namespace {

std::vector<uint8_t> Code(int32_t d) {
  std::vector<uint8_t> out;
  LogCompressor::EncodeDiff(d, &out);
  return out;
}

TEST(LogCompressor, DifferenceCodes) {
  struct Case {
    int32_t d;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {5, {0x05}},
      {-64, {0x40}},
      {63, {0x3F}},
      {64, {0xC0, 0x00}},
      {129, {0x81, 0x01}},
      {-65, {0xBF, 0x7F}},
      {1 << 27, {0x80, 0x80, 0x80, 0xC0, 0x00}},
      {1 << 28, {0x80, 0x80, 0x80, 0x80, 0x01}},
      {INT32_MIN, {0x80, 0x80, 0x80, 0x80, 0x08}},
      {-1, {0x7F}},
  };
  for (const Case& c : cases) EXPECT_EQ(Code(c.d), c.bytes) << c.d;
}

TEST(LogCompressor, RecordsRestartEvery256) {
  // Two channels: values -5 and -3 from 0 are the differences 5 and 3.
  std::vector<uint8_t> rec = {0xFF, 0xFF, 0xFB, 0xFF, 0xFF, 0xFD};
  std::vector<uint8_t> records;
  for (int i = 0; i < 257; ++i) records.insert(records.end(), rec.begin(), rec.end());
  const std::vector<uint8_t> out = LogCompressor::CompressRecords(records);
  // The 24-bit patterns are coded as unsigned numbers (4 bytes each from 0),
  // repeats as difference 0, and record 256 from 0 again.
  ASSERT_EQ(out.size(), 8u + 255 * 2 + 8u);
  EXPECT_EQ(out[8], 0x00);
  EXPECT_EQ(std::vector<uint8_t>(out.end() - 8, out.end()), std::vector<uint8_t>(out.begin(), out.begin() + 8));
}

}  // namespace

#include "logger/Compress.h"

namespace {

std::vector<uint8_t> Expand(const std::vector<uint8_t>& in, uint8_t channels) {
  compress_buf x(channels);
  std::vector<uint8_t> out(in.size() * 4 + 8);
  const int n = channels == 1 ? x.Compress_ExpandL(in.data(), int(in.size()), out.data())
                              : x.Compress_Expand(in.data(), int(in.size()), out.data());
  out.resize(size_t(n));
  return out;
}

TEST(LogCompressor, AgreesWithTheExpander) {
  // The expander's own vectors first, so the compressor is checked against
  // the reading side rather than against itself.
  EXPECT_EQ(Expand({0x05, 0x03}, 2), (std::vector<uint8_t>{0xFF, 0xFF, 0xFB, 0xFF, 0xFF, 0xFD}));
  EXPECT_EQ(Expand({0x81, 0x01, 0x00}, 2), (std::vector<uint8_t>{0xFF, 0xFF, 0x7F, 0, 0, 0}));
  EXPECT_EQ(Expand({0x40, 0x3F}, 2), (std::vector<uint8_t>{0, 0, 0x40, 0xFF, 0xFF, 0xC1}));
  EXPECT_EQ(Expand(LogCompressor::CompressTimes({1000}), 1), (std::vector<uint8_t>{0, 0, 0x03, 0xE8}));
  EXPECT_EQ(Code(5), (std::vector<uint8_t>{0x05}));

  // Records with jumps of every code length, across the 256-record restart.
  std::vector<uint8_t> records;
  uint32_t v = 0x5186A0;
  for (int i = 0; i < 600; ++i) {
    v = (v + uint32_t(i) * 2654435761u) & 0xFFFFFF;
    for (int b : {16, 8, 0}) records.push_back(uint8_t(v >> b));
    for (int b : {16, 8, 0}) records.push_back(uint8_t((v ^ uint32_t(i)) >> b));
  }
  std::vector<uint32_t> blocks;
  const std::vector<uint8_t> packed = LogCompressor::CompressRecords(records, 2, 3, &blocks);
  EXPECT_EQ(Expand(packed, 2), records);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0] + blocks[1] + blocks[2], packed.size());

  const std::vector<uint32_t> times = {1700000000, 1700000005, 1700003600, 1700003601, 1600000000};
  std::vector<uint8_t> expected;
  for (uint32_t t : times)
    for (int b : {24, 16, 8, 0}) expected.push_back(uint8_t(t >> b));
  EXPECT_EQ(Expand(LogCompressor::CompressTimes(times), 1), expected);
}

}  // namespace
