/*
 * Checks LogArea, the circular log region from 0x1AE0 up to but not including 0x3FC00: its size,
 * membership, wrapping of addresses, inclusive spans across the end, and read chunks that stop at
 * the end. Its size is 0x3E120, which is 254240 bytes.
 */
#include "logger/models/common/LogArea.h"

#include <gtest/gtest.h>

namespace {

constexpr LogArea kArea{0x1AE0, 0x3FC00};

TEST(LogArea, BoundsAndContains) {
  EXPECT_EQ(254240u, kArea.Size());
  EXPECT_EQ(0x3FBFFu, kArea.Last());
  EXPECT_TRUE(kArea.Contains(0x1AE0));
  EXPECT_TRUE(kArea.Contains(0x3FBFF));
  EXPECT_FALSE(kArea.Contains(0x1ADF));
  EXPECT_FALSE(kArea.Contains(0x3FC00));
}

TEST(LogArea, WrapBringsAddressesBackIntoTheArea) {
  struct Case {
    uint64_t in;
    uint32_t out;
  } cases[] = {{0x1AE0, 0x1AE0}, {0x3FBFF, 0x3FBFF}, {0x3FC00, 0x1AE0}, {0x3FB80 + 600, 0x1AE0 + 472},
               {0x1000, 0x1000}, {0x3FC00 + 2 * 254240ull, 0x1AE0}};
  for (const Case& c : cases) EXPECT_EQ(c.out, kArea.Wrap(c.in)) << std::hex << c.in;
}

TEST(LogArea, SpanCountsInclusiveAndAcrossTheWrap) {
  EXPECT_EQ(6u, kArea.Span(0x1AE0, 0x1AE5));
  // A span from an address to itself counts the whole area plus one, 254241.
  EXPECT_EQ(254241u, kArea.Span(0x2000, 0x2000));
  // 128 bytes up to the end plus 472 from the start make 600.
  EXPECT_EQ(600u, kArea.Span(0x3FB80, 0x1AE0 + 471));
  EXPECT_EQ(254240u, kArea.Span(0x1AE0, 0x3FBFF));
}

TEST(LogArea, ChunksStopAtTheAreaEnd) {
  // A 600-byte log starting 128 bytes before the end: 128, then 256, then 216.
  uint32_t addr = 0x3FB80;
  uint64_t remaining = 600;
  std::vector<std::pair<uint32_t, uint32_t>> reads;
  while (remaining > 0) {
    const uint32_t n = kArea.ChunkLength(addr, remaining, 256);
    reads.emplace_back(addr, n);
    remaining -= n;
    addr = kArea.Wrap(uint64_t{addr} + n);
  }
  // 0x1AE0 plus 256 is 0x1BE0, where the last 216 bytes are read.
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{0x3FB80, 128}, {0x1AE0, 256}, {0x1BE0, 216}};
  EXPECT_EQ(expected, reads);
  // Never more than remains, even next to the end.
  EXPECT_EQ(10u, kArea.ChunkLength(0x3FBF0, 10, 256));
}

}  // namespace
