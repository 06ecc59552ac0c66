#include "sim/MemoryLogger.h"

#include <algorithm>

#include "platform/SettingsStore.h"
#include "sim/MinimalResponder.h"
#include "sim/SimRequest.h"

namespace {
// Bytes 1-3 of the parameters are the address, most significant first.
uint32_t Address24(const std::vector<uint8_t>& p) {
  return (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

// Cuts the text or pads it with zeros to exactly n bytes.
std::vector<uint8_t> Padded(const std::string& text, size_t n) {
  std::vector<uint8_t> out(text.begin(), text.end());
  out.resize(n, 0);
  return out;
}

// The clock-rate text: weight, two counts, a fourth value, line-separated.
constexpr char kDefaultPpm[] = "+FFFF+32768.25+32768.0+21.4\n";
}  // namespace

// Memory starts at 0xFF; each erase range maps a sector pair to an address span, so sectors 10-65
// clear 0x58000-0x5EFFF.
MemoryLogger::MemoryLogger()
    : m_memory(kMemorySize, 0xFF),
      m_eraseRanges{{10, 65, 0x58000, 0x5EFFF},
                    {2, 5, 0x5F800, 0x5FFFF},
                    {6, 9, 0x5F000, 0x5F7FF},
                    {0, 0, 0x51000, 0x510FF}},
      m_identity(Padded(MinimalResponder::DefaultIdentity(), MinimalResponder::kIdentityLength)),
      m_ppm(Padded(kDefaultPpm, kPpmLength)),
      m_status(MinimalResponder::DefaultStatus()) {}

std::optional<std::vector<uint8_t>> MemoryLogger::Answer(const SimRequest& request, SimEngine&) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::vector<uint8_t>& p = request.params;
  switch (request.Command()) {
    case 'C': {
      // n runs from 1 to 256, and bytes past the end of memory read back as 0xFF rather than being
      // refused.
      if (p.size() < 4) return std::nullopt;
      const uint32_t at = Address24(p);
      const uint32_t n = p[0] + 1u;
      std::vector<uint8_t> out(n, 0xFF);
      for (uint32_t i = 0; i < n && at + i < kMemorySize; ++i) out[i] = m_memory[at + i];
      return out;
    }
    case 'D':
      return Write(request);
    case 'E':
      return Padded(m_clock, kClockLength);
    case 'I':
      return Erase(request);
    case 'K':
      if (p.empty()) return std::nullopt;
      // The identity parameter gets the padded identity, 0 gets the clock-rate text, and any other
      // n gets n + 1 zero bytes.
      if (p[0] == MinimalResponder::kIdentityParam) return m_identity;
      if (p[0] == 0) return m_ppm;
      return std::vector<uint8_t>(p[0] + 1u, 0);
    case 'M':
      return m_status;
    case 'O':
      // Four zero bytes when there are at least five parameters and bytes 1-4 are all zero,
      // otherwise one zero byte.
      return std::vector<uint8_t>(p.size() >= 5 && (p[1] | p[2] | p[3] | p[4]) == 0 ? 4 : 1, 0);
    case 'H':
      // The mode changes only while mode commands are followed; H with no parameter or with 1
      // enters the boot loader, and any other H just gets the empty answer.
      if (m_followModes && (p.empty() || p[0] == 1)) m_mode = kBootLoaderMode;
      return std::vector<uint8_t>();
    case 'J':
      // J gives mode 2 only when the program area starts with the boot application mark, otherwise
      // mode 0.
      if (m_followModes) m_mode = BootAppProgrammed() ? 2 : 0;
      return std::vector<uint8_t>();
    case 'F':
    case 'P':
    case 'R':
    case 'X':
      // Accepted with an empty answer and no effect on state.
      return std::vector<uint8_t>();
    case 'Y':
      return Unlock(request);
    case 'Z':
      return SelfTest(request);
    case 'A':
      return Reading(request);
    default:
      return std::nullopt;
  }
}

std::optional<std::vector<uint8_t>> MemoryLogger::Write(const SimRequest& request) {
  const std::vector<uint8_t>& p = request.params;
  if (p.size() < 5) return std::nullopt;
  const uint32_t at = Address24(p);
  // The count is capped at the data bytes actually sent, so a short D writes fewer bytes than its
  // length byte says.
  const uint32_t n = std::min<uint32_t>(p[0] + 1u, static_cast<uint32_t>(p.size() - 4));
  bool flash = false;
  // If any byte falls in flash, the whole write is subject to the unlock requirement.
  for (uint32_t i = 0; i < n; ++i) flash = flash || InFlash(at + i);
  if (flash && m_requireUnlock && !m_unlocked) return std::nullopt;
  Event e{Event::Write, at, n, 0, 0, std::vector<uint8_t>(p.begin() + 4, p.begin() + 4 + n)};
  // The countdown falls only on flash writes; the write that brings it to zero gets bit 0 of its
  // first cell flipped after the AND, and once at zero it stays there.
  const bool flip = flash && m_flipCountdown != 0 && --m_flipCountdown == 0;
  // Bytes past the end of memory are dropped, but the event still holds all n bytes as sent.
  for (uint32_t i = 0; i < n && at + i < kMemorySize; ++i) {
    uint8_t& cell = m_memory[at + i];
    cell = InFlash(at + i) ? static_cast<uint8_t>(cell & p[4 + i]) : p[4 + i];
  }
  if (flip && at < kMemorySize) m_memory[at] ^= 0x01;
  m_events.push_back(std::move(e));
  return std::vector<uint8_t>();
}

std::optional<std::vector<uint8_t>> MemoryLogger::Erase(const SimRequest& request) {
  const std::vector<uint8_t>& p = request.params;
  if (p.size() < 2) return std::nullopt;
  // While unlocking is required, every erase waits for it, whatever its range.
  if (m_requireUnlock && !m_unlocked) return std::nullopt;
  Event e{Event::Erase, 0, 0, p[0], p[1], {}};
  for (const EraseRange& r : m_eraseRanges) {
    // Only an exact sector pair erases; an unknown pair is still answered and logged with address
    // and count 0.
    if (r.firstSector == p[0] && r.lastSector == p[1]) {
      std::fill(m_memory.begin() + r.first, m_memory.begin() + r.last + 1, 0xFF);
      e.address = r.first;
      e.count = r.last - r.first + 1;
      break;
    }
  }
  m_events.push_back(std::move(e));
  return std::vector<uint8_t>();
}

std::optional<std::vector<uint8_t>> MemoryLogger::Unlock(const SimRequest& request) {
  const std::vector<uint8_t>& p = request.params;
  uint32_t code = 0;
  // The code is fetched at each Y, so a change in the store counts at once; if the key is missing,
  // every code is refused.
  if (p.size() != 4 || !SettingsStore::Instance().GetAccessCode(m_codeKey, &code)) return std::nullopt;
  const uint32_t sent = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  if (sent != code) return std::nullopt;  // a wrong code is refused by silence
  m_unlocked = true;
  // No command here clears the flag again, so the logger stays unlocked.
  return std::vector<uint8_t>{m_mode};
}

std::vector<uint8_t> MemoryLogger::SelfTest(const SimRequest& request) {
  const uint8_t n = request.P0();
  // 0 and 255 answer one byte; 0 also zeroes the lifetime area when its guard byte still reads
  // 0xFF.
  if (n == 0 || n == 255) {
    if (n == 0 && m_memory[kLifetimeGuard] == 0xFF)
      std::fill(m_memory.begin() + kLifetimeFirst, m_memory.begin() + kLifetimeLast + 1, 0);
    return std::vector<uint8_t>(1, 0);
  }
  // Any other n gives n / 2 bytes: the start of the stored result, cut or zero-padded to that
  // length.
  std::vector<uint8_t> out(n / 2u, 0);
  for (size_t i = 0; i < out.size() && i < m_selfTestResult.size(); ++i) out[i] = m_selfTestResult[i];
  return out;
}

std::optional<std::vector<uint8_t>> MemoryLogger::Reading(const SimRequest& request) {
  if (!m_haveReading) return std::nullopt;
  const uint8_t mode = request.P0();
  // Modes 0 and 1 give 128 bytes and any other mode gives mode + 1, so 31 gives 32.
  return Padded(m_reading, mode == 0 || mode == 1 ? 128u : mode + 1u);
}

void MemoryLogger::SetSelfTestResult(const std::vector<uint8_t>& result) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_selfTestResult = result;
}

void MemoryLogger::SetReading(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_haveReading = true;
  m_reading = text;
}

std::vector<uint8_t> MemoryLogger::Peek(uint32_t address, uint32_t count) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<uint8_t> out;
  // Stops at the end of memory, so fewer than count bytes may come back.
  for (uint32_t i = 0; i < count && address + i < kMemorySize; ++i) out.push_back(m_memory[address + i]);
  return out;
}

void MemoryLogger::Poke(uint32_t address, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Replaces bytes even in flash, without the AND or the unlock check, and records no event.
  for (size_t i = 0; i < bytes.size() && address + i < kMemorySize; ++i) m_memory[address + i] = bytes[i];
}

void MemoryLogger::Fill(uint32_t address, uint32_t count, uint8_t value) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (uint32_t i = 0; i < count && address + i < kMemorySize; ++i) m_memory[address + i] = value;
}

void MemoryLogger::SetFlashWindow(uint32_t first, uint32_t last) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_flashFirst = first;
  m_flashLast = last;
}

void MemoryLogger::SetEraseRange(uint8_t firstSector, uint8_t lastSector, uint32_t first, uint32_t last) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // last is clamped to the final byte of memory, so an erase of this range cannot fill past the
  // end.
  last = std::min<uint32_t>(last, kMemorySize - 1);
  // A sector pair already present is redefined in place; a new pair is appended.
  for (EraseRange& r : m_eraseRanges) {
    if (r.firstSector == firstSector && r.lastSector == lastSector) {
      r.first = first;
      r.last = last;
      return;
    }
  }
  m_eraseRanges.push_back({firstSector, lastSector, first, last});
}

std::vector<MemoryLogger::Event> MemoryLogger::Events() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_events;
}

void MemoryLogger::ClearEvents() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_events.clear();
}

void MemoryLogger::SetAccessCodeKey(const std::string& key) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_codeKey = key;
}

void MemoryLogger::SetRequireUnlock(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_requireUnlock = on;
}

bool MemoryLogger::Unlocked() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_unlocked;
}

void MemoryLogger::SetFollowModeCommands(bool on) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_followModes = on;
}

void MemoryLogger::SetProgramAreaStart(uint32_t first) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_programFirst = first;
}

void MemoryLogger::FlipFlashWrite(unsigned nth) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_flipCountdown = nth;
}

bool MemoryLogger::BootAppProgrammed() const {
  // The mark's terminating zero is excluded, and the result is false when the mark would run past
  // the end of memory.
  const size_t n = sizeof kBootAppMark - 1;
  return m_programFirst + n <= kMemorySize &&
         std::equal(kBootAppMark, kBootAppMark + n, m_memory.begin() + m_programFirst);
}

void MemoryLogger::SetDeviceMode(uint8_t mode) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_mode = mode;
}

void MemoryLogger::SetClockText(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_clock = text;
}

void MemoryLogger::SetIdentity(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_identity = Padded(text, MinimalResponder::kIdentityLength);
}

void MemoryLogger::SetPpmText(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_ppm = Padded(text, kPpmLength);
}

void MemoryLogger::SetStatus(const std::vector<uint8_t>& status) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_status = status;
  // The status is cut or zero-padded to kStatusLength bytes.
  m_status.resize(MinimalResponder::kStatusLength, 0);
}
