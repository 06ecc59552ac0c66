/*
 * Free records of a fixed capacity, 0 once n reaches it; percent rounds down, so 3 free of 7 gives
 * 42.
 */
#include "logger/models/common/FreeRecords.h"

int FreeRecords(uint32_t capacity, uint32_t n) { return static_cast<int>(n < capacity ? capacity - n : 0); }

int FreeRecordsPercent(uint32_t capacity, uint32_t n) {
  if (capacity == 0 || n >= capacity) return 0;
  return static_cast<int>(uint64_t{capacity - n} * 100u / capacity);
}
