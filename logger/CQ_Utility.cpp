/*
 * Byte-order, checksum, hex and locale-number helpers, a day-count calendar, a text clock, and
 * unit conversions for logger readings. The clock holds time as a 32-bit count of seconds from 1
 * January 1970. Clock_ExtractDate parses text by a format of letters and separators through
 * GetNum, and FormatStr writes text through PutNum. Both move the shared cursor g_cursor, so each
 * resets it first and their calls must not interleave. Level conversions pass through metres of
 * water, each unit chosen by a prefix compared without case.
 */
#include "logger/CQ_Utility.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The one text cursor that GetNum, PutNum, Clock_ExtractDate and FormatStr
// share; they run on one thread.
uint16_t g_cursor = 0;

// Each letter takes two digits (Y four) and the character behind it, so "07/03/2021 12:30:00" and
// its NUL fill 20 bytes.
const char kClockFormat[] = "D/M/Y H:m:S";

constexpr int64_t kSecondsPerDay = 86400;

// Value of a hexadecimal digit of either case; any other character is 0.
// Digit values by byte; anything that is not a hexadecimal digit reads 0.
// A table, because the image readers convert every byte of a firmware image.
struct HexDigitTable {
  uint8_t value[256];
  // value() zeroes every entry first, so bytes the loops skip read 0; being constexpr, the table
  // is built at compile time.
  constexpr HexDigitTable() : value() {
    for (int c = '0'; c <= '9'; ++c) value[c] = static_cast<uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) value[c] = static_cast<uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) value[c] = static_cast<uint8_t>(c - 'A' + 10);
  }
};
constexpr HexDigitTable kHexDigits;

uint32_t HexDigit(char c) { return kHexDigits.value[static_cast<unsigned char>(c)]; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Unit names compare without regard to ASCII case, by prefix.
bool StartsWithNoCase(const char* text, const char* prefix) {
  if (text == nullptr) return false;
  for (; *prefix != '\0'; ++prefix, ++text) {
    if (*text == '\0' || LowerAscii(*text) != LowerAscii(*prefix)) return false;
  }
  return true;
}

// Reads a field of at most `width` characters at `pos` the way atoi does
// (blanks, a sign, digits), never past `len`.
int ReadFixedField(const char* text, size_t len, size_t pos, size_t width) {
  // The end is clamped to len: at pos 17 with width 2 in an 18-character text, only one character
  // is read.
  size_t end = pos + width < len ? pos + width : len;
  size_t i = pos;
  while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int value = 0;
  for (; i < end && IsDigit(text[i]); ++i) value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

// Physical constants of the level conversions.
constexpr double kMH2OPerPsi = 0.7030709;
constexpr double kKPaPerPsi = 6.89475729;
constexpr double kBarPerPsi = 0.0689475729;
constexpr double kPsiPerBar = 14.5037738;
constexpr double kFtPerM = 3.280839895;
constexpr double kCmPerM = 100.0;
constexpr double kMmPerIn = 25.4;

bool IsMilli(const char* unit) { return unit != nullptr && unit[0] == 'm'; }

}  // namespace

int Big_End_memcpy(void* destination, const void* source, int n) {
  auto* dst = static_cast<uint8_t*>(destination);
  const auto* src = static_cast<const uint8_t*>(source);
  // The byte order is reversed: n = 4 turns 01 02 03 04 into 04 03 02 01. An n of 0 or less copies
  // nothing.
  for (int i = 0; i < n; ++i) dst[n - 1 - i] = src[i];
  return n;
}

uint32_t ReadBigEndian(const uint8_t* bytes, int n) {
  uint32_t v = 0;
  // The first byte is the most significant: {0x12, 0x34} with n = 2 gives 0x1234. Beyond 4 bytes,
  // the high ones are shifted out.
  for (int i = 0; i < n; ++i) v = (v << 8) | bytes[i];
  return v;
}

void WriteBigEndian(uint32_t value, uint8_t* bytes, int n) {
  for (int i = n - 1; i >= 0; --i) {
    bytes[i] = static_cast<uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

uint32_t Generate32BitChksum(const uint8_t* bytes, uint32_t n) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) sum += bytes[i];
  return sum;
}

uint16_t Generate16BitChksum(const uint8_t* bytes, uint32_t n) {
  // The low 16 bits of the byte sum: 0xFF and 0x02 give 0x0101.
  return static_cast<uint16_t>(Generate32BitChksum(bytes, n));
}

uint8_t GenerateOneCompChksum(const uint8_t* bytes, uint32_t n) {
  // The complement of the sum's low byte: 0xFF and 0x02 sum to 0x101, giving 0xFE.
  return static_cast<uint8_t>(~Generate32BitChksum(bytes, n));
}

int Round(float x) {
  // A value from a device may be NaN or out of range, where the conversion
  // to int is undefined.
  if (!std::isfinite(x)) return 0;
  const float lower = std::floor(x);
  const float fraction = x - lower;
  // Halves round up: 2.5 gives 3, and -2.5 gives -2, since -2.5 lies 0.5 above its floor -3.
  const float r = fraction >= 0.5f ? std::ceil(x) : lower;
  if (r >= 2147483647.0f) return 2147483647;
  if (r <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int>(r);
}

int HexToInt(const char* text) {
  uint32_t value = 0;
  // Every character shifts in four bits, a non-hex one as 0: "1G" gives 0x10. Beyond eight digits,
  // only the last eight remain.
  for (; *text != '\0'; ++text) value = (value << 4) | HexDigit(*text);
  return static_cast<int>(value);
}

int ConvertHexToINT32(const char* text, int n) {
  uint32_t value = 0;
  for (int i = 0; i < n && text[i] != '\0'; ++i) value = (value << 4) | HexDigit(text[i]);
  return static_cast<int>(value);
}

char DecSymSearch(const char* text) {
  for (; *text != '\0'; ++text) {
    const char c = *text;
    // The first character that cannot belong to a plain number is taken as the decimal sign: "1,5"
    // gives ','. A text of digits alone gives '.'.
    if (!IsDigit(c) && c != '+' && c != '-' && c != ' ' && c != 'e' && c != 'E') return c;
  }
  return '.';
}

int ReplaceDecSym(char* text, char from, char to) {
  int i = 0;
  for (; text[i] != '\0'; ++i) {
    if (text[i] == from) text[i] = to;
  }
  return i;
}

double Locale_atof(char* text) {
  const char found = DecSymSearch(text);
  const char* point = std::localeconv()->decimal_point;
  const char local = (point != nullptr && point[0] != '\0') ? point[0] : '.';
  // The text is changed in place: "3,25" becomes "3.25" where the locale's point is '.', so atof
  // reads 3.25 and not 3.
  if (found != local) ReplaceDecSym(text, found, local);
  return std::atof(text);
}

void WQIITimeTotm(const char* text, struct tm* t) {
  // Fixed positions of "DD/MM/YYYY HH:MM:SS".
  const size_t len = strnlen(text, 19);
  t->tm_mday = ReadFixedField(text, len, 0, 2);
  t->tm_mon = ReadFixedField(text, len, 3, 2) - 1;
  t->tm_year = ReadFixedField(text, len, 6, 4) - 1900;
  t->tm_hour = ReadFixedField(text, len, 11, 2);
  t->tm_min = ReadFixedField(text, len, 14, 2);
  t->tm_sec = ReadFixedField(text, len, 17, 2);
  t->tm_isdst = 0;
}

int GetNum(const char* text) {
  // The cursor may stand behind the end of a shorter text than the last.
  if (strnlen(text, g_cursor) < g_cursor) return 0;
  // One non-digit at the cursor is taken as the separator before the field.
  if (text[g_cursor] != '\0' && !IsDigit(text[g_cursor])) ++g_cursor;
  int value = 0;
  for (int i = 0; i < 2; ++i) {
    const char c = text[g_cursor];
    value *= 10;
    if (c == '\0') continue;  // a missing digit counts 0; the end is never passed
    if (IsDigit(c)) value += c - '0';
    ++g_cursor;
  }
  return value;
}

void PutNum(int value, char separator, char* text) {
  // Values wrap to two digits: 2021 prints "21", and a negative value prints "00". Each call
  // writes three characters.
  const int v = value < 0 ? 0 : value % 100;
  text[g_cursor++] = static_cast<char>('0' + v / 10);
  text[g_cursor++] = static_cast<char>('0' + v % 10);
  text[g_cursor++] = separator;
}

int ConvFromDMY(int day, int month, int year) {
  // Counts days from 1 January 1970: for (1, 1, 1970), a = 13 and e = 6769, and the sum comes to
  // 0.
  const int64_t a = 14 - month;
  const int64_t e = year - a / 12 + 4800;
  const int64_t days = day + (1685 - (a % 12) * 153) / 5 + 365 * e + e / 4 + e / 400 - e / 100 - 2472633;
  return static_cast<int>(days);
}

void ConvToDMY(int days, int* day, int* month, int* year) {
  // The inverse of ConvFromDMY: 0 traces through l = 337 and j = 11 to day 1, month 1, year 1970.
  int64_t l = static_cast<int64_t>(days) + 2509157;
  const int64_t n = 4 * l / 146097;
  l = l - (146097 * n + 3) / 4;
  const int64_t i = (4000 * l + 4000) / 1461001;
  l = l - 1461 * i / 4 + 31;
  const int64_t j = 80 * l / 2447;
  *day = static_cast<int>(l - 2447 * j / 80);
  const int64_t k = j / 11;
  *month = static_cast<int>(j - 12 * k + 2);
  *year = static_cast<int>(i + 100 * n + k - 4900);
}

uint32_t Clock_ExtractDate(const char* format, const char* text) {
  g_cursor = 0;
  int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  for (const char* f = format; *f != '\0';) {
    const char letter = *f++;
    // Every letter, known or not, consumes a two-digit field of the text.
    const int num = GetNum(text);
    switch (letter) {
      case 'D': day = num; break;
      case 'M': month = num; break;
      // The century comes first: "2021" reads 20, then 21, giving 2021.
      case 'Y': year = num * 100 + GetNum(text); break;
      // Two-digit years pivot at 70: 69 is 2069 and 70 is 1970.
      case 'y': year = num < 70 ? 2000 + num : 1900 + num; break;
      case 'H': hour = num; break;
      case 'm': minute = num; break;
      case 'S': second = num; break;
      default: break;
    }
    if (*f != '\0') ++f;  // the separator; the last letter has none
  }
  // In 64 bits: the 32-bit result holds dates up to 2106-02-07 06:28:15.
  const int64_t seconds = static_cast<int64_t>(ConvFromDMY(day, month, year)) * kSecondsPerDay +
                          static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(minute) * 60 + second;
  // Dates before 1970 give a negative count that wraps modulo 2^32.
  return static_cast<uint32_t>(static_cast<uint64_t>(seconds));
}

void FormatStr(uint32_t seconds, char* text, const char* format) {
  int day = 0, month = 0, year = 0;
  ConvToDMY(static_cast<int>(seconds / kSecondsPerDay), &day, &month, &year);
  const uint32_t inDay = static_cast<uint32_t>(seconds % kSecondsPerDay);
  const int hour = static_cast<int>(inDay / 3600);
  const int minute = static_cast<int>(inDay % 3600 / 60);
  const int second = static_cast<int>(inDay % 60);
  // Writing starts at the start of text, which must hold three bytes per letter and two more for
  // Y.
  g_cursor = 0;
  int previous = 0;
  for (const char* f = format; *f != '\0';) {
    const char letter = *f++;
    const char separator = *f;  // NUL behind the last letter ends the text
    // A letter outside the set repeats the value written before it.
    int value = previous;
    switch (letter) {
      case 'D': value = day; break;
      case 'M': value = month; break;
      case 'Y':
        // The century, then the two-digit year over the separator behind it.
        PutNum(year / 100, separator, text);
        // With kClockFormat's "Y " this writes "20 ", steps back onto the blank, and the year's
        // own PutNum turns it into "2021 ".
        --g_cursor;
        value = year % 100;
        break;
      case 'y': value = year % 100; break;
      case 'H': value = hour; break;
      case 'm': value = minute; break;
      case 'S': value = second; break;
      default: break;
    }
    PutNum(value, separator, text);
    previous = value;
    if (*f != '\0') ++f;
  }
  // With no letters nothing is written, so the text is terminated here.
  if (format[0] == '\0') text[0] = '\0';
}

void Clock_SetDate(const char* text, uint32_t* seconds) { *seconds = Clock_ExtractDate(kClockFormat, text); }

void Clock_FormatStr(uint32_t seconds, char* text) { FormatStr(seconds, text, kClockFormat); }

void LevelUnitConFromM(float* value, const char* unit) {
  double x = *value;
  // "m" alone matches mbar too, so mbar is split off inside this branch. Every other unit starting
  // with m is taken as metres and left unchanged.
  if (StartsWithNoCase(unit, "m")) {
    if (!StartsWithNoCase(unit, "mbar")) return;
    // 1 m of water is 1 / 0.7030709 = 1.4223 psi, which is 98.07 mbar.
    x = x / kMH2OPerPsi * kBarPerPsi * 1000.0;
  } else if (StartsWithNoCase(unit, "ft")) {
    x = x * kFtPerM;
  } else if (StartsWithNoCase(unit, "cm")) {
    x = x * kCmPerM;
  } else if (StartsWithNoCase(unit, "psi")) {
    x = x / kMH2OPerPsi;
  } else if (StartsWithNoCase(unit, "kPa")) {
    x = x / kMH2OPerPsi * kKPaPerPsi;
  } else if (StartsWithNoCase(unit, "bar")) {
    x = x / kMH2OPerPsi * kBarPerPsi;
  } else {
    // Unknown units, and a null one, leave the value as it was.
    return;
  }
  *value = static_cast<float>(x);
}

void LevelUnitConToM(float* value, const char* unit) {
  double x = *value;
  if (StartsWithNoCase(unit, "m")) {
    if (!StartsWithNoCase(unit, "mbar")) return;
    x = x * kMH2OPerPsi * kPsiPerBar / 1000.0;
  } else if (StartsWithNoCase(unit, "ft")) {
    x = x / kFtPerM;
  } else if (StartsWithNoCase(unit, "cm")) {
    x = x / kCmPerM;
  } else if (StartsWithNoCase(unit, "psi")) {
    x = x * kMH2OPerPsi;
  } else if (StartsWithNoCase(unit, "kPa")) {
    x = x / kKPaPerPsi * kMH2OPerPsi;
  } else if (StartsWithNoCase(unit, "bar")) {
    x = x * kMH2OPerPsi * kPsiPerBar;
  } else {
    return;
  }
  *value = static_cast<float>(x);
}

void LevelUnitConFromM(uint32_t* value, const char* unit) {
  float f;
  // The 32 bits are the float's own bit pattern, copied and not converted.
  std::memcpy(&f, value, sizeof f);
  LevelUnitConFromM(&f, unit);
  std::memcpy(value, &f, sizeof f);
}

void LevelUnitConToM(uint32_t* value, const char* unit) {
  float f;
  std::memcpy(&f, value, sizeof f);
  LevelUnitConToM(&f, unit);
  std::memcpy(value, &f, sizeof f);
}

void LevelUnitCon(float* value, const char* fromUnit, const char* toUnit) {
  // An unknown source unit is taken as metres; an unknown target leaves the metres value.
  LevelUnitConToM(value, fromUnit);
  LevelUnitConFromM(value, toUnit);
}

bool RainUnitIsInches(const char* unit) { return StartsWithNoCase(unit, "in"); }

void LevelUnitConFrom_mm(float* value, const char* unit) {
  // Units starting with "in" are inches; any other rain unit is taken as mm and left as is.
  if (RainUnitIsInches(unit)) *value = static_cast<float>(*value / kMmPerIn);
}

void LevelUnitConTo_mm(float* value, const char* unit) {
  if (RainUnitIsInches(unit)) *value = static_cast<float>(*value * kMmPerIn);
}

TempClass ClassifyTemperature(const char* unit) {
  if (unit == nullptr) return TempClass::kNone;
  size_t n = std::strlen(unit);
  while (n > 0 && (unit[n - 1] == ' ' || unit[n - 1] == '\t')) --n;
  if (n == 0) return TempClass::kNone;
  const char last = LowerAscii(unit[n - 1]);
  if (last == 'c') return TempClass::kCelsius;
  if (last == 'f') return TempClass::kFahrenheit;
  return TempClass::kNone;
}

void TemperatureUnitCon(float* value, const char* fromUnit, const char* toUnit) {
  TemperatureUnitCon(value, ClassifyTemperature(fromUnit), ClassifyTemperature(toUnit));
}

void TemperatureUnitCon(float* value, TempClass from, TempClass to) {
  // Only Celsius to Fahrenheit and back change the value: 100 C becomes 212 F.
  if (from == to || from == TempClass::kNone || to == TempClass::kNone) return;
  const double x = *value;
  *value = static_cast<float>(to == TempClass::kFahrenheit ? x * 1.8 + 32.0 : (x - 32.0) * 0.5555555555555556);
}

void CondUnitCon(float* value, const char* fromUnit, const char* toUnit) {
  const bool fromMilli = IsMilli(fromUnit);
  const bool toMilli = IsMilli(toUnit);
  // Only the first letter decides: "mS/cm" to "uS/cm" multiplies by 1000, and the reverse divides.
  if (fromMilli == toMilli) return;
  const double x = *value;
  *value = static_cast<float>(toMilli ? x / 1000.0 : x * 1000.0);
}
