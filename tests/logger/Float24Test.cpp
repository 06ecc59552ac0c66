/*
 * Pins down the three-byte Float24 encoding with exact byte tables for the encoder, a rule-based
 * check of the decoder, and a sweep in which every encoded value must decode back within one step
 * of its last digit. From the cases, the top bit is the sign, the next three bits a decimal
 * exponent e, and the low 20 bits a mantissa m, and the value is m × 10^-e. For example, 50 75 30
 * has e = 5 and m = 0x07530 = 30000, giving 0.3.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "logger/Float24.h"

namespace {

struct Bytes {
  uint8_t b[3];
};

std::string Hex(const uint8_t* b, size_t n) {
  std::string s;
  char part[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(part, sizeof part, i == 0 ? "%02X" : " %02X", b[i]);
    s += part;
  }
  return s;
}

std::string Encode(float x) {
  // Filled with 0xAA so that any byte the encoder fails to write shows up in the result.
  uint8_t b[3] = {0xAA, 0xAA, 0xAA};
  Float24_RealTo24(x, b);
  return Hex(b, 3);
}

TEST(Float24, EncoderTable) {
  // The encoder takes the largest exponent that keeps the mantissa at or below 999999: 1.0 becomes
  // e = 5, m = 100000, and 0.5 becomes e = 6, m = 500000. Values too small for e = 7 become 70 00
  // 00, and values over 999999 clamp to 0F 42 3F. Negative zero encodes as plain zero.
  const std::pair<float, const char*> cases[] = {
      {0.0f, "70 00 00"},      {0.5f, "67 A1 20"},       {1.0f, "51 86 A0"},       {-1.5f, "D2 49 F0"},
      {0.3f, "50 75 30"},      {12.345f, "41 E2 3A"},    {999.999f, "3F 42 3F"},   {0.000001f, "60 00 01"},
      {0.0000001f, "70 00 00"}, {524287.9f, "08 00 00"}, {600000.0f, "0F 42 3F"}, {-600000.0f, "8F 42 3F"},
      {-0.0f, "70 00 00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(c.first), c.second) << c.first;
}

TEST(Float24, NonFiniteValues) {
  // NaN encodes as zero, and the infinities clamp to ±999999.
  EXPECT_EQ(Encode(std::numeric_limits<float>::quiet_NaN()), "70 00 00");
  EXPECT_EQ(Encode(std::numeric_limits<float>::infinity()), "0F 42 3F");
  EXPECT_EQ(Encode(-std::numeric_limits<float>::infinity()), "8F 42 3F");
}

TEST(Float24, DecodeByTheRule) {
  struct Case {
    Bytes in;
    uint32_t mantissa;
    float scale;
    bool negative;
  };
  const Case cases[] = {
      {{{0x50, 0x75, 0x30}}, 30000, 0.00001f, false},
      {{{0x41, 0xE2, 0x3A}}, 123450, 0.0001f, false},
      {{{0x0F, 0x42, 0x3F}}, 999999, 1.0f, false},
      {{{0x8F, 0x42, 0x3F}}, 999999, 1.0f, true},
      {{{0x70, 0x00, 0x00}}, 0, 0.0000001f, false},
      {{{0x60, 0x00, 0x01}}, 1, 0.000001f, false},
  };
  for (const Case& c : cases) {
    // The decoder must give exactly the float product of the mantissa and the power of ten, not
    // merely something close.
    const float expected = static_cast<float>(c.mantissa) * c.scale;
    EXPECT_EQ(Float24_F24ToReal(c.in.b), c.negative ? -expected : expected) << Hex(c.in.b, 3);
  }
  const uint8_t point3[3] = {0x50, 0x75, 0x30};
  // So 0.3 comes back as 30000 × 0.00001f, which is 0.29999998, not the float nearest 0.3.
  EXPECT_EQ(Float24_F24ToReal(point3), 0.29999998f);

  // A set sign bit with a zero mantissa decodes to negative zero.
  const uint8_t negZero[3] = {0xF0, 0x00, 0x00};
  const float z = Float24_F24ToReal(negZero);
  EXPECT_EQ(z, 0.0f);
  EXPECT_TRUE(std::signbit(z));
}

TEST(Float24, DecodeToInteger) {
  const uint8_t max[3] = {0x0F, 0x42, 0x3F};
  const uint8_t negMax[3] = {0x8F, 0x42, 0x3F};
  const uint8_t twelve[3] = {0x41, 0xE2, 0x3A};
  const uint8_t negTwelve[3] = {0xC1, 0xE2, 0x3A};
  // The integer form truncates toward zero: 12.345 gives 12, and -12.345 gives -12.
  EXPECT_EQ(Float24_F24ToInt(max), 999999);
  EXPECT_EQ(Float24_F24ToInt(negMax), -999999);
  EXPECT_EQ(Float24_F24ToInt(twelve), 12);
  EXPECT_EQ(Float24_F24ToInt(negTwelve), -12);
}

TEST(Float24, EncodedValuesDecodeClose) {
  // Every value the encoder writes decodes within its last digit.
  for (double magnitude = 1.1e-6; magnitude < 524000.0; magnitude *= 1.37) {
    for (const float x : {static_cast<float>(magnitude), static_cast<float>(-magnitude)}) {
      uint8_t b[3];
      Float24_RealTo24(x, b);
      int e = 0;
      uint32_t m = 0;
      GetNumExp(b, &e, &m);
      EXPECT_LE(m, 999999u) << x;
      EXPECT_LT(e, 7) << x;
      // One unit of the last digit is 10^-e. The extra relative term allows for float rounding.
      const double step = std::pow(10.0, -e);
      EXPECT_NEAR(Float24_F24ToReal(b), x, step + std::fabs(x) * 1e-6) << x;
    }
  }
}

TEST(Float24, IntToBCD) {
  uint8_t bcd[5];
  Float24_IntToBCD(123456, bcd);
  // Two decimal digits per byte, most significant first. 4294967295 fills all ten digits.
  EXPECT_EQ(Hex(bcd, 5), "00 00 12 34 56");
  Float24_IntToBCD(4294967295u, bcd);
  EXPECT_EQ(Hex(bcd, 5), "42 94 96 72 95");
}

TEST(Float24, ToText) {
  const std::pair<Bytes, const char*> cases[] = {
      {{{0x41, 0xE2, 0x3A}}, "+12.3450"}, {{{0x67, 0xA1, 0x20}}, "+0.500000"}, {{{0x70, 0x00, 0x00}}, "+0.000000"},
      {{{0x08, 0x00, 0x00}}, "+524288.0"}, {{{0xD2, 0x49, 0xF0}}, "-1.50000"},  {{{0xFF, 0xFF, 0xFF}}, "-0.048575"},
      {{{0x3F, 0x42, 0x3F}}, "+999.999"},
  };
  for (const auto& c : cases) {
    // Four bytes of '#' slack past the documented size let an overflow show up as a wrong text.
    // The length check below then keeps the text plus its NUL within kFloat24TextSize.
    char text[kFloat24TextSize + 4];
    std::memset(text, '#', sizeof text);
    Float24_F24ToStr(c.first.b, text);
    EXPECT_STREQ(text, c.second);
    EXPECT_LE(std::strlen(text), kFloat24TextSize - 1);
  }
}

TEST(Float24, HelperFunctions) {
  EXPECT_EQ(exponent(0.0f), 0);
  EXPECT_EQ(exponent(1.0f), 1);
  EXPECT_EQ(exponent(0.5f), 0);
  EXPECT_EQ(exponent(0.3f), -1);
  // Entier rounds down, so -1.5 gives -2.
  EXPECT_EQ(Entier(-1.5f), -2);
  EXPECT_EQ(Entier(2.9f), 2);
  uint8_t b[3];
  // PutNumExp packs the exponent, the mantissa and a set sign flag. GetNumExp returns them through
  // its pointers and returns 1 for this flagged value.
  PutNumExp(5, 0x12345, true, b);
  int e = 0;
  uint32_t m = 0;
  EXPECT_EQ(GetNumExp(b, &e, &m), 1);
  EXPECT_EQ(e, 5);
  EXPECT_EQ(m, 0x12345u);
}

}  // namespace
