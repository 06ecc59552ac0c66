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
