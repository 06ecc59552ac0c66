/*
 * Writes second-generation logger images byte by byte. NGBlock holds a zeroed 480-byte block, and
 * its chained setters write big-endian integers, NUL-padded texts and 24-bit floats at fixed
 * offsets. The ngimage functions copy blocks into 816-byte slots and lay data into the circular
 * area, wrapping at kDataEnd. They also write the compression table and encode lists of level,
 * event and time records. A test usually builds one settings block, copies it with changed fields
 * for each slot, and places everything into a memory vector the caller sizes.
 */
#include "sim/NGImageBuilder.h"

#include <algorithm>
#include <cstring>

#include "logger/Float24.h"

namespace {
// The block's fields, as the loggers lay them out.
constexpr uint32_t kSerialAt = 36, kModelAt = 42, kRateAt = 88, kModeAt = 92, kStartAt = 95,
                   kEndAt = 98, kCountAt = 101, kTimeAt = 105, kFlagAt = 113, kEventAt = 114,
                   kSchedCountAt = 118, kSchedAt = 119, kTempNameAt = 368, kTempUnitAt = 400,
                   kRainDpAt = 406, kRainCalAt = 407, kLevelNameAt = 424, kLevelUnitAt = 456,
                   kOffsetAt = 463, kAltitudeAt = 466, kDensityAt = 469;

// Writes the low n bytes of v, most significant first; Be(p, 0x123456, 3) stores 12 34 56, and any
// higher bits of v are dropped.
void Be(uint8_t* p, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i) {
    p[i] = uint8_t(v);
    v >>= 8;
  }
}
}  // namespace

NGBlock::NGBlock() : m_bytes(kSize, 0) {
  Density(1.0f);
  Offset(0.0f);
}

NGBlock& NGBlock::Serial(uint32_t serial) {
  Be(&m_bytes[kSerialAt], serial, 3);
  return *this;
}
NGBlock& NGBlock::Model(const std::string& text8) { return Text(kModelAt, text8, 8); }
NGBlock& NGBlock::Mode(uint8_t mode) { return Byte(kModeAt, mode); }
NGBlock& NGBlock::Rate(uint32_t rate10ms) {
  Be(&m_bytes[kRateAt], rate10ms, 4);
  return *this;
}
NGBlock& NGBlock::Addresses(uint32_t start, uint32_t end) {
  Be(&m_bytes[kStartAt], start, 3);
  Be(&m_bytes[kEndAt], end, 3);
  return *this;
}
NGBlock& NGBlock::Count(uint32_t n) {
  Be(&m_bytes[kCountAt], n, 4);
  return *this;
}
NGBlock& NGBlock::StartTime(uint32_t t) {
  Be(&m_bytes[kTimeAt], t, 4);
  return *this;
}
NGBlock& NGBlock::FlagByte(uint8_t b) { return Byte(kFlagAt, b); }
NGBlock& NGBlock::EventChByte(uint8_t b) { return Byte(kEventAt, b); }
NGBlock& NGBlock::Schedule(const std::vector<std::pair<uint32_t, uint32_t>>& entries, int countByte) {
  // A non-negative countByte lets the count disagree with the entries actually written, such as 5
  // with two entries. At most 30 entries of 8 bytes each are written, rate then duration, and 30
  // of them end at offset 358, below the temperature name at 368.
  m_bytes[kSchedCountAt] = uint8_t(countByte >= 0 ? countByte : int(entries.size()));
  for (size_t i = 0; i < entries.size() && i < 30; ++i) {
    Be(&m_bytes[kSchedAt + 8 * i], entries[i].first, 4);
    Be(&m_bytes[kSchedAt + 8 * i + 4], entries[i].second, 4);
  }
  return *this;
}
NGBlock& NGBlock::TempChannel(const std::string& name, const std::string& unit6) {
  Text(kTempNameAt, name, 32);
  return Text(kTempUnitAt, unit6, 6);
}
NGBlock& NGBlock::LevelChannel(const std::string& name, const std::string& unit6) {
  Text(kLevelNameAt, name, 32);
  return Text(kLevelUnitAt, unit6, 6);
}
// The name and unit go into the temperature channel's fields, then the calibration goes at 407 and
// the decimal places at 406.
NGBlock& NGBlock::RainChannel(const std::string& name, const std::string& unit6, float calMm, uint8_t dp) {
  TempChannel(name, unit6);
  ngimage::PutF24(&m_bytes[kRainCalAt], calMm);
  return Byte(kRainDpAt, dp);
}
NGBlock& NGBlock::Offset(float metres) {
  ngimage::PutF24(&m_bytes[kOffsetAt], metres);
  return *this;
}
NGBlock& NGBlock::Altitude(float v) {
  ngimage::PutF24(&m_bytes[kAltitudeAt], v);
  return *this;
}
NGBlock& NGBlock::Density(float v) {
  ngimage::PutF24(&m_bytes[kDensityAt], v);
  return *this;
}
// The whole width is cleared before the copy, so shorter text leaves NUL padding, and text of
// exactly width bytes has no terminator.
NGBlock& NGBlock::Text(uint32_t offset, const std::string& text, uint32_t width) {
  std::fill(m_bytes.begin() + offset, m_bytes.begin() + offset + width, 0);
  std::copy_n(text.begin(), std::min<size_t>(text.size(), width), m_bytes.begin() + offset);
  return *this;
}
NGBlock& NGBlock::Byte(uint32_t offset, uint8_t b) {
  m_bytes[offset] = b;
  return *this;
}

namespace ngimage {

// Slot n starts at 816 * n, and the block fills the first 480 bytes of it; memory must reach that
// far.
void PutBlock(std::vector<uint8_t>& memory, int slot, const NGBlock& block) {
  std::copy(block.Bytes().begin(), block.Bytes().end(), memory.begin() + kSlotStride * slot);
}

// Returns the address of the last byte written, or start itself when data is empty.
uint32_t PutData(std::vector<uint8_t>& memory, uint32_t start, const std::vector<uint8_t>& data) {
  uint32_t a = start;
  uint32_t last = start;
  for (uint8_t b : data) {
    memory[a] = b;
    last = a;
    // After kDataEnd - 1 the next byte goes to kDataFirst; four bytes from kDataEnd - 2 land at
    // 0x3DC7E, 0x3DC7F, 0x3300 and 0x3301, and 0x3301 is returned.
    a = a + 1 == kDataEnd ? kDataFirst : a + 1;
  }
  return last;
}

// A two-byte big-endian count, then each length as two big-endian bytes, so any length above
// 0xFFFF loses its high bits. A non-negative countWord replaces the list's size.
void PutCompTable(std::vector<uint8_t>& memory, const std::vector<uint32_t>& lengths, int countWord) {
  const uint32_t count = countWord >= 0 ? uint32_t(countWord) : uint32_t(lengths.size());
  Be(&memory[kCompTable], count, 2);
  for (size_t i = 0; i < lengths.size(); ++i) Be(&memory[kCompTable + 2 + 2 * i], lengths[i], 2);
}

// All other bytes are zero: the slot character goes at byte 3 and the state at byte 16.
std::vector<uint8_t> Status(uint8_t state, char slotChar) {
  std::vector<uint8_t> s(25, 0);
  s[3] = uint8_t(slotChar);
  s[16] = state;
  return s;
}

void PutF24(uint8_t* p, float v) { Float24_RealTo24(v, p); }

// Each record is 6 bytes, the temperature's 24-bit float followed by the level's.
std::vector<uint8_t> LevelRecords(const std::vector<std::pair<float, float>>& tempLevel) {
  std::vector<uint8_t> out(6 * tempLevel.size());
  for (size_t i = 0; i < tempLevel.size(); ++i) {
    PutF24(&out[6 * i], tempLevel[i].first);
    PutF24(&out[6 * i + 3], tempLevel[i].second);
  }
  return out;
}

std::vector<uint8_t> EventRecords(const std::vector<std::pair<uint32_t, float>>& countLevel) {
  std::vector<uint8_t> out(10 * countLevel.size());
  for (size_t i = 0; i < countLevel.size(); ++i) {
    Be(&out[10 * i], countLevel[i].first, 4);
    // Each event record is a 4-byte count, then a fixed 20.0 temperature, then the level.
    PutF24(&out[10 * i + 4], 20.0f);
    PutF24(&out[10 * i + 7], countLevel[i].second);
  }
  return out;
}

// Each value becomes four big-endian bytes, back to back.
std::vector<uint8_t> Be32List(const std::vector<uint32_t>& values) {
  std::vector<uint8_t> out(4 * values.size());
  for (size_t i = 0; i < values.size(); ++i) Be(&out[4 * i], values[i], 4);
  return out;
}

}  // namespace ngimage
