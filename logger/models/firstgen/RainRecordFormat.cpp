/*
 * Chooses the rain logger's record format from its firmware version, rounded to whole thousandths.
 */
#include "logger/models/firstgen/RainRecordFormat.h"

#include <cmath>

namespace {
constexpr long kLastTwoValueThousandths = 1999;
constexpr RainRecordFormat kTwoValue{6, 40000, 2, false};
constexpr RainRecordFormat kTipTime{4, 60000, 1, true};
}  // namespace

bool RainRecordFormat::IsTipTimeFirmware(float version) {
  const double v = version;
  // NaN or infinity selects the two-value format.
  if (!std::isfinite(v)) return false;
  // Far beyond any firmware version; keeps lround in range.
  if (v > 1.0e6) return true;
  // 1.999f rounds to 1999 and stays two-value; 2.0f gives 2000 and selects tip times.
  return std::lround(v * 1000.0) > kLastTwoValueThousandths;
}

RainRecordFormat RainRecordFormat::ForFirmware(float version) {
  return IsTipTimeFirmware(version) ? kTipTime : kTwoValue;
}
