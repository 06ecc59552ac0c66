#pragma once
// A first-generation logger with a whole 24-bit memory, for programming and
// service operations end to end.
//
// - C reads and D writes the memory. D is a plain write everywhere but the
//   flash window (default 0x50000-0x5FFFF), where a write ANDs into the cells
//   as flash does: programming over old contents without an erase shows up
//   in a verify.
// - I erases the range paired with its two sector bytes to 0xFF (the program
//   area, the second program area, the boot-loader area and the information
//   block); every erase and write is recorded in order.
// - K, M as the minimal responder; E answers its clock text; H, J, F, P, R,
//   X and O answer by the protocol's length table.
// - Z with the single byte 0 answers one byte and, when the lifetime guard
//   byte holds 0xFF, clears the lifetime values; Z with n test bytes answers
//   n / 2 bytes: the self-test result set with SetSelfTestResult, zero
//   filled (all passed by default).
// - A answers the reading text set with SetReading, NUL padded to the
//   length the mode asks (P0 + 1 bytes, 128 for the raw modes 0 and 1); with
//   no text set, A gets no reply.
// - Y compares the code with the settings store's (key "tq" unless set
//   otherwise): a right code answers the device mode, a wrong one gets no
//   reply. With the require_unlock switch on (SetRequireUnlock), erases and
//   flash-window writes before a right code get no reply and change nothing.
//
// The engine's fault switches act on the reply only, so a command whose
// reply is lost has still taken effect; SimFault::Undone alone keeps the
// request from the device, which changes and records nothing. Derived
// personalities (other families) override Answer for their letters and call
// this one for the rest.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/SimPersonality.h"

class MemoryLogger : public SimPersonality {
 public:
  static constexpr uint32_t kMemorySize = 0x1000000;
  static constexpr uint32_t kFlashFirst = 0x50000;
  static constexpr uint32_t kFlashLast = 0x5FFFF;
  static constexpr uint32_t kLifetimeFirst = 0x41FC0;
  static constexpr uint32_t kLifetimeLast = 0x41FD4;
  static constexpr uint32_t kLifetimeGuard = 0x41FD5;
  static constexpr size_t kPpmLength = 33;
  static constexpr size_t kClockLength = 19;

  struct Event {
    enum Kind { Write, Erase } kind;
    uint32_t address;  // first byte changed (erase: of the paired range)
    uint32_t count;    // bytes (erase: 0 for a pair without a range)
    uint8_t firstSector;
    uint8_t lastSector;
    std::vector<uint8_t> bytes;  // a write's data
  };

  MemoryLogger();

  std::optional<std::vector<uint8_t>> Answer(const SimRequest& request, SimEngine& engine) override;

  // Memory as the device holds it; Poke stores without AND or record.
  std::vector<uint8_t> Peek(uint32_t address, uint32_t count) const;
  void Poke(uint32_t address, const std::vector<uint8_t>& bytes);
  void Fill(uint32_t address, uint32_t count, uint8_t value);

  void SetFlashWindow(uint32_t first, uint32_t last);
  // The range that I with these two sector bytes erases.
  void SetEraseRange(uint8_t firstSector, uint8_t lastSector, uint32_t first, uint32_t last);

  std::vector<Event> Events() const;
  void ClearEvents();

  void SetAccessCodeKey(const std::string& key);
  void SetRequireUnlock(bool on);
  bool Unlocked() const;
  void SetDeviceMode(uint8_t mode);
  // With this on, H into the boot loader (01, or the bare form from the boot
  // application) sets the device mode to kBootLoaderMode and J back to 0, as
  // a real logger does; off (the default), the mode changes only by
  // SetDeviceMode, so a test can hold a logger that stays in its application.
  static constexpr uint8_t kBootLoaderMode = 3;
  //
  // J starts the boot application (mode 2) instead when the program area
  // begins with kBootAppMark, as a boot image programmed there does.
  void SetFollowModeCommands(bool on);
  static constexpr char kBootAppMark[] = "BOOT-APP";
  static constexpr uint32_t kProgramAreaFirst = 0x58000;
  // Where the program area begins (the default map's 0x58000 unless set).
  void SetProgramAreaStart(uint32_t first);
  // Flips bit 0 of the first byte that the nth write into the flash window
  // from now on stores (1 is the next one); 0 turns the switch off.
  void FlipFlashWrite(unsigned nth);
  void SetClockText(const std::string& text);
  void SetIdentity(const std::string& text);
  void SetPpmText(const std::string& text);
  void SetStatus(const std::vector<uint8_t>& status);
  void SetSelfTestResult(const std::vector<uint8_t>& result);
  void SetReading(const std::string& text);

 protected:
  // Guards every member. An override of Answer takes it for its own letters
  // and must release it before it hands a request on to MemoryLogger::Answer.
  mutable std::mutex m_mutex;
  // The whole memory, for derived personalities; hold m_mutex.
  std::vector<uint8_t>& Memory() { return m_memory; }

 private:
  struct EraseRange {
    uint8_t firstSector, lastSector;
    uint32_t first, last;
  };
  // The program area begins with kBootAppMark; hold m_mutex.
  bool BootAppProgrammed() const;
  bool InFlash(uint32_t address) const { return address >= m_flashFirst && address <= m_flashLast; }
  std::optional<std::vector<uint8_t>> Unlock(const SimRequest& request);
  std::optional<std::vector<uint8_t>> Erase(const SimRequest& request);
  std::optional<std::vector<uint8_t>> Write(const SimRequest& request);
  std::vector<uint8_t> SelfTest(const SimRequest& request);
  std::optional<std::vector<uint8_t>> Reading(const SimRequest& request);

  std::vector<uint8_t> m_memory;
  uint32_t m_flashFirst = kFlashFirst;
  uint32_t m_flashLast = kFlashLast;
  std::vector<EraseRange> m_eraseRanges;
  std::vector<Event> m_events;
  std::string m_codeKey = "tq";
  bool m_requireUnlock = false;
  bool m_unlocked = false;
  uint8_t m_mode = 0;
  bool m_followModes = false;
  uint32_t m_programFirst = kProgramAreaFirst;
  unsigned m_flipCountdown = 0;
  std::string m_clock = "14/12/2026 10:30:15";
  std::vector<uint8_t> m_identity;
  std::vector<uint8_t> m_ppm;
  std::vector<uint8_t> m_status;
  std::vector<uint8_t> m_selfTestResult;
  bool m_haveReading = false;
  std::string m_reading;
};
