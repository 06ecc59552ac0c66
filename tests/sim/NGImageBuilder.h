#pragma once
// Builds second-generation logger memory for tests: 480-byte settings and
// data-header blocks in 816-byte slots, log data in the circular area, the
// compression block table and the status reply. Offsets are this builder's
// own, so a fault in the production layout cannot hide in both.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class NGBlock {
 public:
  static constexpr uint32_t kSize = 480;

  NGBlock();
  NGBlock& Serial(uint32_t serial);
  NGBlock& Model(const std::string& text8);
  NGBlock& Mode(uint8_t mode);
  NGBlock& Rate(uint32_t rate10ms);
  NGBlock& Addresses(uint32_t start, uint32_t end);
  NGBlock& Count(uint32_t n);
  NGBlock& StartTime(uint32_t t);
  NGBlock& FlagByte(uint8_t b);
  NGBlock& EventChByte(uint8_t b);
  // Entries {rate, duration}; the count byte is the number of entries unless
  // countByte is given.
  NGBlock& Schedule(const std::vector<std::pair<uint32_t, uint32_t>>& entries, int countByte = -1);
  NGBlock& TempChannel(const std::string& name, const std::string& unit6);
  NGBlock& LevelChannel(const std::string& name, const std::string& unit6);
  // The rain channel occupies the temperature channel's place.
  NGBlock& RainChannel(const std::string& name, const std::string& unit6, float calMm, uint8_t dp);
  NGBlock& Offset(float metres);
  NGBlock& Altitude(float v);
  NGBlock& Density(float v);
  NGBlock& Text(uint32_t offset, const std::string& text, uint32_t width);
  NGBlock& Byte(uint32_t offset, uint8_t b);

  const std::vector<uint8_t>& Bytes() const { return m_bytes; }
  std::vector<uint8_t>& Bytes() { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
};

namespace ngimage {

constexpr uint32_t kMemorySize = 0x40000;
constexpr uint32_t kSlotStride = 816;
constexpr uint32_t kDataFirst = 0x3300;
constexpr uint32_t kDataEnd = 0x3DC80;
constexpr uint32_t kCompTable = 0x3DC80;

void PutBlock(std::vector<uint8_t>& memory, int slot, const NGBlock& block);
// Lays data into the circular area from start; the address of its last byte.
uint32_t PutData(std::vector<uint8_t>& memory, uint32_t start, const std::vector<uint8_t>& data);
void PutCompTable(std::vector<uint8_t>& memory, const std::vector<uint32_t>& lengths,
                  int countWord = -1);
// The 25-byte status reply naming a logging state and the slot character.
std::vector<uint8_t> Status(uint8_t state, char slotChar);
// 6-byte level records (temperature, then level) from value pairs.
std::vector<uint8_t> LevelRecords(const std::vector<std::pair<float, float>>& tempLevel);
// 10-byte event records {interval count, temperature, level}.
std::vector<uint8_t> EventRecords(const std::vector<std::pair<uint32_t, float>>& countLevel);
std::vector<uint8_t> Be32List(const std::vector<uint32_t>& values);
void PutF24(uint8_t* p, float v);

}  // namespace ngimage
