/*
 * Checks that SleepMs goes through a recording hook when one is installed and waits really
 * otherwise; the tick difference is taken unsigned, so it stays right if the counter wraps.
 */
#include <gtest/gtest.h>

#include "platform/Time.h"
#include "support/SleepRecorder.h"

TEST(Time, HookRecordsWaitsAndReturnsAtOnce) {
  SleepRecorder rec;
  const uint32_t start = TickMs();
  SleepMs(2000);
  SleepMs(50);
  EXPECT_LT(static_cast<uint32_t>(TickMs() - start), 1000u);
  EXPECT_EQ(rec.Waits(), (std::vector<uint32_t>{2000, 50}));
}

TEST(Time, RealSleepWaitsAtLeastTheTime) {
  const uint32_t start = TickMs();
  SleepMs(30);
  EXPECT_GE(static_cast<uint32_t>(TickMs() - start), 30u);
}
