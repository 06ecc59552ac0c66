/*
 * Keeps one channel's name, unit, decimal places and parameter list. Every constructor starts from
 * the defaults, and SetNumParam sets the vector and its 8-bit count together.
 */
#include "logger/ChSettings.h"

#include <cstring>

namespace {
constexpr int kMaxCount = 255;  // the count field is 8-bit
}

ChSettings::ChSettings() { LoadDefSettings(); }

// Delegating first sets every field before the assignment copies the other's values over them.
ChSettings::ChSettings(const ChSettings& other) : ChSettings() { *this = other; }

ChSettings& ChSettings::operator=(const ChSettings& other) {
  if (this == &other) return *this;
  std::memcpy(Name, other.Name, sizeof Name);
  std::memcpy(Unit, other.Unit, sizeof Unit);
  Dp = other.Dp;
  NumParam = other.NumParam;
  Params = other.Params;
  return *this;
}

ChSettings::~ChSettings() { SetNumParam(0); }

void ChSettings::LoadDefSettings() {
  std::memset(Name, 0, sizeof Name);
  std::memset(Unit, 0, sizeof Unit);
  std::strcpy(Unit, "m");
  Dp = 0;
  SetNumParam(0);
}

void ChSettings::SetNumParam(int n) {
  if (n < 0) n = 0;
  // e.g. 300 becomes 255, so the vector's size and the 8-bit NumParam agree.
  if (n > kMaxCount) n = kMaxCount;
  // A value-initialized ChParam zero-fills each item; shrink_to_fit then asks for spare capacity
  // to be released.
  Params.assign(static_cast<size_t>(n), ChParam{});
  Params.shrink_to_fit();
  NumParam = static_cast<uint8_t>(n);
}
