/*
 * Builds a byte image of a logger's memory for tests, filled with 0xFF, in either of two layouts
 * chosen by family. Settings go to one fixed block, each log slot has a header block at slot times
 * the block size and a 28-byte backup record beside the backup base, and samples go into a data
 * ring that wraps from kDataEnd back to the family's first data address. Store and its Cx and Rain
 * forms rebuild from the image the byte stream a reader should get back: settings, backup, header,
 * then freshly encoded records.
 */
#include "sim/CondRainImage.h"

#include <cmath>
#include <cstring>

namespace {

// PutData wraps each byte it would write at or past this address back to m_dataFirst.
constexpr uint32_t kDataEnd = 0x3FC00;
constexpr uint32_t kBackupSize = 28;

// Names are padded with zeros and units with spaces; a longer string is cut at width, so "ab" at
// width 4 with pad ' ' gives a, b, space, space.
void PutText(std::vector<uint8_t>& b, uint32_t at, uint32_t width, const std::string& s, uint8_t pad) {
  for (uint32_t i = 0; i < width; ++i) b[at + i] = i < s.size() ? static_cast<uint8_t>(s[i]) : pad;
}

// Big-endian in the width low bytes; bytes above width are dropped, so 0x123456 at width 2 gives
// 0x34 0x56.
void PutBE(std::vector<uint8_t>& b, uint32_t at, uint32_t width, uint32_t v) {
  for (uint32_t i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * (width - 1 - i)));
}

void PutF24(std::vector<uint8_t>& b, uint32_t at, float v) {
  const auto f = CondRainImage::F24(v);
  std::memcpy(&b[at], f.data(), 3);
}

// A non-negative countByte writes a count that may disagree with the entries; entries stop at 30,
// each two 4-byte values, so 30 fill bytes countAt+1 to countAt+240.
void PutSchedule(std::vector<uint8_t>& b, uint32_t countAt, const Schedule& s, int countByte) {
  b[countAt] = static_cast<uint8_t>(countByte >= 0 ? countByte : static_cast<int>(s.size()));
  for (size_t i = 0; i < s.size() && i < 30; ++i) {
    PutBE(b, countAt + 1 + 8 * static_cast<uint32_t>(i), 4, s[i].first);
    PutBE(b, countAt + 5 + 8 * static_cast<uint32_t>(i), 4, s[i].second);
  }
}

}  // namespace

std::vector<CxSample> CxLog::Ramp(uint32_t n) {
  std::vector<CxSample> out(n);
  for (uint32_t i = 0; i < n; ++i) {
    out[i].level = 2.0f + static_cast<float>(i % 1000) / 1000.0f;
    out[i].temp = 8.0f + static_cast<float>(i % 100) / 10.0f;
    out[i].cond = 0.5f + static_cast<float>(i % 500) / 100.0f;
  }
  return out;
}

// Tip times step by 37 from a fixed start, so i = 3 gives the start plus 111; otherwise rain and
// maxRate repeat every 50 and 30 samples.
std::vector<RainSample> RainLog::Ramp(uint32_t n, bool tipTimes) {
  std::vector<RainSample> out(n);
  for (uint32_t i = 0; i < n; ++i) {
    if (tipTimes) {
      out[i].tipTime = 1352663040u + 37u * i;
    } else {
      out[i].rain = static_cast<float>(i % 50) / 10.0f;
      out[i].maxRate = static_cast<float>(i % 30) / 2.0f;
    }
  }
  return out;
}

std::array<uint8_t, 3> CondRainImage::F24(float v) {
  // Sign, decimal exponent e in bits 22-20 and mantissa m: v = m / 10^e,
  // with six digits of mantissa at most.
  if (v == 0.0f) return {0x70, 0x00, 0x00};
  const bool neg = v < 0;
  const double a = std::fabs(static_cast<double>(v));
  int e = 0;
  while (e < 6 && std::llround(a * std::pow(10.0, e + 1)) <= 999999) ++e;
  const uint32_t m = static_cast<uint32_t>(std::llround(a * std::pow(10.0, e)));
  // 999999 fits in 20 bits, so m >> 16 fills only the low nibble; 1.5 encodes as 0x52 0x49 0xF0.
  return {static_cast<uint8_t>((neg ? 0x80 : 0) | (e << 4) | (m >> 16)), static_cast<uint8_t>(m >> 8),
          static_cast<uint8_t>(m)};
}

// The family sets all three layout values together; every byte not written later reads as 0xFF.
CondRainImage::CondRainImage(Family family)
    : m_mem(kMemorySize, 0xFF),
      m_blockSize(family == kConductivity ? 472 : 430),
      m_backupBase(family == kConductivity ? 0x401D8 : 0x401AE),
      m_dataFirst(family == kConductivity ? 0x1D80 : 0x1AE0) {}

// Any byte not set here stays zero, including gaps such as 40, 120 and 208; 30 schedule entries
// reach the block's last byte, 471.
std::vector<uint8_t> CondRainImage::EncodeCx(const CxBlock& s) {
  std::vector<uint8_t> b(472, 0);
  PutText(b, 4, 32, s.location, 0);
  PutBE(b, 36, 3, s.serial);
  b[39] = s.battery;
  b[41] = s.hardwareId;
  PutText(b, 42, 8, s.model, 0);
  PutText(b, 50, 32, s.project, 0);
  PutText(b, 82, 32, s.tempName, 0);
  PutText(b, 114, 6, s.tempUnit, ' ');
  PutText(b, 122, 32, s.levelName, 0);
  PutF24(b, 154, s.offset);
  PutText(b, 157, 6, s.levelUnit, ' ');
  PutF24(b, 164, s.altitude);
  PutF24(b, 167, s.density);
  PutText(b, 170, 32, s.condName, 0);
  PutText(b, 202, 6, s.condUnit, ' ');
  PutF24(b, 209, s.coefficient);
  PutBE(b, 212, 4, s.rate);
  b[216] = s.mode;
  b[217] = s.modeByte2;
  PutBE(b, 218, 4, s.startTime);
  PutBE(b, 222, 4, s.stopTime);
  b[226] = 0xA5;
  b[227] = s.eventChannelByte;
  std::memcpy(&b[228], s.threshold.data(), 3);
  PutSchedule(b, 231, s.schedule, s.countByte);
  return b;
}

// The block shares the conductivity layout up to byte 163, but bytes 154 to 156 stay zero.
std::vector<uint8_t> CondRainImage::EncodeRain(const RainBlock& s) {
  std::vector<uint8_t> b(430, 0);
  PutText(b, 4, 32, s.location, 0);
  PutBE(b, 36, 3, s.serial);
  b[39] = s.battery;
  b[41] = s.hardwareId;
  PutText(b, 42, 8, s.model, 0);
  PutText(b, 50, 32, s.project, 0);
  PutText(b, 82, 32, s.rainName, 0);
  PutText(b, 114, 6, s.rainUnit, ' ');
  PutText(b, 122, 32, s.rateName, 0);
  PutText(b, 157, 6, s.rateUnit, ' ');
  PutF24(b, 164, s.calConstant);
  PutBE(b, 170, 4, s.rate);
  b[174] = s.mode;
  b[175] = s.modeByte2;
  PutBE(b, 176, 4, s.startTime);
  PutBE(b, 180, 4, s.stopTime);
  b[184] = s.byte184;
  b[185] = s.eventChannelByte;
  std::memcpy(&b[186], s.threshold.data(), 3);
  PutSchedule(b, 189, s.schedule, s.countByte);
  // A 30th schedule entry ends at byte 429, so byte429 is written only when the schedule leaves
  // that byte free.
  if (s.schedule.size() < 30) b[429] = s.byte429;
  return b;
}

// Nine bytes per sample, in the order temperature, level, conductivity.
std::vector<uint8_t> CondRainImage::CxRecord(const CxSample& s) {
  std::vector<uint8_t> r(9);
  PutF24(r, 0, s.temp);
  PutF24(r, 3, s.level);
  PutF24(r, 6, s.cond);
  return r;
}

// A tip-time log stores 4-byte times; otherwise each sample is 6 bytes of rain and then max rate.
std::vector<uint8_t> CondRainImage::RainRecord(const RainSample& s, bool tipTimes) {
  if (tipTimes) {
    std::vector<uint8_t> r(4);
    PutBE(r, 0, 4, s.tipTime);
    return r;
  }
  std::vector<uint8_t> r(6);
  PutF24(r, 0, s.rain);
  PutF24(r, 3, s.maxRate);
  return r;
}

// k1 is stored as its raw float bits in big-endian order, not in the three-byte format.
std::vector<uint8_t> CondRainImage::CalBlock(uint32_t date, float k1) {
  std::vector<uint8_t> b(36, 0);
  PutBE(b, 0, 4, date);
  uint32_t bits = 0;
  std::memcpy(&bits, &k1, 4);
  PutBE(b, 4, 4, bits);
  PutBE(b, 16, 2, 0x0102);
  PutBE(b, 24, 3, 0x0A0B0C);
  return b;
}

// Bytes past the end of memory are dropped without notice.
void CondRainImage::Put(uint32_t addr, const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size() && addr + i < m_mem.size(); ++i) m_mem[addr + i] = bytes[i];
}

std::vector<uint8_t> CondRainImage::Get(uint32_t addr, uint32_t n) const {
  return std::vector<uint8_t>(m_mem.begin() + addr, m_mem.begin() + addr + n);
}

// *last ends as the address of the last byte written, or start when there are no records; the wrap
// is checked before each byte, so a 9-byte record begun at kDataEnd-4 in the conductivity layout
// ends at 0x1D84.
void CondRainImage::PutData(uint32_t start, const std::vector<std::vector<uint8_t>>& records, uint32_t* last) {
  uint32_t addr = start;
  *last = start;
  for (const auto& r : records)
    for (uint8_t byte : r) {
      if (addr >= kDataEnd) addr = m_dataFirst;
      m_mem[addr] = byte;
      *last = addr++;
    }
}

// The backup record keeps bytes 0 to 9 zero; the start and end addresses take 3 bytes each, the
// times and the count 4.
void CondRainImage::PutHeader(unsigned slot, const std::vector<uint8_t>& block, uint32_t startTime,
                              uint32_t stopTime, uint32_t start, uint32_t end, uint32_t n) {
  Put(slot * m_blockSize, block);
  std::vector<uint8_t> backup(kBackupSize, 0);
  PutBE(backup, 10, 4, startTime);
  PutBE(backup, 14, 4, stopTime);
  PutBE(backup, 18, 3, start);
  PutBE(backup, 21, 3, end);
  PutBE(backup, 24, 4, n);
  Put(m_backupBase + kBackupSize * slot, backup);
}

// Both families write the same address, so the later call replaces the earlier settings.
void CondRainImage::PutCxSettings(const CxBlock& b) { Put(kSettingsAddr, EncodeCx(b)); }
void CondRainImage::PutRainSettings(const RainBlock& b) { Put(kSettingsAddr, EncodeRain(b)); }

// A negative numLogs or endAddress means the value is derived from the records; any other value is
// written as given, so a header can disagree with its data.
void CondRainImage::PutCxLog(const CxLog& log) {
  std::vector<std::vector<uint8_t>> records;
  for (const CxSample& s : log.samples) records.push_back(CxRecord(s));
  uint32_t last = 0;
  PutData(log.start, records, &last);
  const uint32_t n = log.numLogs >= 0 ? static_cast<uint32_t>(log.numLogs) : static_cast<uint32_t>(records.size());
  const uint32_t end = log.endAddress >= 0 ? static_cast<uint32_t>(log.endAddress) : last;
  PutHeader(log.slot, EncodeCx(log.header), log.startTime, log.stopTime, log.start, end, n);
}

void CondRainImage::PutRainLog(const RainLog& log) {
  std::vector<std::vector<uint8_t>> records;
  for (const RainSample& s : log.samples) records.push_back(RainRecord(s, log.tipTimes));
  uint32_t last = 0;
  PutData(log.start, records, &last);
  const uint32_t n = log.numLogs >= 0 ? static_cast<uint32_t>(log.numLogs) : static_cast<uint32_t>(records.size());
  const uint32_t end = log.endAddress >= 0 ? static_cast<uint32_t>(log.endAddress) : last;
  PutHeader(log.slot, EncodeRain(log.header), log.startTime, log.stopTime, log.start, end, n);
}

// The 36-byte CalBlock leads, and the rest of the 64-byte slot is 0xEE.
void CondRainImage::PutCalRecord(unsigned k, uint32_t date, float k1) {
  std::vector<uint8_t> slot(64, 0xEE);
  const std::vector<uint8_t> b = CalBlock(date, k1);
  std::copy(b.begin(), b.end(), slot.begin());
  Put(kCalRing + 64 * k, slot);
}

// Returns the slot to the 0xFF of unwritten memory.
void CondRainImage::EraseCalSlot(unsigned k) { Put(kCalRing + 64 * k, std::vector<uint8_t>(64, 0xFF)); }

// Records come from the caller and are not read from the ring, so wrapped data still comes out in
// order.
std::vector<uint8_t> CondRainImage::Store(unsigned slot, const std::vector<std::vector<uint8_t>>& records) const {
  std::vector<uint8_t> out = Get(kSettingsAddr, m_blockSize);
  const std::vector<uint8_t> backup = Get(m_backupBase + kBackupSize * slot, kBackupSize);
  const std::vector<uint8_t> header = Get(slot * m_blockSize, m_blockSize);
  out.insert(out.end(), backup.begin(), backup.end());
  out.insert(out.end(), header.begin(), header.end());
  for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// Encodes the samples again as PutCxLog does, so the result matches what that call wrote for the
// same log.
std::vector<uint8_t> CondRainImage::CxStore(const CxLog& log) const {
  std::vector<std::vector<uint8_t>> records;
  for (const CxSample& s : log.samples) records.push_back(CxRecord(s));
  return Store(log.slot, records);
}

std::vector<uint8_t> CondRainImage::RainStore(const RainLog& log) const {
  std::vector<std::vector<uint8_t>> records;
  for (const RainSample& s : log.samples) records.push_back(RainRecord(s, log.tipTimes));
  return Store(log.slot, records);
}
