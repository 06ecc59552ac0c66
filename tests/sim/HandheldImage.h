#pragma once
// Builds the data memory of the handheld unit byte by byte from its layouts
// (never through the driver's encoders), for the simulated unit and the
// tests: the settings header, the template area and the stored-log table,
// and stored logs from 0x01002000 on.
//
//   HandheldUnit unit;
//   HandheldImage::PutLogs(unit, {HandheldImage::Headed(2, 0, 1, 4, store)});
#include <cstdint>
#include <vector>

class HandheldUnit;

namespace HandheldImage {

constexpr uint32_t kHeader = 0x01000000;
constexpr uint32_t kHeaderLen = 154;
constexpr uint32_t kTemplateCount = 0x0100009A;
constexpr uint32_t kFirstSlot = 0x0100009B;
constexpr uint32_t kSlotLen = 435;
constexpr uint32_t kTable = 0x01001199;
constexpr uint32_t kFirstLog = 0x01002000;

// The 154-byte header: the counters little-endian, a pattern in the bytes
// the driver carries unread (6-15, 22-149) and in the 24-bit value
// (150-152), 0x10.. in the six bytes at 16 and 0x5A at 153.
std::vector<uint8_t> Header(uint16_t count, uint32_t bytesUsed);
// The table's 3-byte little-endian values.
std::vector<uint8_t> Table(const std::vector<uint32_t>& values);
// A stored log with its 32-byte "FDES" descriptor in front.
std::vector<uint8_t> Headed(uint8_t hardware, uint8_t type, uint8_t fwMajor, uint8_t fwMinor,
                            const std::vector<uint8_t>& store);

// A unit with no stored logs and ten empty template slots.
void PutEmpty(HandheldUnit& unit);
// The logs one after another from kFirstLog, the table of their offsets and
// a header that counts them.
void PutLogs(HandheldUnit& unit, const std::vector<std::vector<uint8_t>>& logs);
// One template slot (435 bytes) and the template count.
void PutTemplate(HandheldUnit& unit, unsigned slot, const std::vector<uint8_t>& bytes);
void PutTemplateCount(HandheldUnit& unit, uint8_t count);

}  // namespace HandheldImage
