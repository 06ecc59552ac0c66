/*
 * Decodes and encodes the mini level logger's settings block on top of TQ_NG's block handling,
 * adding the level channel's parameters: offset converted between metres and the channel unit,
 * altitude, and density unless the model text marks the barometric variant. GetSettings sets the
 * barometric flag from the block before SettingsFromBuf runs, and SettingsToBuf and SetChParam
 * depend on that flag and on the parameter count it produced. Channel units, decimal rules, free
 * memory, battery and unlock go to shared tables and helpers.
 */
#include "logger/models/newgen/QZRII.h"

#include <cstdio>
#include <cstring>

#include "logger/CQ_Utility.h"
#include "logger/Float24.h"
#include "logger/models/newgen/MemoryFigures.h"
#include "logger/models/newgen/Service.h"
#include "logger/models/newgen/SettingsBlock.h"
#include "logger/models/common/ChannelUnits.h"

namespace {
constexpr UnitDp QZRII_Z5_DP_LST[] = {{"m", 3}, {"cm", 1}};
constexpr UnitDp QZRII_CH2_UNIT_LST[] = {{"\xB0" "C", 1}};
constexpr RangeDp kRanges[] = {{{nullptr, nullptr, nullptr}, {QZRII_Z5_DP_LST, 2}}};
constexpr ChannelDpRule kRules[] = {{0, -1, kRanges, 1}, {1, 1, nullptr, 0}};
constexpr UnitDpList QZRII_CH1_UNIT_LST = {QZRII_Z5_DP_LST, 2};  // "m", "cm"
constexpr UnitDpList kUnits[] = {QZRII_CH1_UNIT_LST, {QZRII_CH2_UNIT_LST, 1}};

constexpr int kOffset = 0;
constexpr int kAltitude = 1;
constexpr int kDensity = 2;

struct Limits {
  float min, max;
};
constexpr Limits kMetreLimits = {-300.0f, 5000.0f};
constexpr Limits kOtherLimits = {-30000.0f, 500000.0f};
constexpr Limits kDensityLimits = {0.9f, 1.1f};

// Name and unit are copied with snprintf, so each is truncated and terminated inside its fixed
// array.
void Fill(ChParam& p, const char* name, float value, const char* unit, uint8_t dp, Limits limits) {
  std::snprintf(p.Name, sizeof p.Name, "%s", name);
  p.Value = value;
  std::snprintf(p.Unit, sizeof p.Unit, "%s", unit);
  p.Dp = dp;
  p.Max = limits.max;
  p.Min = limits.min;
}

bool Within(float v, Limits l) { return v >= l.min && v <= l.max; }
}  // namespace

QZRII::QZRII(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength)
    : TQ_NG(port, protocol, address, addressLength) {}

int QZRII::GetSettings(const uint8_t* block) {
  // The flag is set first because SettingsFromBuf sizes the parameter list from it.
  m_oemBarometric = ngblock::ModelIs(block, kOemBarometricModel);
  return SettingsFromBuf(CurrentSettings, block);
}

int QZRII::SettingsFromBuf(LoggerSettings& target, const uint8_t* block) {
  DecodeBlock(target, block);
  ChSettings& level = target.Channels[0];
  level.SetNumParam(m_oemBarometric ? 2 : 3);
  float offset = Float24_F24ToReal(block + ngblock::kOffset);
  // The block holds the offset in metres; it is converted in place to the level channel's unit and
  // shown with that channel's decimals.
  LevelUnitConFromM(&offset, level.Unit);
  Fill(level.Params[kOffset], "Offset", offset, level.Unit, level.Dp, {0.0f, 0.0f});
  Fill(level.Params[kAltitude], "Altitude", Float24_F24ToReal(block + ngblock::kAltitude), "m", 0,
       kMetreLimits);
  if (!m_oemBarometric)
    Fill(level.Params[kDensity], "Density", Float24_F24ToReal(block + ngblock::kDensity), "kg/L", 2,
         kDensityLimits);
  return 0;
}

int QZRII::SettingsToBuf(uint8_t* block) {
  const int rc = EncodeBlock(block);
  if (rc != 0) return rc;
  const ChSettings& level = CurrentSettings.Channels[0];
  // With no parameters, the offset bytes are not touched here.
  if (!level.Params.empty()) {
    float metres = level.Params[kOffset].Value;
    LevelUnitConToM(&metres, level.Params[kOffset].Unit);
    Float24_RealTo24(metres, block + ngblock::kOffset);
  }
  PutParam(level, kAltitude, block + ngblock::kAltitude);
  // The barometric variant has no density parameter, so its density bytes are not written.
  if (!m_oemBarometric) PutParam(level, kDensity, block + ngblock::kDensity);
  return 0;
}

int QZRII::GetChUnitList(std::vector<std::string>& list, int& count, int channel) {
  return ChannelUnits::GetChUnitList(kUnits, 2, list, count, channel);
}

int QZRII::SetChDp(LoggerSettings& settings) { return ChannelUnits::SetChDp(kRules, 2, settings); }

int QZRII::SetChParam(int channel, int parameter, float value) {
  LoggerSettings& s = CurrentSettings;
  // Out-of-range channel or parameter indices are refused with 0; channel 1 then answers 1 without
  // storing anything.
  if (channel < 0 || channel >= 2 || channel >= static_cast<int>(s.Channels.size()) || parameter < 0 ||
      parameter >= static_cast<int>(s.Channels[channel].Params.size()))
    return 0;
  if (channel == 1) return 1;
  ChSettings& level = s.Channels[0];
  ChParam& p = level.Params[parameter];
  // Altitude must lie within -300 to 5000; it then goes on through the shared path below, where
  // its unit picks the limits again.
  if (parameter == kAltitude && !Within(value, kMetreLimits)) return 0;
  if (parameter == kDensity) {
    if (!Within(value, kDensityLimits)) return 0;
    p.Value = value;
    p.Dp = level.Dp;
    return 1;
  }
  // Only the first character is compared, so any unit beginning with m gets metre limits: 6000 in
  // m is refused, while 6000 in cm passes the -30000 to 500000 range.
  const Limits limits = std::strncmp(p.Unit, "m", 1) == 0 ? kMetreLimits : kOtherLimits;
  if (!Within(value, limits)) return 0;
  p.Value = value;
  p.Dp = level.Dp;
  p.Max = limits.max;
  p.Min = limits.min;
  return 1;
}

// Free memory comes from the sample mode and log count held in DataHeader.
int QZRII::FreeMemPercent() { return NGPlainFreeMemPercent(DataHeader.SampleMode, DataHeader.NumLogs); }

int QZRII::FreeMem() { return NGPlainFreeMem(DataHeader.SampleMode, DataHeader.NumLogs); }

float QZRII::BatteryPercent(float voltage) { return NGSmallPackBatteryPercent(voltage); }

int QZRII::UnlockPassword(uint8_t& mode) {
  return ngservice::Unlock(*this, ngservice::kPetiteCodeKey, mode);
}
