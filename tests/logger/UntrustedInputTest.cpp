// Replies and fields from a device can hold any bytes: every decoder must
// stay inside its input and its fields whatever they are. The inputs are
// heap copies of their exact size, so the address sanitizer sees any read
// past the end.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>

#include "logger/CQ_Utility.h"
#include "logger/Float24.h"
#include "logger/WQ_func.h"

namespace {

// A NUL-terminated text of exactly n bytes plus its NUL, from a small
// alphabet rich in separators, digits and label characters.
std::unique_ptr<char[]> RandomText(std::mt19937& rng, size_t n) {
  static const char kAlphabet[] = "+-\r\n:.0123456789ABCDEFabcdefHWSVLCDmA /\xB0\xB5 ";
  std::unique_ptr<char[]> text(new char[n + 1]);
  for (size_t i = 0; i < n; ++i) {
    text[i] = (rng() % 8 == 0) ? static_cast<char>(1 + rng() % 255) : kAlphabet[rng() % (sizeof kAlphabet - 1)];
  }
  text[n] = '\0';
  return text;
}

TEST(UntrustedInput, TextDecodersStayInBounds) {
  std::mt19937 rng(2026);
  for (int round = 0; round < 3000; ++round) {
    const size_t n = rng() % 400;
    auto text = RandomText(rng, n);

    struct_CQ_Data items[4];
    int count = -1;
    rt_text_parsor(text.get(), items, 4, &count);
    ASSERT_GE(count, 0);
    ASSERT_LE(count, 4);
    for (int i = 0; i < count; ++i) ASSERT_LT(strnlen(items[i].Unit, sizeof items[i].Unit), sizeof items[i].Unit);

    struct_K_cmd_param k{};
    K_cmd_decoder(text.get(), &k);
    ASSERT_LT(strnlen(k.Model, sizeof k.Model), sizeof k.Model);
    ASSERT_LT(strnlen(k.Cal_Date, sizeof k.Cal_Date), sizeof k.Cal_Date);
    struct_time_ppm_param t{};
    K_ppm_cmd_decoder(text.get(), &t);

    Clock_ExtractDate("D/M/Y H:m:S", text.get());
    struct tm tm {};
    WQIITimeTotm(text.get(), &tm);
    HexToInt(text.get());
  }
}

TEST(UntrustedInput, EveryFloat24PatternPrintsWithinItsText) {
  for (uint32_t v = 0; v < (1u << 24); v += 97) {
    const uint8_t b[3] = {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    char text[kFloat24TextSize];
    Float24_F24ToStr(b, text);
    ASSERT_LT(std::strlen(text), kFloat24TextSize);
    Float24_F24ToInt(b);
    const float x = Float24_F24ToReal(b);
    uint8_t again[3];
    Float24_RealTo24(x, again);
  }
}

}  // namespace
