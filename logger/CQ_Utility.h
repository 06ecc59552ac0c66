#pragma once
// Free functions every layer uses: byte order, byte-sum checksums, rounding,
// hexadecimal text, the loggers' clock text and the data files' date texts,
// and unit conversions. Texts are 8-bit: the degree sign is 0xB0, micro 0xB5.
// Numbers are read and written in the C locale.
#include <cstdint>
#include <ctime>

// Copies n bytes in reversed order (destination[n-1-i] = source[i]); n.
int Big_End_memcpy(void* destination, const void* source, int n);
// The n (at most 4) bytes of a big-endian field as a number, and back (the
// low n bytes of the value); independent of the host's byte order.
uint32_t ReadBigEndian(const uint8_t* bytes, int n);
void WriteBigEndian(uint32_t value, uint8_t* bytes, int n);
uint32_t Generate32BitChksum(const uint8_t* bytes, uint32_t n);
uint16_t Generate16BitChksum(const uint8_t* bytes, uint32_t n);
// 0xFF - (8-bit sum of the bytes).
uint8_t GenerateOneCompChksum(const uint8_t* bytes, uint32_t n);

// ceil(x) when x - floor(x) >= 0.5, else floor(x): 2.5 -> 3, -2.5 -> -2.
int Round(float x);
// Hexadecimal digits of either case; any other character counts as digit 0
// but keeps its place. The value wraps modulo 2^32.
int HexToInt(const char* text);
// The same for the first n characters (fewer when the text ends first).
int ConvertHexToINT32(const char* text, int n);
// Replaces the text's decimal character, in place, by the C library's
// current decimal point, then converts. The text must be writable.
double Locale_atof(char* text);
// The first character that is not a digit, '+', '-', ' ', 'e' or 'E'; '.'
// when there is none.
char DecSymSearch(const char* text);
// Replaces every `from` by `to` in place; the text's length.
int ReplaceDecSym(char* text, char from, char to);

// Reads the clock text "DD/MM/YYYY HH:MM:SS" into t (month - 1, year - 1900,
// no daylight saving; day of week and day of year are not set). Every field
// is read within its width and never past the text's end.
void WQIITimeTotm(const char* text, struct tm* t);

// Date texts by a format of alternating letters and separators, e.g.
// "D/M/Y H:m:S". Letters: D day, M month, Y four-digit year, y two-digit
// year (below 70 is 20xx), H hour, m minute, S second. Seconds since
// 1970-01-01, without time zone, valid up to 2106-02-07 06:28:15.
// These share one text cursor: one thread only.
uint32_t Clock_ExtractDate(const char* format, const char* text);
// text must hold 3 characters per format letter, 2 more per 'Y', and a NUL.
void FormatStr(uint32_t seconds, char* text, const char* format);
// The two with the format "D/M/Y H:m:S" (text: 20 bytes).
void Clock_SetDate(const char* text, uint32_t* seconds);
void Clock_FormatStr(uint32_t seconds, char* text);
// Days since 1970-01-01 of a Gregorian date, and back.
int ConvFromDMY(int day, int month, int year);
void ConvToDMY(int days, int* day, int* month, int* year);
// Two digits at the shared cursor (a non-digit counts 0, a missing digit
// counts 0); skips one non-digit first.
int GetNum(const char* text);
// Two digits and the separator at the shared cursor.
void PutNum(int value, char separator, char* text);

// Unit conversions in place; unit names compare case-insensitively by
// prefix, and an unknown unit leaves the value unchanged.
void LevelUnitConFromM(float* value, const char* unit);
void LevelUnitConToM(float* value, const char* unit);
// The 32 bits of a float held in an integer.
void LevelUnitConFromM(uint32_t* value, const char* unit);
void LevelUnitConToM(uint32_t* value, const char* unit);
void LevelUnitCon(float* value, const char* fromUnit, const char* toUnit);
// Rain units: any unit beginning with "in" is inches, any other millimetres.
bool RainUnitIsInches(const char* unit);
void LevelUnitConFrom_mm(float* value, const char* unit);
void LevelUnitConTo_mm(float* value, const char* unit);
// Temperature units are Celsius or Fahrenheit by their last non-blank
// character (C or F, either case), so "\xB0C" and "Deg C" are both Celsius;
// anything else is neither.
enum class TempClass { kNone, kCelsius, kFahrenheit };
TempClass ClassifyTemperature(const char* unit);
// Converts between the two classes; the same class or kNone on either side
// leaves the value unchanged.
void TemperatureUnitCon(float* value, TempClass from, TempClass to);
void TemperatureUnitCon(float* value, const char* fromUnit, const char* toUnit);
// A unit beginning with 'm' is milli (mS/cm), any other micro (uS/cm).
void CondUnitCon(float* value, const char* fromUnit, const char* toUnit);
