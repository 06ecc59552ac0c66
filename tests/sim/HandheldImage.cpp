/*
 * Writes the handheld unit's data memory directly through PokeData, one layout at a time. Header
 * and Table encode the settings header and the offset table, and Headed puts a descriptor in front
 * of a log store. PutLogs first clears the unit with PutEmpty, then lays the logs from kFirstLog
 * and writes a matching header and table. The template helpers write single slots and the count on
 * top of whatever is already there.
 */
#include "sim/HandheldImage.h"

#include "sim/HandheldUnit.h"

namespace HandheldImage {

// The count goes to bytes 0-1 and bytesUsed to bytes 2-5, both low byte first; every other byte
// gets a fixed nonzero pattern rather than zero.
std::vector<uint8_t> Header(uint16_t count, uint32_t bytesUsed) {
  std::vector<uint8_t> h(kHeaderLen, 0);
  h[0] = static_cast<uint8_t>(count);
  h[1] = static_cast<uint8_t>(count >> 8);
  for (int i = 0; i < 4; ++i) h[2 + i] = static_cast<uint8_t>(bytesUsed >> (8 * i));
  // Byte i gets 0xA0 + i, so byte 6 holds 0xA6.
  for (uint32_t i = 6; i < 16; ++i) h[i] = static_cast<uint8_t>(0xA0 + i);
  for (uint32_t i = 16; i < 22; ++i) h[i] = static_cast<uint8_t>(0x10 + i - 16);
  // i * 7 is cut to a byte, so byte 40 holds 280 & 0xFF = 0x18.
  for (uint32_t i = 22; i < 150; ++i) h[i] = static_cast<uint8_t>(i * 7);
  h[150] = 0x12;
  h[151] = 0x34;
  h[152] = 0x56;
  h[153] = 0x5A;
  return h;
}

// Each value becomes three bytes, low byte first, and bits above 23 are dropped: 0x01002000
// becomes 00 20 00.
std::vector<uint8_t> Table(const std::vector<uint32_t>& values) {
  std::vector<uint8_t> t;
  for (uint32_t v : values) {
    t.push_back(static_cast<uint8_t>(v));
    t.push_back(static_cast<uint8_t>(v >> 8));
    t.push_back(static_cast<uint8_t>(v >> 16));
  }
  return t;
}

std::vector<uint8_t> Headed(uint8_t hardware, uint8_t type, uint8_t fwMajor, uint8_t fwMinor,
                            const std::vector<uint8_t>& store) {
  // Sized once and filled in place: the optimised build's bounds warning
  // misreads an insert that grows the vector.
  constexpr size_t kHead = 32;
  std::vector<uint8_t> log(kHead + store.size(), 0);
  log[0] = 'F';
  log[1] = 'D';
  log[2] = 'E';
  log[3] = 'S';
  log[4] = hardware;
  log[5] = type;
  log[6] = fwMajor;
  log[7] = fwMinor;
  log[8] = 0x0A;
  log[9] = 0x0B;
  log[10] = 0x0C;
  // Descriptor bytes 11-31 stay zero and the store follows from byte 32.
  for (size_t i = 0; i < store.size(); ++i) log[kHead + i] = store[i];
  return log;
}

void PutEmpty(HandheldUnit& unit) {
  unit.PokeData(kHeader, Header(0, 0));
  // One write from kTemplateCount zeroes the count byte and all ten 435-byte slots after it.
  unit.PokeData(kTemplateCount, std::vector<uint8_t>(1 + 10 * kSlotLen, 0));
}

void PutLogs(HandheldUnit& unit, const std::vector<std::vector<uint8_t>>& logs) {
  PutEmpty(unit);
  std::vector<uint32_t> offsets;
  // Logs are packed back to back with no gap, and each offset is the log's start address masked to
  // 24 bits, so the first is 0x002000.
  uint32_t at = kFirstLog;
  for (const std::vector<uint8_t>& log : logs) {
    offsets.push_back(at & 0xFFFFFF);
    unit.PokeData(at, log);
    at += static_cast<uint32_t>(log.size());
  }
  // bytesUsed is the end address after the last log, masked to 24 bits, so with no logs it is
  // 0x002000; this header replaces the zero header PutEmpty wrote.
  unit.PokeData(kHeader, Header(static_cast<uint16_t>(logs.size()), at & 0xFFFFFF));
  unit.PokeData(kTable, Table(offsets));
}

void PutTemplate(HandheldUnit& unit, unsigned slot, const std::vector<uint8_t>& bytes) {
  // Slot n starts at kFirstSlot + 435 * n; slot is not checked here, and HandheldUnit's Put drops
  // any bytes outside data memory.
  unit.PokeData(kFirstSlot + kSlotLen * slot, bytes);
}

// Only the count byte changes; slot contents are left as they are.
void PutTemplateCount(HandheldUnit& unit, uint8_t count) { unit.PokeData(kTemplateCount, {count}); }

}  // namespace HandheldImage
