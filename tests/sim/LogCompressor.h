#pragma once
// A compressor of the second-generation loggers' log format, for building
// test logs: each value is coded as its difference to the channel's previous
// value (previous - new) in 7-bit groups, low groups first with bit 7 set,
// the last group signed with bit 7 clear; a fifth byte carries bits 28-31.
#include <cstddef>
#include <cstdint>
#include <vector>

class LogCompressor {
 public:
  // Appends the code of one difference.
  static void EncodeDiff(int32_t d, std::vector<uint8_t>* out);

  // Level form: records of `channels` values, each value the big-endian
  // number in `bytesPerValue` bytes of the record; every channel's previous
  // value returns to 0 after each 256 records.
  // blockLengths, when given, receives the bytes of each block of 256
  // records, as the loggers list them in their compression block table.
  static std::vector<uint8_t> CompressRecords(const std::vector<uint8_t>& records,
                                              unsigned channels = 2, unsigned bytesPerValue = 3,
                                              std::vector<uint32_t>* blockLengths = nullptr);

  // Rain form: one channel of 32-bit values, no restart.
  static std::vector<uint8_t> CompressTimes(const std::vector<uint32_t>& times);
};
