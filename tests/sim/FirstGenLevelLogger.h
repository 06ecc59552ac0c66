#pragma once
// A first-generation level logger (TQ, TQP or QZRI) on the simulated link:
// the memory logger's whole memory, laid out as these loggers keep it
// (settings block, data headers, backup headers and logs from FirstGenImage,
// the information block and the flash of the default firmware map), with
// its identity settable:
//
//   FirstGenLevelLogger device({'O', 2, 0});    // a QZRI
//   device.LoadMemory(image.Memory());          // 0 to 0x41FFF
//   SimEngine engine(device);
//
// K answers an identity text with the letter and hardware, its firmware item
// labelled "TQSW" (model text "TQ"); M, C, D, Y, Z are the memory logger's;
// R stops logging (the status then reads "stopped").
// The device keeps the access code it was built with: a different code that
// a user's settings file later gives the programs is refused by silence.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/MemoryLogger.h"

class FirstGenLevelLogger : public MemoryLogger {
 public:
  struct Identity {
    char letter = 'O';
    uint8_t hardware = 2;
    uint8_t typeCode = 0;  // 0 level, 50 Petite
    float firmware = 1.004f;
    uint32_t serial = 0x123456;
  };
  static constexpr uint32_t kInfoBlock = 0x51000;
  static constexpr uint32_t kImageSize = 0x42000;

  FirstGenLevelLogger();
  explicit FirstGenLevelLogger(const Identity& id);

  void SetIdentityOf(const Identity& id);
  const Identity& GetIdentity() const { return m_id; }
  // Puts a memory image (at most 0 to 0x41FFF) into the device.
  void LoadMemory(const std::vector<uint8_t>& image);
  // A settings block and three logs (fixed interval, schedule across the
  // wrap, events), for running the programs by hand.
  void LoadDemo();

  std::optional<std::vector<uint8_t>> Answer(const SimRequest& request, SimEngine& engine) override;

  static std::string IdentityText(const Identity& id);

 private:
  // Status with log slot 0 and the logging state (0 stopped, 1 started).
  void SetLogState(uint8_t state);

  Identity m_id;
  bool m_haveCode = false;
  uint32_t m_code = 0;
};
