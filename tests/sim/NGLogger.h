#pragma once
// A second-generation logger on the simulated link: level (TQ_NG, TQ_APEX_PT,
// QZRII) or rain (DQ_NG) by its identity. The memory logger's whole memory,
// laid out as these loggers keep it: sixteen 816-byte header slots, the
// circular data area, the compression block table and the diagnostic values
// in 0 to 0x3FFFF; in flash the information memory at 0x81000/0x81040, the
// program areas and the boot loader with its information block at 0x8FB00.
//
//   NGLogger device({'O', 3, 0});          // a QZRII
//   device.LoadMemory(builtImage);         // 0 to 0x3FFFF
//   SimEngine engine(device);
//
// K answers the identity text; M the status (current slot settable); C, D,
// I, Y as the memory logger with this flash map; R stops logging. Z runs the
// self-tests: [0] clears the lifetime values while the guard byte is 0xFF;
// 00 02 00 00 compares the program areas' byte sum with the sum at 0x81000,
// 80 00 00 00 the boot loader's with the sum at 0x8FBFC (second reply byte 0
// for a match, 1 otherwise). Replies for the next Z commands can be queued.
// The access code is taken from the settings store when the identity is
// set ("ngpt" for the Petite and OEM loggers, "ng" otherwise); a code given
// later by a user's file is refused by silence.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "sim/MemoryLogger.h"

class NGLogger : public MemoryLogger {
 public:
  struct Identity {
    char letter = 'O';
    uint8_t hardware = 3;
    uint8_t typeCode = 0;  // 0 level, 50 Petite, 30 rain
    float firmware = 2.006f;
    uint32_t serial = 0x2468AC;
  };
  static constexpr uint32_t kImageSize = 0x40000;
  static constexpr uint32_t kInfoMem = 0x81000;
  static constexpr uint32_t kBLInfo = 0x8FB00;
  static constexpr uint32_t kLifetimeGuard = 0x3FB75;

  NGLogger();
  explicit NGLogger(const Identity& id);

  void SetIdentityOf(const Identity& id);
  const Identity& GetIdentity() const { return m_id; }
  // Puts a memory image (at most 0 to 0x3FFFF) into the device.
  void LoadMemory(const std::vector<uint8_t>& image);
  // Logging state and current slot of the status.
  void SetLogState(uint8_t state, uint8_t slot);
  // Replies of the next Z commands, in order, whatever they ask.
  void QueueSelfTestReplies(std::vector<std::vector<uint8_t>> replies);
  // The boot-loader block's version bytes and, over the boot-loader area as
  // it stands, its sum.
  void SetBootLoader(uint8_t major, uint8_t minor);

  // Demo memories for running the programs by hand: settings and three
  // level logs (fixed, compressed schedule across the wrap, events), or
  // settings and two rain logs (compressed across the wrap, plain).
  void LoadLevelDemo();
  void LoadRainDemo();

  std::optional<std::vector<uint8_t>> Answer(const SimRequest& request, SimEngine& engine) override;

 private:
  std::optional<std::vector<uint8_t>> SelfTest(const SimRequest& request);
  uint32_t SumLocked(uint32_t first, uint32_t last);
  uint32_t Be32Locked(uint32_t address);

  Identity m_id;
  uint8_t m_state = 1;
  uint8_t m_slot = 0;
  bool m_haveCode = false;
  uint32_t m_code = 0;
  std::deque<std::vector<uint8_t>> m_selfTestReplies;
};
