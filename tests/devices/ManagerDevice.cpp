/*
 * Simulates a logger for the manager tests by building on MemoryLogger. The constructor sets the
 * unlock code key, device mode, identity and status slot. The setters change later answers under
 * m_mutex, which Answer also takes. Answer can go silent at the wrong line speed and answers O, Z
 * and A itself. Everything else goes to the base class after the lock is released.
 */
#include "devices/ManagerDevice.h"

#include <algorithm>
#include <cstddef>

#include "sim/SimEngine.h"

// Sixty-four self-test bytes to start, so a Z asking for up to 128 bytes gets n / 2 of them.
ManagerDevice::ManagerDevice() : m_selfTest(64, 0x5A) {
  SetAccessCodeKey("manager2");
  SetDeviceMode(3);
  SetIdentityOf('O', 2);
  SetStatusSlot('0');
}

void ManagerDevice::SetIdentityOf(char letter, unsigned hardware, const std::string& firmware) {
  std::string text = "+3.601V+0.125mAH+21.50Deg C+" + firmware + "SW TQ+2.10BL+" + std::to_string(hardware) +
                     "HW" + std::string(1, letter) + "+01/02/2024 10:20:30CD\r";
  // Pads the text with NULs to 96 bytes, or cuts it there if it is longer.
  text.resize(96, '\0');
  SetIdentity(text);
}

void ManagerDevice::SetStatusSlot(char slotCharacter) {
  std::vector<uint8_t> status(25, 0);
  // Only byte 3 of the 25 carries the slot; the rest stay zero.
  status[3] = static_cast<uint8_t>(slotCharacter);
  SetStatus(status);
}

void ManagerDevice::SetCalibrationByte(std::optional<uint8_t> byte) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calibration = byte;
}

void ManagerDevice::SetSelfTestBytes(std::vector<uint8_t> bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_selfTest = std::move(bytes);
}

void ManagerDevice::SetReading(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_reading = text;
}

void ManagerDevice::OnlyAtBaud(speed_t speed) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_onlyAt = speed;
}

std::optional<std::vector<uint8_t>> ManagerDevice::Answer(const SimRequest& request, SimEngine& engine) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // B0 means any speed is answered; a failed tcgetattr on the slave also silences the device.
    if (m_onlyAt != B0) {
      termios t{};
      if (tcgetattr(engine.SlaveFd(), &t) != 0 || cfgetispeed(&t) != m_onlyAt) return std::nullopt;
    }
    const std::vector<uint8_t>& p = request.params;
    switch (request.Command()) {
      case 'O': {
        // With the byte cleared, the answer is an empty payload.
        if (!m_calibration) return std::vector<uint8_t>();
        // The zero form is params of at least five bytes whose bytes 1–4 are all zero: {x,0,0,0,0}
        // gets {cal,0,0,0}; any other form gets {cal}.
        const bool zero = p.size() >= 5 && (p[1] | p[2] | p[3] | p[4]) == 0;
        std::vector<uint8_t> out(zero ? 4 : 1, 0);
        out[0] = *m_calibration;
        return out;
      }
      case 'Z': {
        const size_t n = p.empty() ? 0 : p[0];
        // A count of zero falls through to the memory logger's own Z.
        if (n == 0) break;
        // Fewer bytes set than the test asks for make a short, well-framed reply.
        std::vector<uint8_t> out(std::min(n / 2, m_selfTest.size()), 0);
        // With the default 64 bytes, n = 200 gives min(100, 64) = 64 bytes.
        std::copy(m_selfTest.begin(), m_selfTest.begin() + static_cast<std::ptrdiff_t>(out.size()), out.begin());
        return out;
      }
      case 'A': {
        // P0 of 0 or 1 asks for 128 bytes, any other P0 for P0 + 1, so P0 = 20 gets the reading
        // cut or zero-padded to 21 bytes.
        const size_t length = (request.P0() == 0 || request.P0() == 1) ? 128 : request.P0() + 1u;
        std::vector<uint8_t> out(m_reading.begin(), m_reading.end());
        out.resize(length, 0);
        return out;
      }
      default:
        break;
    }
  }
  // Reached only outside the locked block, so the base class runs without m_mutex held.
  return MemoryLogger::Answer(request, engine);
}
