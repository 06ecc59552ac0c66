// The handheld unit's manager against devsim in real time: RefreshAll, the
// way into the boot loader and back keep every real wait (the opens' 100 ms,
// the 10 ms pauses of the reads, 2000 ms after H and after J).
#include <gtest/gtest.h>

#include <chrono>

#include "devices/LoaderManager.h"
#include "support/DevsimProcess.h"

namespace {

TEST(LoaderManagerSmokeTest, RefreshAllTheBootLoaderAndTheReturnToTheApplicationKeepTheRealWaits) {
  DevsimProcess sim({"--personality", "handheld"});
  ASSERT_FALSE(sim.Slave().empty());
  LoaderManager manager;
  manager.PortName = sim.Slave();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, manager.RefreshAll());
  char mode = 9;
  ASSERT_EQ(0, manager.UnlockPassword(&mode));
  EXPECT_EQ(0, mode);
  EXPECT_EQ(0, manager.EnterBootStrap());
  EXPECT_EQ(0, manager.EnterApp());
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // Nine opens, 24 pauses of 10 ms in RefreshAll and the two restarts.
  EXPECT_GE(ms, 9 * 100 + 24 * 10 + 2000 + 2000);
  EXPECT_LT(ms, 30000);
}

}  // namespace
