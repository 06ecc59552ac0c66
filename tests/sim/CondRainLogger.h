#pragma once
// The conductivity logger (CXQP) and the first-generation rain logger (DQ) on
// the simulated link: the memory logger's whole memory, laid out as these
// loggers keep it (settings block, data headers, backup headers and logs from
// CondRainImage; the conductivity logger's calibration ring), with the
// firmware map both families share and an identity of their own:
//
//   CondRainLogger device(CondRainLogger::Conductivity());
//   device.LoadMemory(image.Memory());       // 0 to 0x41FFF
//   SimEngine engine(device);
//
// K answers the identity text; O with a = 0 and b = 0 answers the address of
// the newest calibration record (0 when the ring is empty) on the
// conductivity logger; M, C, D, R, Z and the rest are the memory logger's.
// Y takes only the access code the settings store held when the device was
// built: a different code that a user's settings file later gives the
// programs gets no reply.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/MemoryLogger.h"

class CondRainLogger : public MemoryLogger {
 public:
  struct Identity {
    char letter;       // 'E' conductivity, 'R' rain
    uint8_t hardware;  // 1 or 2
    float firmware;
    bool calibrationRing;
  };
  static Identity Conductivity() { return {'E', 2, 1.100f, true}; }
  static Identity Rain(float firmware) { return {'R', 2, firmware, false}; }

  static constexpr uint32_t kImageSize = 0x42000;
  static constexpr uint32_t kCalRing = 0x3FC00;
  static constexpr uint32_t kCalSlot = 64;
  static constexpr uint32_t kCalSlots = 16;

  explicit CondRainLogger(const Identity& id);

  const Identity& GetIdentity() const { return m_id; }
  // Puts a memory image (at most 0 to 0x41FFF) into the device; the newest
  // calibration record becomes the one with the latest date.
  void LoadMemory(const std::vector<uint8_t>& image);
  // Overrides the address O answers (any value, for the walk's checks).
  void SetNewestCalAddress(uint32_t address);
  // A settings block, two logs (fixed interval, schedule across the wrap)
  // and, on the conductivity logger, a calibration history that wraps.
  void LoadDemo();

  std::optional<std::vector<uint8_t>> Answer(const SimRequest& request, SimEngine& engine) override;

  static std::string IdentityText(const Identity& id);

 private:
  Identity m_id;
  uint32_t m_newestCal = 0;
  bool m_haveCode = false;
  uint32_t m_code = 0;
};
