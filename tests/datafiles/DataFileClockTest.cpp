/*
 * Checks that the data-file clock reports an installed time source through Now and LocalNow,
 * converts it with the TZ variable, and falls back to the system clock once the source is cleared.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "datafiles/DataFileClock.h"
#include "support/ScopedEnv.h"

namespace {

class DataFileClockTest : public ::testing::Test {
 protected:
  // Clears the installed source so that later tests see the system clock again.
  void TearDown() override { DataFileClock::SetSource(nullptr); }
  ScopedEnv m_tz{"TZ", "UTC"};
};

TEST_F(DataFileClockTest, InstalledSourceGivesTheLocalTime) {
  DataFileClock::SetSource([] { return static_cast<std::time_t>(1714571110); });
  EXPECT_EQ(DataFileClock::Now(), 1714571110);
  const std::tm t = DataFileClock::LocalNow();
  EXPECT_EQ(t.tm_year + 1900, 2024);
  EXPECT_EQ(t.tm_mon + 1, 5);
  EXPECT_EQ(t.tm_mday, 1);
  EXPECT_EQ(t.tm_hour, 13);
  EXPECT_EQ(t.tm_min, 45);
  EXPECT_EQ(t.tm_sec, 10);
  // Under CET-1 the same instant falls one hour later, at 14 rather than 13.
  ScopedEnv cet("TZ", "CET-1");
  EXPECT_EQ(DataFileClock::LocalNow().tm_hour, 14);
}

TEST_F(DataFileClockTest, EmptySourceIsTheSystemClock) {
  DataFileClock::SetSource([] { return static_cast<std::time_t>(5); });
  DataFileClock::SetSource(nullptr);
  const std::time_t before = std::time(nullptr);
  const std::time_t now = DataFileClock::Now();
  EXPECT_GE(now, before);
  EXPECT_LE(now, std::time(nullptr));
}

}  // namespace
