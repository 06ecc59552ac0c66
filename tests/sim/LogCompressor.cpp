/*
 * Encodes test logs in the second-generation compressed form. EncodeDiff writes one difference as
 * 7-bit groups. CompressRecords feeds it per-channel previous-minus-new differences and resets
 * every channel's previous value after each 256 records. CompressTimes uses one running sequence
 * with no reset.
 */
#include "sim/LogCompressor.h"

namespace {
constexpr unsigned kRestartRecords = 256;
}

// Uses the fewest groups whose top part, after the shift, fits a signed 7-bit value: d = 5 gives
// 05, d = -1 gives 7F, and d = 100 gives E4 00.
void LogCompressor::EncodeDiff(int32_t d, std::vector<uint8_t>* out) {
  const uint32_t bits = static_cast<uint32_t>(d);
  for (unsigned groups = 1; groups <= 4; ++groups) {
    const unsigned shift = 7 * (groups - 1);
    const int32_t top = d >> shift;  // arithmetic shift: the signed last group
    if (top >= -64 && top <= 63) {
      for (unsigned g = 0; g + 1 < groups; ++g) out->push_back(0x80 | ((bits >> (7 * g)) & 0x7F));
      out->push_back(static_cast<uint8_t>(top & 0x7F));
      return;
    }
  }
  // A d outside the 28-bit signed range takes five bytes, the last holding bits 28-31.
  for (unsigned g = 0; g < 4; ++g) out->push_back(0x80 | ((bits >> (7 * g)) & 0x7F));
  out->push_back(static_cast<uint8_t>((bits >> 28) & 0x0F));
}

std::vector<uint8_t> LogCompressor::CompressRecords(const std::vector<uint8_t>& records,
                                                    unsigned channels, unsigned bytesPerValue,
                                                    std::vector<uint32_t>* blockLengths) {
  size_t blockStart = 0;
  std::vector<uint8_t> out;
  std::vector<int32_t> last(channels, 0);
  const size_t recordBytes = size_t(channels) * bytesPerValue;
  unsigned inBlock = 0;
  // A trailing partial record shorter than recordBytes is ignored.
  for (size_t pos = 0; pos + recordBytes <= records.size(); pos += recordBytes) {
    for (unsigned c = 0; c < channels; ++c) {
      uint32_t v = 0;
      // Big-endian with no sign extension below four bytes, so the three bytes FF FF FF give
      // 16777215.
      for (unsigned b = 0; b < bytesPerValue; ++b) v = (v << 8) | records[pos + c * bytesPerValue + b];
      const int32_t value = static_cast<int32_t>(v);
      // The subtraction is done unsigned so that it wraps instead of overflowing; a channel's
      // first difference is 0 - value.
      EncodeDiff(static_cast<int32_t>(static_cast<uint32_t>(last[c]) - static_cast<uint32_t>(value)), &out);
      last[c] = value;
    }
    // After each 256th record every previous value returns to 0 and that block's length is
    // recorded.
    if (++inBlock == kRestartRecords) {
      inBlock = 0;
      for (int32_t& l : last) l = 0;
      if (blockLengths) blockLengths->push_back(uint32_t(out.size() - blockStart));
      blockStart = out.size();
    }
  }
  // A last partial block is listed only if it holds bytes, so an exact multiple of 256 records
  // adds no extra entry.
  if (blockLengths && out.size() > blockStart) blockLengths->push_back(uint32_t(out.size() - blockStart));
  return out;
}

std::vector<uint8_t> LogCompressor::CompressTimes(const std::vector<uint32_t>& times) {
  std::vector<uint8_t> out;
  uint32_t last = 0;
  for (uint32_t t : times) {
    // The first difference is 0 - t, and later ones wrap in unsigned arithmetic.
    EncodeDiff(static_cast<int32_t>(last - t), &out);
    last = t;
  }
  return out;
}
