#pragma once
// The manager against a simulated logger on a pseudo-terminal, through the
// real serial layer, with the recording sleep hook and a fixture settings
// store holding the dummy access codes 0x11223344 (first) and 0x55667788
// (second). ManagerRigOf takes any personality (and the manager of the
// device kind, the logger manager unless named); ManagerRig is the one with
// the manager's own test device.
#include <gtest/gtest.h>

#include <termios.h>

#include <string>
#include <vector>

#include "communication/serial/SERIAL.h"
#include "devices/LoggerManager.h"
#include "devices/ManagerDevice.h"
#include "platform/SettingsStore.h"
#include "sim/SimEngine.h"
#include "support/SleepRecorder.h"
#include "support/TempDir.h"

template <typename Device, typename Manager = LoggerManager>
class ManagerRigOf : public ::testing::Test {
 protected:
  void SetUp() override {
    UseStore("[access]\nmanager1=0x11223344\nmanager2=0x55667788\n");
    ASSERT_TRUE(engine.Start());
    manager.PortName = engine.SlavePath();
  }
  void TearDown() override {
    engine.Stop();
    SettingsStore::Instance().UseDefaultPaths();
  }

  void UseStore(const std::string& text) {
    const std::string path = dir.File("settings.ini");
    ASSERT_TRUE(WriteFileBytes(path, text));
    SettingsStore::Instance().SetPaths(path, "");
  }

  // True when nothing holds the port: a second port object opens it.
  bool PortFree() {
    CSerial other;
    const int rc = other.Open(engine.SlavePath().c_str());
    other.Close();
    return rc == 0;
  }

  std::vector<SimRequest> Sent(char command) const {
    std::vector<SimRequest> out;
    for (const SimRequest& r : engine.Requests())
      if (r.Command() == command) out.push_back(r);
    return out;
  }

  // The 24-bit addresses of the memory reads, in order.
  std::vector<uint32_t> ReadAddresses() const {
    std::vector<uint32_t> out;
    for (const SimRequest& r : Sent('C'))
      if (r.params.size() >= 4) out.push_back((uint32_t(r.params[1]) << 16) | (uint32_t(r.params[2]) << 8) | r.params[3]);
    return out;
  }

  std::string Letters() const {
    std::string out;
    for (const SimRequest& r : engine.Requests()) out += r.letter;
    return out;
  }

  // Runs the full refresh clean, then once per stage (identity, status,
  // settings, data header at headerAddress) with that stage's first
  // exchange refused on every attempt: the chain returns -230 and sends
  // nothing after it.
  void ExpectRefreshStopsAtEachStage(uint32_t headerAddress) {
    engine.ClearRequests();
    ASSERT_EQ(0, manager.RefreshAllInfo());
    EXPECT_TRUE(PortFree());
    const std::vector<SimRequest> clean = engine.Requests();
    ASSERT_GE(clean.size(), 4u);
    EXPECT_EQ('k', clean[0].letter);
    EXPECT_EQ((std::vector<uint8_t>{0x00, 0x6D, 0xFF, 0xD0, 0x6C}), clean[1].frame);
    size_t headerStart = clean.size();
    for (size_t i = 2; i < clean.size() && headerStart == clean.size(); ++i) {
      const std::vector<uint8_t>& p = clean[i].params;
      if (clean[i].Command() == 'C' && p.size() >= 4 &&
          ((uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]) == headerAddress)
        headerStart = i;
    }
    ASSERT_LT(headerStart, clean.size());
    const size_t stageStarts[] = {0, 1, 2, headerStart};
    for (size_t stage = 0; stage < 4; ++stage) {
      SCOPED_TRACE(stage);
      engine.ClearRequests();
      std::vector<SimFault> faults(stageStarts[stage], SimFault::None());
      const size_t attempts = stage == 0 ? 2 : 3;
      faults.insert(faults.end(), attempts, SimFault::BadAck());
      engine.QueueFaults(faults);
      EXPECT_EQ(-230, manager.RefreshAllInfo());
      EXPECT_EQ(stageStarts[stage] + attempts, engine.RequestCount());
      EXPECT_TRUE(PortFree());
      engine.ClearFaults();
    }
  }

  // Continues a memory dump whose start answered rc until a step answers
  // anything but 10; the steps taken, the start included, go to *steps.
  int DumpToEnd(int rc, int* steps = nullptr) {
    uint8_t block[256];
    int n = 1;
    for (; rc == 10 && n < 100000; ++n) rc = manager.ContinueMemDump(block);
    if (steps != nullptr) *steps = n;
    return rc;
  }

  speed_t LineSpeed() const {
    termios t{};
    tcgetattr(engine.SlaveFd(), &t);
    return cfgetispeed(&t);
  }

  void LinkSettings(uint8_t* retries, uint32_t* timeout) const {
    uint32_t first = 0;
    manager.Protocol->GetDelay(first, *timeout);
    *retries = manager.Protocol->GetRetryCount();
  }

  TempDir dir;
  SleepRecorder sleeps;
  Device device;
  SimEngine engine{device};
  Manager manager;
};

class ManagerRig : public ManagerRigOf<ManagerDevice> {
 protected:
  // Identifies the device as letter/hardware over the link.
  int Identify(char letter, unsigned hardware, const std::string& firmware = "3.500") {
    device.SetIdentityOf(letter, hardware, firmware);
    return manager.RefreshLoggerInfo();
  }
};
