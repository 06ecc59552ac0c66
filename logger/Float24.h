#pragma once
// The loggers' 3-byte decimal floating-point format, most significant byte
// first: sign (bit 23), decimal exponent E (bits 22-20), mantissa M (bits
// 19-0). The value is (-1)^sign * M * 10^-E; zero is 70 00 00.
#include <cstddef>
#include <cstdint>

constexpr size_t kFloat24Len = 3;
// Room for the text of Float24_F24ToStr, its NUL included.
constexpr size_t kFloat24TextSize = 10;

float Float24_F24ToReal(const uint8_t* f24);
int32_t Float24_F24ToInt(const uint8_t* f24);
void Float24_RealTo24(float x, uint8_t* f24);
// text: kFloat24TextSize bytes.
void Float24_F24ToStr(const uint8_t* f24, char* text);
// The ten lowest decimal digits as packed BCD, most significant pair first.
void Float24_IntToBCD(uint32_t value, uint8_t* bcd);

// Splits the bytes; returns the sign bit.
int GetNumExp(const uint8_t* f24, int* exp, uint32_t* mant);
void PutNumExp(int exp, uint32_t mant, bool negative, uint8_t* f24);
// e of x = m * 2^e with 0.5 <= |m| < 1; 0 for zero.
int exponent(float x);
// The largest integer not above x.
int Entier(float x);
