#pragma once
// The handheld data-transfer unit, simulated on the shared engine.
//
// State: the mode (0 application, 3 boot loader), the memory window register
// (address bits 31-24), a lock flag and a clock. The unit starts locked with
// window 0. H (either form) and J answer first and then restart the unit
// into the boot loader or the application, window 0 and locked again.
//
// Memory: an address is (window << 24) | the 24-bit address of C or D. In
// the application C and D reach the data memory 0x01000000-0x010FFFFF, in
// the boot loader the program flash 0x01000000-0x011FFFFF; the information
// memory 0x01200000-0x012000FF is there in both modes. Any other address,
// or an access that runs past its area, gets no reply, so a missing window
// switch shows as a silent unit. The program flash and the information
// memory take writes ANDed into their cells, as flash does; the data memory
// takes plain writes.
//
// Y: the access code unlocks, the lock code locks, both answer the mode
// byte; any other code gets no reply. The codes come from the settings
// store ([access] "loader" and "loaderlock") when the unit is built. In the
// application while locked, the information memory, I and H get no reply;
// the boot loader ignores the lock.
//
// I (first, last): sectors 0-11 cover 0x01000000-0x0100FFFF, 12-38
// 0x01010000-0x011FFFFF, 39 the information memory; erased cells read 0xFF.
// E answers "DD/MM/YYYY hh:mm:ss" (UTC), F sets the clock, K answers a
// 96-byte identity text, Z answers zero bytes by the protocol's length rule
// (its request is two bytes: the test and its argument).
//
// Every answered request is recorded with the line speed of the engine's
// slave at that moment; erases and writes are recorded in order. The engine's
// fault switches act on the reply only: a command whose reply is lost has
// still taken effect. The one exception, SimFault::Undone, keeps the request
// from the unit: nothing is erased, written or recorded.
#include <termios.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/SimPersonality.h"

class HandheldUnit : public SimPersonality {
 public:
  static constexpr uint8_t kApplication = 0;
  static constexpr uint8_t kBootLoader = 3;
  static constexpr uint32_t kDataFirst = 0x01000000;
  static constexpr uint32_t kDataSize = 0x100000;
  static constexpr uint32_t kFlashFirst = 0x01000000;
  static constexpr uint32_t kFlashSize = 0x200000;
  static constexpr uint32_t kBootSectorsEnd = 0x01010000;  // sectors 0-11 end here
  static constexpr uint32_t kInfoFirst = 0x01200000;
  static constexpr uint32_t kInfoSize = 256;
  static constexpr uint8_t kInfoSector = 39;
  static constexpr size_t kIdentityLength = 96;
  static constexpr size_t kClockLength = 19;

  struct Erase {
    uint8_t first;
    uint8_t last;
  };
  struct Write {
    uint32_t address;  // unit address
    std::vector<uint8_t> bytes;
    uint8_t mode;      // the mode the unit was in
  };
  struct Exchange {
    char letter;
    speed_t speed;  // line speed of the slave when the request arrived
  };

  // Takes the codes from the settings store now.
  HandheldUnit();

  void Attach(SimEngine& engine) override;
  std::optional<std::vector<uint8_t>> Answer(const SimRequest& request, SimEngine& engine) override;

  // ---- state ----
  void SetMode(uint8_t mode);
  uint8_t Mode() const;
  uint8_t Window() const;
  bool Locked() const;
  void SetLocked(bool locked);
  void SetClock(uint32_t seconds);
  uint32_t Clock() const;
  void SetIdentity(const std::string& text);
  // Reloads the codes from the settings store.
  void ReloadCodes();

  // ---- memory, by unit address ----
  // Data memory, program flash or information memory as the address says:
  // the data memory for 0x01000000-0x010FFFFF unless flash is asked for.
  std::vector<uint8_t> PeekData(uint32_t address, uint32_t count) const;
  void PokeData(uint32_t address, const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> PeekFlash(uint32_t address, uint32_t count) const;
  void PokeFlash(uint32_t address, const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> PeekInfo() const;
  void PokeInfo(const std::vector<uint8_t>& bytes);
  void FillFlash(uint8_t value);

  // ---- observation ----
  std::vector<Exchange> Exchanges() const;
  std::vector<Erase> Erases() const;
  std::vector<Write> Writes() const;
  void ClearRecords();

 private:
  // The area an access of n bytes at address reaches, or null.
  std::vector<uint8_t>* Area(uint32_t address, uint32_t n, uint32_t* offset, bool* anded);
  bool LockedOut() const { return m_mode == kApplication && m_locked; }
  void Restart(uint8_t mode);
  std::optional<std::vector<uint8_t>> Read(const SimRequest& request);
  std::optional<std::vector<uint8_t>> WriteMemory(const SimRequest& request);
  std::optional<std::vector<uint8_t>> EraseSectors(const SimRequest& request);
  std::optional<std::vector<uint8_t>> Unlock(const SimRequest& request);
  std::optional<std::vector<uint8_t>> SetClockText(const SimRequest& request);
  std::vector<uint8_t> ClockText() const;

  mutable std::mutex m_mutex;
  std::vector<uint8_t> m_data;
  std::vector<uint8_t> m_flash;
  std::vector<uint8_t> m_info;
  uint8_t m_mode = kApplication;
  uint8_t m_window = 0;
  bool m_locked = true;
  uint32_t m_clock = 1797244215;  // 14/12/2026 10:30:15
  bool m_haveAccess = false;
  bool m_haveLock = false;
  uint32_t m_access = 0;
  uint32_t m_lock = 0;
  std::vector<uint8_t> m_identity;
  std::vector<Exchange> m_exchanges;
  std::vector<Erase> m_erases;
  std::vector<Write> m_writes;
};
