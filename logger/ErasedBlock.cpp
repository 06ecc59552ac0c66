/*
 * Reports whether every byte reads as erased flash, 0xFF; an empty range does.
 */
#include "logger/ErasedBlock.h"

#include <algorithm>

namespace {
constexpr uint8_t kErasedCell = 0xFF;
}

bool ReadsErased(const uint8_t* bytes, size_t n) {
  return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == kErasedCell; });
}
