/*
 * Checks which rain record layout a firmware version picks: the tip-time layout has 4-byte
 * records, 60000 capacity and one channel, and the other has 6-byte records, 40000 capacity and
 * two.
 */
#include "logger/models/firstgen/RainRecordFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct VersionCase {
  float version;
  bool tipTimes;
};

class RainFormatVersion : public ::testing::TestWithParam<VersionCase> {};

TEST_P(RainFormatVersion, ChoosesTheFormat) {
  const RainRecordFormat f = RainRecordFormat::ForFirmware(GetParam().version);
  EXPECT_EQ(f.tipTimes, GetParam().tipTimes) << GetParam().version;
  if (f.tipTimes) {
    EXPECT_EQ(f.recordLength, 4u);
    EXPECT_EQ(f.capacity, 60000u);
    EXPECT_EQ(f.channels, 1u);
  } else {
    EXPECT_EQ(f.recordLength, 6u);
    EXPECT_EQ(f.capacity, 40000u);
    EXPECT_EQ(f.channels, 2u);
  }
}

// The cases put the switch between 1.9994 and 1.9996; zero, negatives, NaN and infinity get the
// older layout, while a huge finite 1.0e30 gets the tip-time one.
INSTANTIATE_TEST_SUITE_P(
    Rain, RainFormatVersion,
    ::testing::Values(VersionCase{1.5f, false}, VersionCase{1.999f, false},
                      // The nearest float below 2.0 still names firmware 2.000.
                      VersionCase{std::nextafter(2.0f, 0.0f), true}, VersionCase{2.0f, true},
                      VersionCase{1.9994f, false}, VersionCase{1.9996f, true},
                      VersionCase{2.5f, true}, VersionCase{0.0f, false},
                      VersionCase{-3.0f, false}, VersionCase{1.0e30f, true},
                      VersionCase{std::numeric_limits<float>::quiet_NaN(), false},
                      VersionCase{std::numeric_limits<float>::infinity(), false}));

}  // namespace
