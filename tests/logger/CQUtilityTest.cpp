/*
 * Checks the logger's byte-order, checksum, number-text, date, unit-conversion and field-trimming
 * helpers against worked values. Date cases go both ways: a text is parsed to seconds since 1
 * January 1970 and formatted back through the same field layout, and both results must match.
 * Texts that end early are passed as exactly sized heap copies, so a sanitizer build catches any
 * read past their end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "logger/CQ_Utility.h"
#include "logger/Logger.h"

namespace {

// The field layout shared by the date tests. Its letters stand for day, month, four-digit year,
// hour, minute and second; the other tests show that a lowercase y gives a two-digit year.
const char kClock[] = "D/M/Y H:m:S";

// A heap copy of exactly the text and its NUL: the address sanitizer then
// reports any read past the end (a short std::string keeps its characters
// inside the object, where an over-read goes unseen).
std::unique_ptr<char[]> Exact(const char* text) {
  // The +1 copies the terminating NUL as well, so the buffer ends exactly where the string does.
  const size_t n = std::strlen(text) + 1;
  std::unique_ptr<char[]> copy(new char[n]);
  std::memcpy(copy.get(), text, n);
  return copy;
}

TEST(ByteOrderAndSums, Basics) {
  const uint32_t v = 0x00123456;
  uint8_t out[3] = {};
  // With 3 bytes, Big_End_memcpy writes the low three bytes of v most significant first and
  // returns the count copied.
  EXPECT_EQ(Big_End_memcpy(out, &v, 3), 3);
  EXPECT_EQ(out[0], 0x12);
  EXPECT_EQ(out[1], 0x34);
  EXPECT_EQ(out[2], 0x56);

  const uint8_t two[2] = {0x01, 0x02};
  // 0x01 + 0x02 = 0x03, and its one's complement within a byte is 0xFF - 0x03 = 0xFC.
  EXPECT_EQ(GenerateOneCompChksum(two, 2), 0xFC);
  const uint8_t many[4] = {0xFF, 0xFF, 0xFF, 0x03};
  // The plain sum is 3 × 0xFF + 0x03 = 0x300, and both the 16-bit and 32-bit sums hold it without
  // wrapping.
  EXPECT_EQ(Generate16BitChksum(many, 4), 0x0300);
  EXPECT_EQ(Generate32BitChksum(many, 4), 0x300u);

  uint8_t be[4];
  WriteBigEndian(0xA1B2C3, be, 3);
  // A three-byte write and read round-trips, and be[0] holds the most significant byte.
  EXPECT_EQ(ReadBigEndian(be, 3), 0xA1B2C3u);
  EXPECT_EQ(be[0], 0xA1);
}

TEST(Numbers, HexAndRounding) {
  // The non-hex 'Z' still takes a digit place with value 0, so 1, A, 0 gives 0x1A0; an empty text
  // gives 0.
  EXPECT_EQ(HexToInt("1aZ"), 0x1A0);
  EXPECT_EQ(HexToInt(""), 0);
  // The second argument caps how many characters are read: two gives 0x1A before the 'Z' is
  // reached.
  EXPECT_EQ(ConvertHexToINT32("1aZ", 2), 0x1A);
  EXPECT_EQ(ConvertHexToINT32("1a", 8), 0x1A);  // stops at the text's end
  // The result is compared as unsigned so that the all-ones pattern is checked whatever the
  // signedness of the return type.
  EXPECT_EQ(static_cast<uint32_t>(ConvertHexToINT32("FFFFFFFF", 8)), 0xFFFFFFFFu);

  // Halves go up toward positive infinity (2.5 to 3, -2.5 to -2), and everything else goes to the
  // nearest integer.
  const std::pair<float, int> rounds[] = {{2.5f, 3}, {-2.5f, -2}, {2.49f, 2}, {-2.51f, -3}, {0.0f, 0}};
  for (const auto& r : rounds) EXPECT_EQ(Round(r.first), r.second) << r.first;
  EXPECT_EQ(Round(std::nanf("")), 0);
}

TEST(Numbers, LocaleAtofEditsItsText) {
  // A writable array, not a literal, because Locale_atof rewrites the decimal comma to a point in
  // place before parsing.
  char text[] = "12,5";
  EXPECT_DOUBLE_EQ(Locale_atof(text), 12.5);
  EXPECT_STREQ(text, "12.5");
  char plain[] = "-3.25e2";
  EXPECT_DOUBLE_EQ(Locale_atof(plain), -325.0);
  // A text holding neither a comma nor a point yields the point as its decimal symbol.
  EXPECT_EQ(DecSymSearch("+1 2e"), '.');
}

TEST(DateTexts, ExtractAndFormat) {
  struct Case {
    const char* text;
    uint32_t seconds;
  };
  // Worked value: 14 December 2026 is day 20801, and 20801 × 86400 + 10 × 3600 + 30 × 60 + 15 =
  // 1797244215.
  const Case cases[] = {
      {"01/01/1970 00:00:00", 0},
      {"14/12/2026 10:30:15", 1797244215u},
      {"19/01/2038 03:14:08", 2147483648u},  // past the signed 32-bit range
      {"07/02/2106 06:28:15", 4294967295u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Clock_ExtractDate(kClock, c.text), c.seconds) << c.text;
    char text[32];
    // Filling with '#' first means the STREQ check only passes if FormatStr writes its own
    // terminator.
    std::memset(text, '#', sizeof text);
    FormatStr(c.seconds, text, kClock);
    EXPECT_STREQ(text, c.text);
    uint32_t s = 0;
    // The fixed-layout Clock_ functions must agree with the general functions driven by kClock.
    Clock_SetDate(c.text, &s);
    EXPECT_EQ(s, c.seconds);
    Clock_FormatStr(c.seconds, text);
    EXPECT_STREQ(text, c.text);
  }
}

TEST(DateTexts, OtherFormats) {
  // With a two-digit year, 69 lands in 2069 and 70 in 1970; 1 January 1970 is therefore 0.
  EXPECT_EQ(Clock_ExtractDate("y/M/D", "69/01/01"), static_cast<uint32_t>(ConvFromDMY(1, 1, 2069)) * 86400u);
  EXPECT_EQ(Clock_ExtractDate("y/M/D", "70/01/01"), 0u);
  char text[32];
  FormatStr(1797244215u, text, "Y/M/D H:m:S");
  EXPECT_STREQ(text, "2026/12/14 10:30:15");
  FormatStr(1797244215u, text, "y-M-D");
  EXPECT_STREQ(text, "26-12-14");
}

TEST(DateTexts, FieldsAreTwoDigits) {
  // The separator inside the day field counts as digit 0: day 10.
  EXPECT_EQ(Clock_ExtractDate(kClock, "1/01/1970 00:00:00"), 777600u);
}

TEST(DateTexts, ShortTextsStopAtTheirEnd) {
  // The minutes are the last field present, so the seconds read 0: 1797244215 - 15.
  EXPECT_EQ(Clock_ExtractDate(kClock, "14/12/2026 10:30"), 1797244200u);
  // Missing fields read 0; nothing past the text is touched (checked by
  // the address sanitizer on these exactly sized copies).
  for (const char* t : {"", "14/12", "14/12/2026 10:30"}) {
    // The results are ignored; this loop only gives the sanitizer a chance to catch an over-read.
    Clock_ExtractDate(kClock, Exact(t).get());
  }
  // When the layout has only a day field, the month and year read 0 and reach ConvFromDMY as they
  // are.
  EXPECT_EQ(Clock_ExtractDate("D", "05"), static_cast<uint32_t>(ConvFromDMY(5, 0, 0)) * 86400u);
}

TEST(DateTexts, ClockTextToTm) {
  struct tm t {};
  // Only two digits are taken for the seconds, so the trailing 99 is ignored. tm_mon counts from 0
  // and tm_year from 1900, giving 11 and 126.
  WQIITimeTotm("14/12/2026 10:30:1599", &t);
  EXPECT_EQ(t.tm_mday, 14);
  EXPECT_EQ(t.tm_mon, 11);
  EXPECT_EQ(t.tm_year, 126);
  EXPECT_EQ(t.tm_hour, 10);
  EXPECT_EQ(t.tm_min, 30);
  EXPECT_EQ(t.tm_sec, 15);
  EXPECT_EQ(t.tm_isdst, 0);

  for (const char* text : {"", "14/12", "14/12/2026 10:30"}) {
    struct tm s {};
    WQIITimeTotm(Exact(text).get(), &s);
    // Only texts long enough to hold a day and a month are checked for the month; the shorter ones
    // are there for the sanitizer.
    if (std::strlen(text) >= 5) {
      EXPECT_EQ(s.tm_mon, 11) << text;
    }
  }
}

TEST(DateTexts, DayNumbers) {
  EXPECT_EQ(ConvFromDMY(1, 1, 1970), 0);
  EXPECT_EQ(ConvFromDMY(14, 12, 2026), 20801);
  const int last = ConvFromDMY(7, 2, 2106);
  int previousDay = 0, previousMonth = 0, previousYear = 0;
  // Every day from 0 up to 7 February 2106 must convert to a date and back to the same number.
  // Each date must also follow the previous one: the next day, day 1 of the next month, or 1
  // January of the next year.
  for (int days = 0; days <= last; ++days) {
    int d = 0, m = 0, y = 0;
    ConvToDMY(days, &d, &m, &y);
    ASSERT_EQ(ConvFromDMY(d, m, y), days);
    ASSERT_TRUE(d >= 1 && d <= 31 && m >= 1 && m <= 12);
    if (days > 0) {
      ASSERT_TRUE(d == previousDay + 1 || (d == 1 && (m == previousMonth + 1 || (m == 1 && y == previousYear + 1))))
          << days;
    }
    previousDay = d;
    previousMonth = m;
    previousYear = y;
  }
  EXPECT_EQ(previousYear, 2106);
}

TEST(Units, Level) {
  struct Case {
    const char* unit;
    double fromOneMetre;
  };
  // One metre gives each listed factor. The units left unconverted ("mm", "xyz" and "m") keep the
  // value at 1.
  const Case cases[] = {
      {"ft", 3.280839895}, {"psi", 1.4223317}, {"kPa", 9.806632}, {"MBAR", 98.06632}, {"bar", 0.09806632},
      {"cm", 100.0},       {"mm", 1.0},        {"xyz", 1.0},      {"m", 1.0},
  };
  for (const Case& c : cases) {
    float v = 1.0f;
    LevelUnitConFromM(&v, c.unit);
    // The tolerance scales with the expected value, which allows a relative error of 1e-6.
    EXPECT_NEAR(v, c.fromOneMetre, c.fromOneMetre * 1e-6) << c.unit;
    LevelUnitConToM(&v, c.unit);
    EXPECT_NEAR(v, 1.0, 1e-6) << c.unit;
  }
  // The value also goes in as the raw bits of a float held in a uint32_t. It is converted as that
  // float and read back through memcpy.
  uint32_t bits;
  float one = 1.0f;
  std::memcpy(&bits, &one, 4);
  LevelUnitConFromM(&bits, "cm");
  float back;
  std::memcpy(&back, &bits, 4);
  EXPECT_FLOAT_EQ(back, 100.0f);

  float v = 3.0f;
  // Feet to centimetres goes through metres: 3 / 3.280839895 × 100.
  LevelUnitCon(&v, "ft", "cm");
  EXPECT_NEAR(v, 3.0 / 3.280839895 * 100.0, 1e-4);

  float mm = 25.4f;
  // The millimetre helpers divide by 25.4 for "in" and leave "mm" unchanged.
  LevelUnitConFrom_mm(&mm, "in");
  EXPECT_FLOAT_EQ(mm, 1.0f);
  LevelUnitConTo_mm(&mm, "in");
  EXPECT_FLOAT_EQ(mm, 25.4f);
  LevelUnitConFrom_mm(&mm, "mm");
  EXPECT_FLOAT_EQ(mm, 25.4f);
}

TEST(Units, TemperatureAndConductivity) {
  using Conversion = void (*)(float*, const char*, const char*);
  struct Case {
    Conversion convert;
    const char* from;
    const char* to;
    float result;  // of 20.0
  };
  // -6.6666665 is the float nearest (20 - 32) × 5 / 9. An unknown source unit, an empty target, or
  // two spellings of the same unit all leave 20. Case and a trailing blank do not matter, as "deg
  // f " to "DEG C" shows.
  const Case cases[] = {
      {TemperatureUnitCon, "\xB0" "C", "\xB0" "F", 68.0f},
      {TemperatureUnitCon, "\xB0" "F", "\xB0" "C", -6.6666665f},
      {TemperatureUnitCon, "Deg C", "Deg F", 68.0f},
      {TemperatureUnitCon, "Deg F", "Deg C", -6.6666665f},
      {TemperatureUnitCon, "\xB0" "C", "Deg C", 20.0f},
      {TemperatureUnitCon, "Deg C", "\xB0" "C", 20.0f},
      {TemperatureUnitCon, "xyz", "\xB0" "C", 20.0f},
      {TemperatureUnitCon, "\xB0" "C", "", 20.0f},
      {TemperatureUnitCon, "deg f ", "DEG C", -6.6666665f},
      {CondUnitCon, "mS/cm", "\xB5" "S/cm", 20000.0f},
      {CondUnitCon, "\xB5" "S/cm", "mS/cm", 0.02f},
      {CondUnitCon, "uS/cm", "\xB5" "S/cm", 20.0f},
      {CondUnitCon, "mS/cm", "mS", 20.0f},
  };
  for (const Case& c : cases) {
    float v = 20.0f;
    c.convert(&v, c.from, c.to);
    EXPECT_FLOAT_EQ(v, c.result) << c.from << " -> " << c.to;
  }
}

TEST(TrimSpace, FixedWidthFields) {
  struct Case {
    const char* in;
    bool trailing;
    const char* out;  // the field's 6 bytes after trimming, NUL as '~'
  };
  // Trimming never moves the text: trailing blanks become NUL behind it, and leading blanks become
  // NUL in front of it.
  const Case cases[] = {
      {"m     ", true, "m~~~~~"},
      {"  ab  ", false, "~~ab  "},
      {"kPa   ", false, "kPa   "},
      {"kg/cm2", true, "kg/cm2"},
      {"      ", true, " ~~~~~"},  // the first byte stays a blank
      {"      ", false, "~~~~~~"},
  };
  for (const Case& c : cases) {
    char field[7];
    // Seven bytes: the six field characters plus the literal's NUL, which stays as a terminator
    // behind the field.
    std::memcpy(field, c.in, 7);
    Logger::TrimSpace(field, 6, c.trailing);
    std::string shown(field, 6);
    for (char& ch : shown) {
      if (ch == '\0') ch = '~';
    }
    EXPECT_EQ(shown, c.out) << '"' << c.in << '"' << c.trailing;
  }
}

}  // namespace
