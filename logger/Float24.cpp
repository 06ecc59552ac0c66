/*
 * Converts between floats and the loggers' 3-byte decimal format, and renders that format as
 * signed decimal text. The encoder derives a decimal exponent from the binary exponent so the
 * mantissa keeps up to six digits. Values too large or infinite saturate at 999999, and values too
 * small or NaN become zero. The decoders split the bytes through GetNumExp and scale by
 * power-of-ten tables indexed by the 3-bit exponent.
 */
#include "logger/Float24.h"

#include <cmath>
#include <cstdio>

namespace {

// The encoder and decoders work in 32-bit floats: the loggers' own firmware
// does, and the scaled values round differently in double (1e-6 would
// encode with mantissa 0).
const float kNegPow10[8] = {1.0f, 0.1f, 0.01f, 0.001f, 0.0001f, 0.00001f, 0.000001f, 0.0000001f};
const float kPosPow10[8] = {1.0f, 10.0f, 100.0f, 1000.0f, 10000.0f, 100000.0f, 1000000.0f, 10000000.0f};
const uint32_t kIntPow10[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

constexpr uint32_t kMaxMantissa = 999999;
constexpr int kMaxExponent = 7;
constexpr uint8_t kSignBit = 0x80;

// Zero carries the largest exponent: bytes 70 00 00.
void WriteZero(uint8_t* f24) { PutNumExp(kMaxExponent, 0, false, f24); }
// The largest magnitude, M 999999 with E 0: bytes 0F 42 3F, or 8F 42 3F when negative.
void WriteSaturated(bool negative, uint8_t* f24) { PutNumExp(0, kMaxMantissa, negative, f24); }

}  // namespace

int GetNumExp(const uint8_t* f24, int* exp, uint32_t* mant) {
  *exp = (f24[0] >> 4) & 0x07;
  *mant = (static_cast<uint32_t>(f24[0] & 0x0F) << 16) | (static_cast<uint32_t>(f24[1]) << 8) | f24[2];
  return (f24[0] & kSignBit) != 0 ? 1 : 0;
}

void PutNumExp(int exp, uint32_t mant, bool negative, uint8_t* f24) {
  f24[0] = static_cast<uint8_t>(((exp & 0x07) << 4) | ((mant >> 16) & 0x0F));
  if (negative) f24[0] |= kSignBit;
  f24[1] = static_cast<uint8_t>((mant >> 8) & 0xFF);
  f24[2] = static_cast<uint8_t>(mant & 0xFF);
}

int exponent(float x) {
  // Zero, NaN and the infinities give 0 instead of reaching frexp.
  if (x == 0.0f || !std::isfinite(x)) return 0;
  int e = 0;
  std::frexp(x, &e);
  return e;
}

int Entier(float x) {
  if (!std::isfinite(x)) return 0;
  const float f = std::floor(x);
  // 2147483647.0f rounds up to 2^31 as a float, so anything from 2^31 upward clamps to INT_MAX.
  if (f >= 2147483647.0f) return 2147483647;
  if (f <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(f);
}

float Float24_F24ToReal(const uint8_t* f24) {
  int e = 0;
  uint32_t m = 0;
  const int negative = GetNumExp(f24, &e, &m);
  const float value = static_cast<float>(m) * kNegPow10[e];
  return negative ? -value : value;
}

int32_t Float24_F24ToInt(const uint8_t* f24) {
  int e = 0;
  uint32_t m = 0;
  const int negative = GetNumExp(f24, &e, &m);
  // Integer division drops the scaled-off digits: M 123456 with E 3 gives 123.
  const int32_t value = static_cast<int32_t>(m / kIntPow10[e]);
  return negative ? -value : value;
}

void Float24_RealTo24(float x, uint8_t* f24) {
  // NaN and the infinities would reach floor and the integer conversion.
  if (std::isnan(x)) {
    WriteZero(f24);
    return;
  }
  const bool negative = x < 0.0f;
  if (negative) x = -x;
  if (std::isinf(x)) {
    WriteSaturated(negative, f24);
    return;
  }
  const int e = exponent(x);
  // e.g. x = 1000: frexp gives e = 10, 10 * 301 / 1000 = 3, so d = 3.
  int d = 6 - (e * 301 / 1000);  // 301/1000 stands for log10(2)
  if (e > 19) {  // 524288 and above
    WriteSaturated(negative, f24);
    return;
  }
  if (e <= -20 || x == 0.0f) {  // below 2^-20
    WriteZero(f24);
    return;
  }
  // Holds d to the 3-bit field: x = 500000 has e = 19 and d = 6 - 5 = 1, already in range.
  if (d < 0) d = 0;
  if (d > kMaxExponent) d = kMaxExponent;
  // e.g. x = 0.1 has e = -3; -903 / 1000 truncates to 0, so d = 6, then 5, giving M 10000 and E 5.
  if (e < 0) --d;
  const float y = x * kPosPow10[d];
  uint32_t m = static_cast<uint32_t>(std::floor(y));
  // Seven digits came out, so one is rounded off: x = 1000 with d = 3 gives y = 1000000, then M
  // 100000 and E 2.
  if (m > kMaxMantissa) {
    m = (m + 5) / 10;
    --d;
    // At exponent 0 no digit can be dropped, so the value saturates.
    if (d < 0) {
      WriteSaturated(negative, f24);
      return;
    }
  }
  PutNumExp(d, m, negative, f24);
}

void Float24_F24ToStr(const uint8_t* f24, char* text) {
  int e = 0;
  uint32_t m = 0;
  const int negative = GetNumExp(f24, &e, &m);
  char digits[8];
  // The modulo keeps six digits even for a mantissa field above 999999, so the text fits
  // kFloat24TextSize.
  std::snprintf(digits, sizeof digits, "%06u", static_cast<unsigned>(m % 1000000));
  char* out = text;
  *out++ = negative ? '-' : '+';
  // E 0 prints the six digits and ".0"; E 6 or more prints "0." and the six digits. Otherwise the
  // point goes before the last E digits: M 123456 with E 2 gives +1234.56.
  if (e == 0) {
    for (int i = 0; i < 6; ++i) *out++ = digits[i];
    *out++ = '.';
    *out++ = '0';
  } else if (e >= 6) {
    *out++ = '0';
    *out++ = '.';
    for (int i = 0; i < 6; ++i) *out++ = digits[i];
  } else {
    for (int i = 0; i < 6; ++i) {
      if (i == 6 - e) *out++ = '.';
      *out++ = digits[i];
    }
  }
  *out = '\0';
}

void Float24_IntToBCD(uint32_t value, uint8_t* bcd) {
  // Five bytes of two digits each, filled from the last byte backwards: 1234 gives 00 00 00 12 34.
  for (int i = 4; i >= 0; --i) {
    const uint32_t low = value % 10;
    value /= 10;
    const uint32_t high = value % 10;
    value /= 10;
    bcd[i] = static_cast<uint8_t>((high << 4) | low);
  }
}
