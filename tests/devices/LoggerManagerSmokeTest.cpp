// The manager against devsim in real time: a full refresh, the way into the
// boot loader and the return to the application keep every real wait (the
// opens' 100 ms, 50 ms after H, 2000 ms for the boot loader and after J).
#include <gtest/gtest.h>

#include <chrono>
#include <typeinfo>

#include "devices/LoggerManager.h"
#include "logger/models/newgen/QZRII.h"
#include "support/DevsimProcess.h"

namespace {

TEST(LoggerManagerSmokeTest, ARefreshTheBootLoaderAndTheReturnToTheApplicationKeepTheRealWaits) {
  DevsimProcess sim({"--personality", "qzrii"});
  ASSERT_FALSE(sim.Slave().empty());
  LoggerManager manager;
  manager.PortName = sim.Slave();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, manager.RefreshAllInfo());
  EXPECT_EQ(typeid(QZRII), typeid(*manager.LoggerObj));
  EXPECT_EQ(0, manager.EnterBootStrap());
  EXPECT_EQ(0, manager.EnterApp());
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // Seven opens of 100 ms each, the pause after H, the boot loader's start
  // and the application's start.
  EXPECT_GE(ms, 7 * 100 + 50 + 2000 + 2000);
  EXPECT_LT(ms, 30000);
}

}  // namespace
