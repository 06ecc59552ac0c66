#pragma once
// The record format of a log in the scratch store: its length, how many
// values it carries and where each value's Float24 sits, and for event
// records where the 32-bit interval count sits. One converter reads record i
// of the store, bounded by the records actually stored.
//
//   constexpr RecordLayout k6Byte{6, 2, {3, 0}, RecordLayout::kNoIntervals};
//   constexpr RecordLayout kEvent{10, 2, {7, 4}, 0};
//   uint32_t intervals;
//   int rc = kEvent.Convert(store, i, stored, sample, &intervals);  // 0 or -420
#include <cstdint>

class LoggerLog;
class MMF_Handler;

struct RecordLayout {
  static constexpr unsigned kMaxValues = 4;
  static constexpr int8_t kNoIntervals = -1;
  static constexpr uint8_t kMaxLength = 16;

  uint8_t length;                  // bytes per record
  uint8_t channels;                // values per record
  uint8_t valueOffset[kMaxValues]; // Float24 of value v at this byte
  int8_t intervalOffset;           // 32-bit big-endian interval count, or kNoIntervals

  // Sizes the sample to the layout's channels (values 0) and, when record
  // index lies below stored, reads it from the store and decodes its values.
  // -420 when the record is not stored or the store cannot be read; the
  // sample then stays zeroed and *intervals 0.
  int Convert(MMF_Handler& store, uint32_t index, uint32_t stored, LoggerLog& sample, uint32_t* intervals) const;
  // Decodes one record already in memory (length bytes).
  void Decode(const uint8_t* record, LoggerLog& sample, uint32_t* intervals) const;
};
