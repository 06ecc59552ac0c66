/*
 * Sets up MemoryLogger for the second-generation memory map. The constructor sets the
 * 0x80000-0x9FFFF flash window, four sector-pair erase ranges and the program-area start, then
 * writes the identity, which also fills the info block and the status reply. Answer handles Y, Z
 * and R itself before or instead of the base, and hands every other letter straight to
 * MemoryLogger::Answer. Methods ending in Locked expect m_mutex to be held. SetLogState and
 * SetBootLoader drop the lock before calling Poke or SetStatus. The two Load…Demo methods replace
 * the whole image with ready-made logs.
 */
#include "sim/NGLogger.h"

#include <cmath>

#include "platform/SettingsStore.h"
#include "sim/FirstGenLevelLogger.h"
#include "sim/LogCompressor.h"
#include "sim/MinimalResponder.h"
#include "sim/NGImageBuilder.h"
#include "sim/SimRequest.h"

namespace {
// Offsets in the 25-byte status reply, and type codes compared with id.typeCode.
constexpr size_t kSlotByte = 3;
constexpr size_t kLogStateByte = 16;
constexpr uint8_t kStopped = 0;
constexpr uint8_t kPetite = 50;
constexpr uint8_t kRain = 30;

// Flash of this generation.
// (Named apart from MemoryLogger's own kFlashFirst/kFlashLast, which a
// member function would find first.)
constexpr uint32_t kNGFlashFirst = 0x80000, kNGFlashLast = 0x9FFFF;
// The last four bytes of the boot-loader area, at kBLSum, hold the sum of the bytes before them.
constexpr uint32_t kPgmFirst = 0x83100, kPgmLast = 0x8EBFF;
constexpr uint32_t kPgm2First = 0x8FE00, kPgm2Last = 0x9FFFF;
constexpr uint32_t kBLFirst = 0x8EC00, kBLLast = 0x8FBFF;
constexpr uint32_t kBLSum = 0x8FBFC;
// Sector 0 is the block at 0x81000 alone (checksum and version); the
// identity at 0x81040 lies outside it, so an upgrade that erases sector 0
// keeps the serial number, hardware and type.
constexpr uint32_t kInfoLast = 0x8103F;

// Diagnostic values the lifetime clear resets.
constexpr uint32_t kExtremes = 0x3FB60;
// Four three-byte values starting at kExtremes, followed by a three-byte log counter.
constexpr uint32_t kExtremesCount = 4;
constexpr uint32_t kLogCounter = 0x3FB72;

const uint8_t kPgmTest[4] = {0x00, 0x02, 0x00, 0x00};
const uint8_t kBLTest[4] = {0x80, 0x00, 0x00, 0x00};

// Matches only a Z whose five parameters are the length byte 4 followed by exactly the given four
// bytes.
bool TestIs(const std::vector<uint8_t>& p, const uint8_t* test) {
  return p.size() == 5 && p[0] == 4 && std::equal(test, test + 4, p.begin() + 1);
}
}  // namespace

NGLogger::NGLogger() : NGLogger(Identity{}) {}

NGLogger::NGLogger(const Identity& id) {
  SetFlashWindow(kNGFlashFirst, kNGFlashLast);
  // The pair (0, 0) erases only the info block, so sector-0 erases leave the identity at 0x81040
  // alone.
  SetEraseRange(0, 0, kInfoMem, kInfoLast);
  SetEraseRange(142, 235, kPgmFirst, kPgmLast);
  SetProgramAreaStart(kPgmFirst);
  SetEraseRange(4, 132, kPgm2First, kPgm2Last);
  SetEraseRange(134, 141, kBLFirst, kBLLast);
  SetIdentityOf(id);
}

void NGLogger::SetIdentityOf(const Identity& id) {
  m_id = id;
  SetIdentity(FirstGenLevelLogger::IdentityText({id.letter, id.hardware, id.typeCode, id.firmware, id.serial}));
  // Type code 50 or letter 'O' uses the "ngpt" key; every other identity uses "ng".
  const char* key = id.typeCode == kPetite || id.letter == 'O' ? "ngpt" : "ng";
  SetAccessCodeKey(key);
  // The code is part of the device: taken once, from the store as it is now.
  m_haveCode = SettingsStore::Instance().GetAccessCode(key, &m_code);
  // Firmware is stored in thousandths, so 2.105 becomes 2105, giving info[4] = 2 and info[5] =
  // 105.
  const long fw = std::lround(static_cast<double>(id.firmware) * 1000.0);
  // The first four zero bytes are the value the program-area self-test compares its sum against.
  // The serial is three bytes big-endian at 64, the model text is at 68, and the hardware and type
  // codes are at 76 and 77.
  std::vector<uint8_t> info(128, 0xFF);
  info[0] = info[1] = info[2] = info[3] = 0;
  info[4] = static_cast<uint8_t>(fw / 1000);
  info[5] = static_cast<uint8_t>(fw % 1000);
  info[64] = static_cast<uint8_t>(id.serial >> 16);
  info[65] = static_cast<uint8_t>(id.serial >> 8);
  info[66] = static_cast<uint8_t>(id.serial);
  const std::string model = id.typeCode == kRain ? "R2" : "Z10";
  std::copy(model.begin(), model.end(), info.begin() + 68);
  info[76] = id.hardware;
  info[77] = id.typeCode;
  Poke(kInfoMem, info);
  SetLogState(m_state, m_slot);
}

// The slot character is a digit for 0-9 and a letter from 10 on, so slot 3 shows '3' and slot 11
// shows 'B'.
void NGLogger::SetLogState(uint8_t state, uint8_t slot) {
  std::vector<uint8_t> status = MinimalResponder::DefaultStatus();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = state;
    m_slot = slot;
  }
  status[kSlotByte] = static_cast<uint8_t>(slot < 10 ? '0' + slot : 'A' + slot - 10);
  status[kLogStateByte] = state;
  SetStatus(status);
}

// Queued replies are served first-in first-out, one per Z, before any of the self-test logic below
// runs.
void NGLogger::QueueSelfTestReplies(std::vector<std::vector<uint8_t>> replies) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& r : replies) m_selfTestReplies.push_back(std::move(r));
}

// Copies at most kImageSize bytes to address 0 through Poke, so nothing is ANDed and no event is
// recorded.
void NGLogger::LoadMemory(const std::vector<uint8_t>& image) {
  Poke(0, std::vector<uint8_t>(image.begin(), image.begin() + std::min<size_t>(image.size(), kImageSize)));
}

// Inclusive byte sum, taken modulo 2^32; the caller holds m_mutex.
uint32_t NGLogger::SumLocked(uint32_t first, uint32_t last) {
  uint32_t sum = 0;
  for (uint32_t a = first; a <= last; ++a) sum += Memory()[a];
  return sum;
}

uint32_t NGLogger::Be32Locked(uint32_t address) {
  const std::vector<uint8_t>& m = Memory();
  return (uint32_t{m[address]} << 24) | (uint32_t{m[address + 1]} << 16) | (uint32_t{m[address + 2]} << 8) |
         m[address + 3];
}

// Stores the version just below the checksum word, sums the area up to it, and writes the sum
// big-endian, so the boot-loader self-test passes until the area changes. The Poke runs after the
// lock is released.
void NGLogger::SetBootLoader(uint8_t major, uint8_t minor) {
  uint32_t sum = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    Memory()[kBLSum - 2] = major;
    Memory()[kBLSum - 1] = minor;
    sum = SumLocked(kBLFirst, kBLSum - 1);
  }
  Poke(kBLSum, {uint8_t(sum >> 24), uint8_t(sum >> 16), uint8_t(sum >> 8), uint8_t(sum)});
}

std::optional<std::vector<uint8_t>> NGLogger::SelfTest(const SimRequest& request) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_selfTestReplies.empty()) {
    std::vector<uint8_t> reply = std::move(m_selfTestReplies.front());
    m_selfTestReplies.pop_front();
    return reply;
  }
  const std::vector<uint8_t>& p = request.params;
  // For a Z with the single byte 0, the lifetime values are reset only when the guard byte reads
  // 0xFF. Each extreme becomes 70 00 00 and the three counter bytes become zero, and the one-byte
  // reply 0 comes either way.
  if (p.size() == 1 && p[0] == 0) {
    std::vector<uint8_t>& m = Memory();
    if (m[kLifetimeGuard] == 0xFF) {
      for (uint32_t i = 0; i < kExtremesCount; ++i) {
        m[kExtremes + 3 * i] = 0x70;
        m[kExtremes + 3 * i + 1] = 0;
        m[kExtremes + 3 * i + 2] = 0;
      }
      m[kLogCounter] = m[kLogCounter + 1] = m[kLogCounter + 2] = 0;
    }
    return std::vector<uint8_t>{0};
  }
  // The second reply byte is 0 when the two program areas' combined sum equals the big-endian word
  // at the start of the info block, and 1 otherwise.
  if (TestIs(p, kPgmTest)) {
    const uint32_t sum = SumLocked(kPgmFirst, kPgmLast) + SumLocked(kPgm2First, kPgm2Last);
    return std::vector<uint8_t>{0, uint8_t(sum == Be32Locked(kInfoMem) ? 0 : 1)};
  }
  if (TestIs(p, kBLTest)) {
    const uint32_t sum = SumLocked(kBLFirst, kBLSum - 1);
    return std::vector<uint8_t>{0, uint8_t(sum == Be32Locked(kBLSum) ? 0 : 1)};
  }
  // An unrecognised Z returns nothing here, so Answer hands it to MemoryLogger's Z handling.
  return std::nullopt;
}

std::optional<std::vector<uint8_t>> NGLogger::Answer(const SimRequest& request, SimEngine& engine) {
  switch (request.Command()) {
    case 'Y': {
      const std::vector<uint8_t>& p = request.params;
      // The code was read once, when the identity was set. With none stored, or without exactly
      // four bytes, Y is silent.
      if (!m_haveCode || p.size() != 4) return std::nullopt;
      const uint32_t sent = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
      if (sent != m_code) return std::nullopt;
      return MemoryLogger::Answer(request, engine);
    }
    case 'Z': {
      std::optional<std::vector<uint8_t>> reply = SelfTest(request);
      // SelfTest's lock ends when it returns, so the fallback to MemoryLogger::Answer runs without
      // m_mutex held.
      return reply ? reply : MemoryLogger::Answer(request, engine);
    }
    case 'R': {
      uint8_t slot = 0;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        slot = m_slot;
      }
      // The status is set to stopped with the slot kept, before the base answers R.
      SetLogState(kStopped, slot);
      return MemoryLogger::Answer(request, engine);
    }
    default:
      return MemoryLogger::Answer(request, engine);
  }
}

// Slot 0 holds the settings. Slot 1 holds 300 fixed-rate records at 0x3300, and slot 2 holds all
// 900 records compressed, starting 700 bytes before kDataEnd. Slot 3 holds four event records
// placed right after the fixed data. The status then reports state 1 in slot 3, with boot loader
// 2.5.
void NGLogger::LoadLevelDemo() {
  std::vector<uint8_t> mem(kImageSize, 0xFF);
  const uint32_t t = 1765800000;
  NGBlock settings;
  settings.Serial(m_id.serial).Model("Z10").Mode(0).Rate(100).TempChannel("Temperature", "\xB0" "C");
  settings.LevelChannel("Level", "m");
  ngimage::PutBlock(mem, 0, settings);

  std::vector<std::pair<float, float>> values;
  // The temperature cycles from 12.00 to 12.49 every 50 records, while the level climbs 0.003 per
  // record from 2.0.
  for (int i = 0; i < 900; ++i) values.push_back({12.0f + 0.01f * float(i % 50), 2.0f + 0.003f * float(i)});
  const std::vector<uint8_t> fixed = ngimage::LevelRecords(values);
  // Only the first 300 records, 1800 bytes, are stored uncompressed.
  const uint32_t fixedEnd = ngimage::PutData(mem, 0x3300, std::vector<uint8_t>(fixed.begin(), fixed.begin() + 6 * 300));
  ngimage::PutBlock(mem, 1, NGBlock(settings).Mode(0).Rate(6000).Count(300).Addresses(0x3300, fixedEnd).StartTime(t));

  std::vector<uint32_t> blocks;
  const std::vector<uint8_t> packed = LogCompressor::CompressRecords(fixed, 2, 3, &blocks);
  const uint32_t start = 0x3DC80 - 700;
  const uint32_t end = ngimage::PutData(mem, start, packed);
  ngimage::PutBlock(mem, 2, NGBlock(settings).Mode(4).Count(900).Addresses(start, end).StartTime(t + 86400)
                                .Schedule({{100, 120}, {0xFFFFFFFF, 600}, {500, 100000}}));
  ngimage::PutCompTable(mem, blocks);

  const std::vector<uint8_t> events = ngimage::EventRecords({{0, 1.0f}, {30, 1.2f}, {5, 1.1f}, {600, 2.5f}});
  // 0x3300 + 1800, directly after the fixed-rate records.
  const uint32_t evStart = 0x3300 + 6 * 300;
  ngimage::PutBlock(mem, 3, NGBlock(settings).Mode(1).Rate(100).Count(4)
                                .Addresses(evStart, ngimage::PutData(mem, evStart, events)).StartTime(t + 2 * 86400));
  LoadMemory(mem);
  SetLogState(1, 3);
  SetBootLoader(2, 5);
}

// Slot 1 holds 500 compressed tip times starting 400 bytes before kDataEnd. Slot 2 holds four
// plain big-endian times at 0x3300 + 4000. The status reports state 1 in slot 2, with boot loader
// 1.5.
void NGLogger::LoadRainDemo() {
  std::vector<uint8_t> mem(kImageSize, 0xFF);
  const uint32_t t = 1765800000;
  NGBlock settings;
  settings.Serial(m_id.serial).Model("R2").Mode(5).Rate(100).RainChannel("Rain Fall", "mm", 0.2f, 4);
  ngimage::PutBlock(mem, 0, settings);
  std::vector<uint32_t> tips;
  for (uint32_t i = 0; i < 500; ++i) tips.push_back(t + i * 97 + (i % 5) * 3600);
  const std::vector<uint8_t> packed = LogCompressor::CompressTimes(tips);
  const uint32_t start = 0x3DC80 - 400;
  ngimage::PutBlock(mem, 1, NGBlock(settings).Count(500).Addresses(start, ngimage::PutData(mem, start, packed)));
  const std::vector<uint8_t> plain = ngimage::Be32List({t, t + 60, t + 61, t + 3600});
  const uint32_t plainStart = 0x3300 + 4000;
  ngimage::PutBlock(mem, 2, NGBlock(settings).Mode(0).Count(4)
                                .Addresses(plainStart, ngimage::PutData(mem, plainStart, plain)));
  LoadMemory(mem);
  SetLogState(1, 2);
  SetBootLoader(1, 5);
}
