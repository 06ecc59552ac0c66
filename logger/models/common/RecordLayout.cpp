/*
 * Turns fixed-length records of the scratch store into LoggerLog samples. Convert checks the index
 * and length, reads one record, and hands it to Decode for its Float24 values and interval count.
 */
#include "logger/models/common/RecordLayout.h"

#include "logger/Float24.h"
#include "logger/LoggerLog.h"
#include "logger/mmf_handler.h"

void RecordLayout::Decode(const uint8_t* record, LoggerLog& sample, uint32_t* intervals) const {
  sample.SetNumChannel(channels);
  // Stops at the smallest of channels, kMaxValues and the sample's value count, so extra layout
  // channels are never written.
  for (unsigned v = 0; v < channels && v < kMaxValues && v < sample.Value.size(); ++v)
    sample.Value[v] = Float24_F24ToReal(record + valueOffset[v]);
  if (intervals != nullptr) {
    *intervals = 0;
    if (intervalOffset >= 0) {
      const uint8_t* p = record + intervalOffset;
      *intervals = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    }
  }
}

int RecordLayout::Convert(MMF_Handler& store, uint32_t index, uint32_t stored, LoggerLog& sample,
                          uint32_t* intervals) const {
  sample.SetNumChannel(channels);
  if (intervals != nullptr) *intervals = 0;
  if (index >= stored || length == 0 || length > kMaxLength) return -420;
  uint8_t rec[kMaxLength];
  // The offset is computed in 64 bits, so index times length cannot wrap before the size check.
  const uint64_t offset = uint64_t{index} * length;
  if (offset + length > store.Size()) return -420;
  if (store.MMF_Read(static_cast<uint32_t>(offset), rec, length) != 0) return -420;
  Decode(rec, sample, intervals);
  return 0;
}
