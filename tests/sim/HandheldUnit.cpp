/*
 * Simulates the handheld unit behind the engine. Answer records each request with the slave's line
 * speed, then dispatches by letter to handlers that share the mode, window, lock and memory under
 * one mutex. Area maps a windowed address to the data memory, the program flash or the information
 * memory, and says whether writes AND into the cells. Read and WriteMemory both go through Area,
 * so the mode and the lock decide which bytes a request reaches. Restart resets the window and the
 * lock on every mode change, and the Peek, Poke and record methods let tests set and inspect the
 * same state from outside the link.
 */
#include "sim/HandheldUnit.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "platform/SettingsStore.h"
#include "sim/SimEngine.h"
#include "sim/SimRequest.h"

namespace {

// Bytes 1-3 of the C and D parameters are the address, most significant first; byte 0 is the
// length minus one.
uint32_t Address24(const std::vector<uint8_t>& p) {
  return (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Y's four-byte code, most significant byte first.
uint32_t Big32(const std::vector<uint8_t>& p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

constexpr char kIdentity[] = "+4.100V+0.000mAH+22.00Deg C+2.007SW HH+1.300BL+1HWU\r";

// One flash area: its first and last sector (both inclusive) and its address range.
struct Sectors {
  uint8_t first, last;
  uint32_t begin, end;  // unit addresses, end exclusive
};
// The unit's flash geometry: boot loader, firmware, information memory.
const Sectors kSectorRanges[] = {{0, 11, HandheldUnit::kFlashFirst, HandheldUnit::kBootSectorsEnd},
                                 {12, 38, HandheldUnit::kBootSectorsEnd,
                                  HandheldUnit::kFlashFirst + HandheldUnit::kFlashSize},
                                 {HandheldUnit::kInfoSector, HandheldUnit::kInfoSector,
                                  HandheldUnit::kInfoFirst, HandheldUnit::kInfoFirst + HandheldUnit::kInfoSize}};

// The reply payload of Z by the link's length rule for its first byte.
size_t SelfTestPayload(uint8_t p0) {
  // 0 and 255 give one byte and 122 or more give 253; any other value gives half, so 100 gives 50
  // and 1 gives 0.
  if (p0 == 0 || p0 == 255) return 1;
  if (p0 >= 122) return 253;
  return p0 / 2u;
}

}  // namespace

// All three memories start erased at 0xFF, the identity is padded to 96 bytes and the codes are
// read from the settings store now.
HandheldUnit::HandheldUnit()
    : m_data(kDataSize, 0xFF), m_flash(kFlashSize, 0xFF), m_info(kInfoSize, 0xFF) {
  SetIdentity(kIdentity);
  ReloadCodes();
}

// A key the store does not return leaves its have-flag false, so Unlock never matches that code.
void HandheldUnit::ReloadCodes() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_haveAccess = SettingsStore::Instance().GetAccessCode("loader", &m_access);
  m_haveLock = SettingsStore::Instance().GetAccessCode("loaderlock", &m_lock);
}

void HandheldUnit::Attach(SimEngine& engine) {
  // Fixes the request length of L (the window byte) and of Z (test and argument).
  engine.SetRequestShape('L', RequestShape::Fixed(1));
  engine.SetRequestShape('Z', RequestShape::Fixed(2));
}

std::vector<uint8_t>* HandheldUnit::Area(uint32_t address, uint32_t n, uint32_t* offset, bool* anded) {
  // The end is computed in 64 bits, so an access near 0xFFFFFFFF cannot wrap around and pass the
  // bounds checks.
  const uint64_t end = uint64_t(address) + n;
  // The information memory is checked first and is reachable in both modes; in the application
  // while locked it gives null even when the address fits.
  if (address >= kInfoFirst && end <= uint64_t(kInfoFirst) + kInfoSize) {
    if (LockedOut()) return nullptr;
    *offset = address - kInfoFirst;
    *anded = true;
    return &m_info;
  }
  // In the application the data memory is the only other area; the boot loader sees the program
  // flash at the same base address instead.
  if (m_mode == kApplication) {
    if (address < kDataFirst || end > uint64_t(kDataFirst) + kDataSize) return nullptr;
    *offset = address - kDataFirst;
    *anded = false;
    return &m_data;
  }
  if (address < kFlashFirst || end > uint64_t(kFlashFirst) + kFlashSize) return nullptr;
  *offset = address - kFlashFirst;
  *anded = true;
  return &m_flash;
}

void HandheldUnit::Restart(uint8_t mode) {
  // Every mode change puts the window back to 0 and relocks, so after H or J a driver must send L
  // and Y again.
  m_mode = mode;
  m_window = 0;
  m_locked = true;
}

std::optional<std::vector<uint8_t>> HandheldUnit::Answer(const SimRequest& request, SimEngine& engine) {
  termios t{};
  // The speed is read before the lock is taken, and a failed tcgetattr records B0. The exchange is
  // recorded before dispatch, so requests the switch then refuses also appear.
  const speed_t speed = tcgetattr(engine.SlaveFd(), &t) == 0 ? cfgetispeed(&t) : B0;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_exchanges.push_back({request.letter, speed});
  const std::vector<uint8_t>& p = request.params;
  switch (request.Command()) {
    case 'C':
      return Read(request);
    case 'D':
      return WriteMemory(request);
    case 'L':
      // Any other parameter count is refused; the byte becomes address bits 31-24 for the C and D
      // that follow.
      if (p.size() != 1) return std::nullopt;
      m_window = p[0];
      return std::vector<uint8_t>();
    case 'E':
      return ClockText();
    case 'F':
      return SetClockText(request);
    case 'I':
      return EraseSectors(request);
    case 'H':
      // The answer goes out from the old mode; the restart follows.
      if (LockedOut()) return std::nullopt;
      Restart(kBootLoader);
      return std::vector<uint8_t>();
    case 'J':
      // J answers and restarts in either mode, even while locked.
      Restart(kApplication);
      return std::vector<uint8_t>();
    case 'K':
      // Only parameter 0x5F gets the identity, which SetIdentity keeps at exactly 96 bytes.
      if (request.P0() != 0x5F) return std::nullopt;
      return m_identity;
    case 'Y':
      return Unlock(request);
    case 'Z':
      // The answer is all zeros, as many as SelfTestPayload gives for the first parameter.
      return std::vector<uint8_t>(SelfTestPayload(request.P0()), 0);
    default:
      return std::nullopt;
  }
}

std::optional<std::vector<uint8_t>> HandheldUnit::Read(const SimRequest& request) {
  const std::vector<uint8_t>& p = request.params;
  if (p.size() != 4) return std::nullopt;
  // The length byte holds n - 1, so 0 reads one byte and 255 reads 256.
  const uint32_t n = p[0] + 1u;
  // For example, window 0x01 and address bytes 00 20 00 give 0x01002000.
  const uint32_t address = (uint32_t(m_window) << 24) | Address24(p);
  uint32_t offset = 0;
  bool anded = false;
  std::vector<uint8_t>* area = Area(address, n, &offset, &anded);
  if (area == nullptr) return std::nullopt;
  // Area has already checked that offset + n fits, so the copy stays inside the vector.
  return std::vector<uint8_t>(area->begin() + offset, area->begin() + offset + n);
}

std::optional<std::vector<uint8_t>> HandheldUnit::WriteMemory(const SimRequest& request) {
  const std::vector<uint8_t>& p = request.params;
  // The four header bytes must be followed by exactly n data bytes: p[0] = 3 needs eight
  // parameters in all.
  if (p.size() < 5 || p.size() != 4u + p[0] + 1u) return std::nullopt;
  const uint32_t n = p[0] + 1u;
  const uint32_t address = (uint32_t(m_window) << 24) | Address24(p);
  uint32_t offset = 0;
  bool anded = false;
  std::vector<uint8_t>* area = Area(address, n, &offset, &anded);
  if (area == nullptr) return std::nullopt;
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t& cell = (*area)[offset + i];
    // In flash areas a write can only clear bits, so 0x0F over 0xF0 leaves 0x00 and a cell can
    // only be raised back by an erase.
    cell = anded ? static_cast<uint8_t>(cell & p[4 + i]) : p[4 + i];
  }
  // The record holds the bytes as sent, not the resulting cells, and the mode at that moment.
  m_writes.push_back({address, std::vector<uint8_t>(p.begin() + 4, p.end()), m_mode});
  return std::vector<uint8_t>();
}

std::optional<std::vector<uint8_t>> HandheldUnit::EraseSectors(const SimRequest& request) {
  const std::vector<uint8_t>& p = request.params;
  // Refused when locked out, when first is past last, or when last is past sector 39.
  if (p.size() != 2 || LockedOut() || p[0] > p[1] || p[1] > kInfoSector) return std::nullopt;
  for (const Sectors& s : kSectorRanges) {
    // A range erases every area whose sectors it covers in part.
    if (p[1] < s.first || p[0] > s.last) continue;
    // The information area is recognised by its begin address and wiped whole.
    if (s.begin == kInfoFirst)
      std::fill(m_info.begin(), m_info.end(), 0xFF);
    else
      std::fill(m_flash.begin() + (s.begin - kFlashFirst), m_flash.begin() + (s.end - kFlashFirst), 0xFF);
  }
  // Only accepted erases are recorded.
  m_erases.push_back({p[0], p[1]});
  return std::vector<uint8_t>();
}

std::optional<std::vector<uint8_t>> HandheldUnit::Unlock(const SimRequest& request) {
  const std::vector<uint8_t>& p = request.params;
  if (p.size() != 4) return std::nullopt;
  const uint32_t code = Big32(p);
  // The access code is tried first, so if both codes hold the same value, Y unlocks; either match
  // answers the current mode byte.
  if (m_haveAccess && code == m_access)
    m_locked = false;
  else if (m_haveLock && code == m_lock)
    m_locked = true;
  else
    return std::nullopt;  // a wrong code is refused by silence
  return std::vector<uint8_t>{m_mode};
}

std::vector<uint8_t> HandheldUnit::ClockText() const {
  // m_clock counts seconds since the Unix epoch and is shown in UTC.
  const time_t seconds = static_cast<time_t>(m_clock);
  struct tm t {};
  gmtime_r(&seconds, &t);
  char text[80];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900,
                t.tm_hour, t.tm_min, t.tm_sec);
  // Only the first 19 characters go out, without the terminating zero.
  return std::vector<uint8_t>(text, text + kClockLength);
}

std::optional<std::vector<uint8_t>> HandheldUnit::SetClockText(const SimRequest& request) {
  const std::vector<uint8_t>& p = request.params;
  if (p.size() != kClockLength) return std::nullopt;
  const std::string text(p.begin(), p.end());
  struct tm t {};
  // The widths also accept single digits; anything that does not give all six numbers is refused
  // and the clock is left unchanged.
  if (std::sscanf(text.c_str(), "%2d/%2d/%4d %2d:%2d:%2d", &t.tm_mday, &t.tm_mon, &t.tm_year, &t.tm_hour,
                  &t.tm_min, &t.tm_sec) != 6)
    return std::nullopt;
  // struct tm wants months 0-11 and years since 1900 before timegm reads the time as UTC.
  t.tm_mon -= 1;
  t.tm_year -= 1900;
  m_clock = static_cast<uint32_t>(timegm(&t));
  return std::vector<uint8_t>();
}

void HandheldUnit::SetMode(uint8_t mode) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_mode = mode;
}

uint8_t HandheldUnit::Mode() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_mode;
}

uint8_t HandheldUnit::Window() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_window;
}

bool HandheldUnit::Locked() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_locked;
}

void HandheldUnit::SetLocked(bool locked) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_locked = locked;
}

void HandheldUnit::SetClock(uint32_t seconds) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_clock = seconds;
}

uint32_t HandheldUnit::Clock() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_clock;
}

void HandheldUnit::SetIdentity(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_identity.assign(text.begin(), text.end());
  // The text is cut or zero-padded to exactly 96 bytes.
  m_identity.resize(kIdentityLength, 0);
}

namespace {
// Bytes outside the area are skipped, so the result can be shorter than count, or empty.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& area, uint32_t first, uint32_t address, uint32_t count) {
  std::vector<uint8_t> out;
  for (uint64_t a = address; a < uint64_t(address) + count; ++a)
    if (a >= first && a - first < area.size()) out.push_back(area[a - first]);
  return out;
}
// Bytes outside the area are dropped silently; the address is widened to 64 bits so address + i
// cannot wrap.
void Put(std::vector<uint8_t>& area, uint32_t first, uint32_t address, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint64_t a = uint64_t(address) + i;
    if (a >= first && a - first < area.size()) area[a - first] = bytes[i];
  }
}
}  // namespace

std::vector<uint8_t> HandheldUnit::PeekData(uint32_t address, uint32_t count) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Peek and Poke ignore the mode, window and lock, and PokeFlash replaces cells instead of ANDing
  // into them.
  return Slice(m_data, kDataFirst, address, count);
}

void HandheldUnit::PokeData(uint32_t address, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Put(m_data, kDataFirst, address, bytes);
}

std::vector<uint8_t> HandheldUnit::PeekFlash(uint32_t address, uint32_t count) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return Slice(m_flash, kFlashFirst, address, count);
}

void HandheldUnit::PokeFlash(uint32_t address, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Put(m_flash, kFlashFirst, address, bytes);
}

std::vector<uint8_t> HandheldUnit::PeekInfo() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_info;
}

void HandheldUnit::PokeInfo(const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Writes from the start of the information memory; bytes past 256 are dropped.
  Put(m_info, kInfoFirst, kInfoFirst, bytes);
}

void HandheldUnit::FillFlash(uint8_t value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Sets every flash cell; the data and information memories are left as they are.
  std::fill(m_flash.begin(), m_flash.end(), value);
}

std::vector<HandheldUnit::Exchange> HandheldUnit::Exchanges() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_exchanges;
}

std::vector<HandheldUnit::Erase> HandheldUnit::Erases() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_erases;
}

std::vector<HandheldUnit::Write> HandheldUnit::Writes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_writes;
}

// Only the three records are cleared; memory, mode, window and lock stay.
void HandheldUnit::ClearRecords() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_exchanges.clear();
  m_erases.clear();
  m_writes.clear();
}
