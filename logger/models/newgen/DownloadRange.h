#pragma once
// The download range of a second-generation level log: which records a
// transfer covers, where their bytes lie in the data area and which record
// lands at the start of the scratch store.
#include <cstdint>

class CompressionBlockTable;

struct NGRange {
  uint32_t count = 0;         // records in the range
  uint32_t first = 0;         // log index of the range's first record
  uint32_t last = 0;          // and of its last
  uint32_t startAddress = 0;  // device address of the first byte to read
  uint32_t endAddress = 0;    // and of the last
  uint32_t storeFirst = 0;    // log index of the record at store offset 0
  uint32_t storeLast = 0;     // log index of the last record the transfer covers
};

// Sampling modes whose data area holds compressor output.
constexpr bool NGCompressedMode(uint8_t mode) { return mode == 3 || mode == 4; }
// Bytes of one record as the conversion reads it from the store.
constexpr uint32_t NGRecordLength(uint8_t mode) { return mode == 1 ? 10 : 6; }

// Records a level log's header can describe, or -1 when the header cannot
// be a log of this logger: addresses outside the data area, a mode outside
// 0 to 4 or more records than the time-stamp table holds. Uncompressed logs
// are cut to the records that lie between their addresses; compressed ones
// are cut once expanded.
constexpr uint32_t kNGLevelMaxRecords = 120000;
int64_t NGLevelLogRecords(uint8_t mode, uint32_t n, uint32_t s, uint32_t e);
// The same for the rain logger: mode 5 is compressed, every other mode holds
// 4-byte records.
int64_t NGRainLogRecords(uint8_t mode, uint32_t n, uint32_t s, uint32_t e);

// The whole log of n records from address s to address e.
NGRange NGWholeRange(uint32_t n, uint32_t s, uint32_t e);

// Narrows to records a to b; false (range unchanged) when b < a or b >= n.
// Compressed logs with a table read whole blocks of 256 records; without one
// the transfer covers the whole log and the conversion skips to a.
bool NGNarrowRange(uint8_t mode, uint32_t n, uint32_t s, uint32_t e,
                   const CompressionBlockTable& table, uint32_t a, uint32_t b, NGRange* range);

// Bytes a transfer of the range reads from the device.
uint32_t NGTransferBytes(uint8_t mode, const NGRange& range);
