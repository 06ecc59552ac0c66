// One exchange with every wait real: a silent device costs, per attempt, the
// reply time-out plus 1 ms per expected byte plus the 500 ms pause.
#include <gtest/gtest.h>

#include <chrono>

#include "communication/WQII_protocol.h"
#include "communication/serial/SERIAL.h"
#include "sim/MinimalResponder.h"
#include "sim/SimEngine.h"

namespace {

TEST(LinkRealtimeTest, ASilentDeviceCostsTheWholeRetryBudget) {
  MinimalResponder device;
  SimEngine engine(device);
  ASSERT_TRUE(engine.Start());
  engine.SetStandingFault(SimFault::Silence());
  CSerial port;
  ASSERT_EQ(0, port.Open(engine.SlavePath().c_str(), 2048, 2048));
  WQII_Protocol protocol(512, 512);
  protocol.SetRetryCount(3);
  protocol.SetDelay(300, 300);
  uint8_t payload[512];
  uint16_t length = 0;
  const uint8_t address[] = {0xFF};
  const char m = 'm';
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Protocols::kErrNoReply,
            protocol.RetrieveData(&port, &m, 1, address, 1, nullptr, 0, payload, &length,
                                  sizeof payload));
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
  const long budget = 3 * (300 + 28 + 500);
  EXPECT_GE(elapsed, budget);
  EXPECT_LT(elapsed, budget + 250);
  EXPECT_EQ(3u, engine.RequestCount());
}

}  // namespace
