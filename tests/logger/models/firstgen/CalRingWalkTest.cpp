/*
 * Checks CalRingWalk, which reads a four-byte big-endian address answer as the first slot of a
 * ring of sixteen 64-byte calibration slots from 0x3FC00 to 0x3FFFF, then steps through each slot
 * once. StartAddress is expected to fall back to the ring base 0x3FC00 for a zero answer, an
 * address outside the ring or one off a 64-byte boundary. The walk tests drive Begin, Address,
 * SlotRead and Finished in a loop, the way a caller reads records one by one.
 */
#include "logger/models/firstgen/CalRingWalk.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// One device answer and the slot address StartAddress should derive from it, e.g. {00,03,FD,40}
// reads as 0x3FD40, which lies on a slot boundary and is kept.
struct StartCase {
  std::array<uint8_t, 4> answer;
  uint32_t first;
};

class CalRingStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(CalRingStart, FirstSlot) {
  EXPECT_EQ(CalRingWalk::StartAddress(GetParam().answer.data()), GetParam().first);
}

INSTANTIATE_TEST_SUITE_P(
    CalRing, CalRingStart,
    ::testing::Values(StartCase{{0x00, 0x03, 0xFF, 0xC0}, 0x3FFC0},
                      StartCase{{0x00, 0x03, 0xFC, 0x00}, 0x3FC00},
                      StartCase{{0x00, 0x03, 0xFD, 0x40}, 0x3FD40},
                      // Nothing recorded yet.
                      StartCase{{0x00, 0x00, 0x00, 0x00}, 0x3FC00},
                      // Outside the ring, or inside it but off a slot boundary.
                      StartCase{{0x00, 0x01, 0x00, 0x00}, 0x3FC00},
                      StartCase{{0x00, 0x03, 0xFC, 0x10}, 0x3FC00},
                      StartCase{{0x00, 0x03, 0xFF, 0xFF}, 0x3FC00},
                      StartCase{{0x00, 0x04, 0x00, 0x00}, 0x3FC00},
                      StartCase{{0xFF, 0xFF, 0xFF, 0xFF}, 0x3FC00}));

// From the last slot 0x3FFC0 the walk wraps to the base and climbs 64 bytes a step, so the
// sixteenth address is 0x3FF80, the slot just before the start.
TEST(CalRingWalk, VisitsEachSlotOnceFromTheNewest) {
  CalRingWalk walk;
  const uint8_t answer[] = {0x00, 0x03, 0xFF, 0xC0};
  walk.Begin(answer);
  std::vector<uint32_t> visited;
  std::vector<int> results;
  while (!walk.Finished()) {
    visited.push_back(walk.Address());
    results.push_back(walk.SlotRead(true));
  }
  ASSERT_EQ(visited.size(), 16u);
  EXPECT_EQ(visited[0], 0x3FFC0u);
  for (uint32_t k = 1; k < 16; ++k) EXPECT_EQ(visited[k], 0x3FC00u + 64 * (k - 1)) << k;
  EXPECT_EQ(visited[15], 0x3FF80u);
  // SlotRead(true) answers 10, meaning go on, for each of the first fifteen slots.
  std::vector<int> expected(15, 10);
  expected.push_back(0);  // a record in the last slot ends the walk
  EXPECT_EQ(results, expected);
}

// An empty slot answers 20 without ending the walk; a record in the sixteenth slot answers 0 and
// finishes it, and sixteen empty slots finish it as well.
TEST(CalRingWalk, LastRecordEndsAndEmptySlotsAnswer20) {
  CalRingWalk walk;
  const uint8_t answer[] = {0, 0, 0, 0};
  walk.Begin(answer);
  for (int k = 0; k < 15; ++k) EXPECT_EQ(walk.SlotRead(false), 20) << k;
  EXPECT_FALSE(walk.Finished());
  EXPECT_EQ(walk.SlotRead(true), 0);
  EXPECT_TRUE(walk.Finished());

  // Begin resets the same object, so one walk can be reused.
  walk.Begin(answer);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(walk.SlotRead(false), 20) << k;
  EXPECT_TRUE(walk.Finished());
}

// A walk that was never begun already counts as finished, and Finish ends one midway.
TEST(CalRingWalk, NotBegunOrFinishedIsOver) {
  CalRingWalk walk;
  EXPECT_TRUE(walk.Finished());
  const uint8_t answer[] = {0x00, 0x03, 0xFC, 0x40};
  walk.Begin(answer);
  walk.SlotRead(true);
  walk.Finish();
  EXPECT_TRUE(walk.Finished());
}

}  // namespace
