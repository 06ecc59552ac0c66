/*
 * Encodes first-generation level logger blocks, backup headers and records big-endian, into an
 * image that starts as all 0xFF. PutLog writes a log's records into the circular data area. It
 * then writes its data header at slot × kBlockSize and its backup header from kBackupBase.
 * HandheldStore reads those headers back, so it must follow PutSettings and PutLog.
 */
#include "sim/FirstGenImage.h"

#include <cmath>
#include <cstring>

namespace {

// Settings block offsets of the first-generation level logger.
enum BlockOffset : uint32_t {
  kLocation = 4,
  kSerial = 36,
  kBattery = 39,
  kHardwareId = 41,
  kModel = 42,
  kProject = 50,
  kTempName = 82,
  kTempUnit = 114,
  kTempDp = 120,
  kLevelName = 122,
  kOffset = 154,
  kLevelUnit = 157,
  kLevelDp = 163,
  kAltitude = 164,
  kDensity = 167,
  kRate = 170,
  kMode = 174,
  kMode2 = 175,
  kStart = 176,
  kStop = 180,
  kFlag = 184,
  kEventCh = 185,
  kThreshold = 186,
  kCount = 189,
  kSchedule = 190,
};

// Longer text is cut at width; shorter text is padded with pad.
void PutText(std::vector<uint8_t>& b, uint32_t at, uint32_t width, const std::string& s, uint8_t pad) {
  for (uint32_t i = 0; i < width; ++i) b[at + i] = i < s.size() ? static_cast<uint8_t>(s[i]) : pad;
}

// Writes the low width bytes of v, most significant first; 0x123456 at width 3 gives 12 34 56.
void PutBE(std::vector<uint8_t>& b, uint32_t at, uint32_t width, uint32_t v) {
  for (uint32_t i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * (width - 1 - i)));
}

void PutF24(std::vector<uint8_t>& b, uint32_t at, float v) {
  const auto f = FirstGenImage::F24(v);
  std::memcpy(&b[at], f.data(), 3);
}

}  // namespace

std::vector<FgSample> FgLog::Ramp(uint32_t n, uint32_t intervals) {
  std::vector<FgSample> out(n);
  for (uint32_t i = 0; i < n; ++i) {
    // For i = 250, level is 1.25 and temperature 15.0; level repeats every 100000 records.
    out[i].level = 1.0f + static_cast<float>(i % 100000) / 1000.0f;
    out[i].temp = 10.0f + static_cast<float>(i % 200) / 10.0f;
    out[i].intervals = intervals;
  }
  return out;
}

FirstGenImage::FirstGenImage() : m_mem(kMemorySize, 0xFF) {}

std::array<uint8_t, 3> FirstGenImage::F24(float v) {
  // Zero has its own pattern; the loop would give exponent 6, mantissa 0.
  if (v == 0.0f) return {0x70, 0x00, 0x00};
  const bool neg = v < 0;
  double a = std::fabs(static_cast<double>(v));
  int e = 0;
  while (e < 6 && std::llround(a * std::pow(10.0, e + 1)) <= 999999) ++e;
  const uint32_t m = static_cast<uint32_t>(std::llround(a * std::pow(10.0, e)));
  return {static_cast<uint8_t>((neg ? 0x80 : 0) | (e << 4) | (m >> 16)), static_cast<uint8_t>(m >> 8),
          static_cast<uint8_t>(m)};
}

std::vector<uint8_t> FirstGenImage::EncodeBlock(const FgBlock& s) {
  std::vector<uint8_t> b(kBlockSize, 0);
  PutText(b, kLocation, 32, s.location, 0);
  PutBE(b, kSerial, 3, s.serial);
  b[kBattery] = s.battery;
  b[kHardwareId] = s.hardwareId;
  PutText(b, kModel, 8, s.model, 0);
  PutText(b, kProject, 32, s.project, 0);
  PutText(b, kTempName, 32, s.tempName, 0);
  PutText(b, kTempUnit, 6, s.tempUnit, ' ');
  b[kTempDp] = s.tempDp;
  PutText(b, kLevelName, 32, s.levelName, 0);
  PutF24(b, kOffset, s.offset);
  PutText(b, kLevelUnit, 6, s.levelUnit, ' ');
  b[kLevelDp] = s.levelDp;
  PutF24(b, kAltitude, s.altitude);
  PutF24(b, kDensity, s.density);
  PutBE(b, kRate, 4, s.rate);
  b[kMode] = s.mode;
  b[kMode2] = s.modeByte2;
  PutBE(b, kStart, 4, s.startTime);
  PutBE(b, kStop, 4, s.stopTime);
  b[kFlag] = s.flag;
  b[kEventCh] = s.eventChannelByte;
  PutF24(b, kThreshold, s.threshold);
  // An explicit countByte lets a test store a count that disagrees with the schedule.
  b[kCount] = static_cast<uint8_t>(s.countByte >= 0 ? s.countByte : static_cast<int>(s.schedule.size()));
  // 190 + 30 × 8 = 430, so the cap keeps entries inside the block.
  for (size_t i = 0; i < s.schedule.size() && i < 30; ++i) {
    PutBE(b, kSchedule + 8 * static_cast<uint32_t>(i), 4, s.schedule[i].first);
    PutBE(b, kSchedule + 8 * static_cast<uint32_t>(i) + 4, 4, s.schedule[i].second);
  }
  return b;
}

std::vector<uint8_t> FirstGenImage::EncodeBackup(uint32_t startTime, uint32_t stopTime, uint32_t startAddr,
                                                 uint32_t endAddr, uint32_t numLogs) {
  std::vector<uint8_t> b(kBackupSize, 0);
  PutBE(b, 10, 4, startTime);
  PutBE(b, 14, 4, stopTime);
  PutBE(b, 18, 3, startAddr);
  PutBE(b, 21, 3, endAddr);
  PutBE(b, 24, 4, numLogs);
  return b;
}

std::vector<uint8_t> FirstGenImage::EncodeRecord(const FgSample& s, bool event) {
  // Event records (mode 1) put a four-byte interval count before temperature and level.
  std::vector<uint8_t> r(event ? 10 : 6);
  uint32_t at = 0;
  if (event) {
    PutBE(r, 0, 4, s.intervals);
    at = 4;
  }
  PutF24(r, at, s.temp);
  PutF24(r, at + 3, s.level);
  return r;
}

void FirstGenImage::Put(uint32_t addr, const std::vector<uint8_t>& bytes) {
  // Bytes past the image's end are dropped.
  for (size_t i = 0; i < bytes.size() && addr + i < m_mem.size(); ++i) m_mem[addr + i] = bytes[i];
}

std::vector<uint8_t> FirstGenImage::Get(uint32_t addr, uint32_t n) const {
  return std::vector<uint8_t>(m_mem.begin() + addr, m_mem.begin() + addr + n);
}

void FirstGenImage::PutSettings(const FgBlock& b) { Put(kSettingsAddr, EncodeBlock(b)); }

void FirstGenImage::PutLog(const FgLog& log) {
  const bool event = log.header.mode == 1;
  uint32_t addr = log.start;
  uint32_t last = addr;
  for (const FgSample& s : log.samples) {
    for (uint8_t byte : EncodeRecord(s, event)) {
      // Wrapping is per byte, so a record can split. Six bytes from 0x3FBFC go to
      // 0x3FBFC..0x3FBFF, then 0x1AE0 and 0x1AE1, where last ends.
      if (addr >= kDataEnd) addr = kDataFirst;
      m_mem[addr] = byte;
      last = addr;
      ++addr;
    }
  }
  const uint32_t n = log.numLogs >= 0 ? static_cast<uint32_t>(log.numLogs) : static_cast<uint32_t>(log.samples.size());
  // The end address is the last byte written, not one past it; with no samples it equals start.
  const uint32_t end = log.endAddress >= 0 ? static_cast<uint32_t>(log.endAddress) : last;
  Put(log.slot * kBlockSize, EncodeBlock(log.header));
  Put(kBackupBase + kBackupSize * log.slot, EncodeBackup(log.startTime, log.stopTime, log.start, end, n));
}

std::vector<uint8_t> FirstGenImage::HandheldStore(const FgLog& log) const {
  std::vector<uint8_t> out = Get(kSettingsAddr, kBlockSize);
  const std::vector<uint8_t> backup = Get(kBackupBase + kBackupSize * log.slot, kBackupSize);
  const std::vector<uint8_t> header = Get(log.slot * kBlockSize, kBlockSize);
  out.insert(out.end(), backup.begin(), backup.end());
  out.insert(out.end(), header.begin(), header.end());
  // Data is re-encoded from the samples rather than read from the image, so it comes out
  // unwrapped.
  for (const FgSample& s : log.samples) {
    const std::vector<uint8_t> r = EncodeRecord(s, log.header.mode == 1);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}
