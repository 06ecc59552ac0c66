#pragma once
// Settings with a given model text and level unit, for the decimal-place
// tests of the model families.
#include <algorithm>
#include <cstring>

#include "logger/LoggerSettings.h"

inline LoggerSettings LevelSettings(const char* model, const char* levelUnit, uint8_t levelDp) {
  LoggerSettings s;
  std::memset(s.ModelNum, 0, sizeof s.ModelNum);
  std::memcpy(s.ModelNum, model, std::min(std::strlen(model), sizeof s.ModelNum));
  std::strncpy(s.Channels[0].Unit, levelUnit, sizeof s.Channels[0].Unit - 1);
  s.Channels[0].Dp = levelDp;
  s.Channels[1].Dp = 9;
  return s;
}
