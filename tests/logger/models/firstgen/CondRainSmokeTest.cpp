// One real-time conductivity download with the real 30 ms pauses, against the
// simulated logger on a pseudo-terminal.
#include <gtest/gtest.h>

#include "communication/WQII_protocol.h"
#include "communication/serial/SERIAL.h"
#include "logger/LoggerLog.h"
#include "logger/models/firstgen/CXQP.h"
#include "platform/Time.h"
#include "sim/CondRainImage.h"
#include "sim/CondRainLogger.h"
#include "sim/SimEngine.h"

namespace {

// Address list of one byte; the count 1 passed beside it to CXQP is its length.
constexpr uint8_t kFF[1] = {0xFF};

TEST(ConductivityRealtime, ShortDownloadTakesItsPauses) {
  CondRainImage img(CondRainImage::kConductivity);
  img.PutCxSettings(CxBlock{});
  CxLog log;
  log.samples = CxLog::Ramp(100);  // 900 bytes: four reads
  img.PutCxLog(log);
  CondRainLogger device(CondRainLogger::Conductivity());
  device.LoadMemory(img.Memory());
  SimEngine engine(device);
  ASSERT_TRUE(engine.Start());
  CSerial port;
  WQII_Protocol protocol(512, 512);
  ASSERT_EQ(port.Open(engine.SlavePath().c_str()), 0);
  CXQP model(&port, &protocol, kFF, 1);
  ASSERT_EQ(model.LoadDataHeader(0), 0);
  // The clock starts after the header load, so only the pauses of the log reads are measured.
  const uint32_t t0 = TickMs();
  int rc = model.StartLoadDataLog();
  while (rc == 10) rc = model.ContinueLoadDataLog();
  const uint32_t elapsed = TickMs() - t0;
  ASSERT_EQ(rc, 0);
  // Each of the four reads waits at least 30 ms, so the download takes at least 4 × 30 = 120 ms;
  // the 10 s bound catches a loop that never ends.
  EXPECT_GE(elapsed, 4u * 30u);
  EXPECT_LT(elapsed, 10000u);
  LoggerLog item;
  ASSERT_EQ(model.StartConv_log_item(item), 0);
  // One start and 99 further conversions end on the hundredth record, which is index 99 of the
  // samples.
  for (int k = 1; k < 100; ++k) ASSERT_EQ(model.NextConv_log_item(item), 0);
  EXPECT_NEAR(item.Value[0], log.samples[99].level, 1e-4);
  port.Close();
  engine.Stop();
}

}  // namespace
