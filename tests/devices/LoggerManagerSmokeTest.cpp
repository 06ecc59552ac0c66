// The manager against devsim in real time: a full refresh and the return to
// the application keep every real wait (the opens' 100 ms and the 2000 ms
// after J).
#include <gtest/gtest.h>

#include <chrono>
#include <typeinfo>

#include "devices/LoggerManager.h"
#include "logger/models/QZRI.h"
#include "support/DevsimProcess.h"

namespace {

TEST(LoggerManagerSmokeTest, ARefreshAndTheReturnToTheApplicationKeepTheRealWaits) {
  DevsimProcess sim({"--personality", "qzri"});
  ASSERT_FALSE(sim.Slave().empty());
  LoggerManager manager;
  manager.PortName = sim.Slave();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(0, manager.RefreshAllInfo());
  EXPECT_EQ(typeid(QZRI), typeid(*manager.LoggerObj));
  EXPECT_EQ(0, manager.EnterApp());
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // Five opens of 100 ms each and the application's start.
  EXPECT_GE(ms, 5 * 100 + 2000);
  EXPECT_LT(ms, 30000);
}

}  // namespace
