#pragma once
// Hexadecimal digit pairs of an image line, decoded and checked in one pass:
// both readers turn every character of an image into bytes, so a table does
// the work of the digit test and the conversion at once.
#include <cstddef>
#include <cstdint>

namespace hextext {

struct DigitTable {
  uint8_t value[256];
  constexpr DigitTable() : value() {
    for (int c = 0; c < 256; ++c) value[c] = 0xFF;
    for (int c = '0'; c <= '9'; ++c) value[c] = static_cast<uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) value[c] = static_cast<uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) value[c] = static_cast<uint8_t>(c - 'A' + 10);
  }
};
inline constexpr DigitTable kDigits;

// Decodes `pairs` digit pairs from `p` into `out`; false at the first
// character that is not a hexadecimal digit.
inline bool DecodePairs(const unsigned char* p, size_t pairs, uint8_t* out) {
  for (size_t i = 0; i < pairs; ++i) {
    const unsigned hi = kDigits.value[p[2 * i]], lo = kDigits.value[p[2 * i + 1]];
    if ((hi | lo) > 0x0F) return false;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

// The length of a line without its trailing line ends and blanks, never
// below `keep`.
inline size_t TrimmedLength(const unsigned char* line, size_t n, size_t keep) {
  while (n > keep && (line[n - 1] == '\r' || line[n - 1] == '\n' || line[n - 1] == ' ' || line[n - 1] == '\t')) --n;
  return n;
}

}  // namespace hextext
