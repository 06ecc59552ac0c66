#pragma once
// A simulated logger for the manager's end-to-end tests: the memory logger
// (memory reads and writes, erases, clock, unlock by code, ack-only
// answers) with the switches those tests turn on top.
//
// - SetIdentityOf builds the identity text from a letter, a hardware version
//   and a firmware version; SetStatusSlot puts the current log slot
//   character at status byte 3.
// - The unlock code is the settings store's "manager2" unless set otherwise.
// - O answers the calibration byte (first of four for the zero form), or
//   ack and CRC alone; Z answers n / 2 result bytes; A answers a reading text.
// - OnlyAtBaud makes the device deaf at every other line speed.
#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/MemoryLogger.h"

class ManagerDevice : public MemoryLogger {
 public:
  ManagerDevice();

  std::optional<std::vector<uint8_t>> Answer(const SimRequest& request, SimEngine& engine) override;

  void SetIdentityOf(char letter, unsigned hardware, const std::string& firmware = "3.500");
  void SetStatusSlot(char slotCharacter);
  void SetCalibrationByte(std::optional<uint8_t> byte);
  // The self-test result bytes; a test asking for more gets only these.
  void SetSelfTestBytes(std::vector<uint8_t> bytes);
  void SetReading(const std::string& text);
  void OnlyAtBaud(speed_t speed);

 private:
  std::optional<uint8_t> m_calibration = 0;
  std::vector<uint8_t> m_selfTest;
  std::string m_reading = "+12.3456m +21.50Deg C";
  speed_t m_onlyAt = B0;
};
