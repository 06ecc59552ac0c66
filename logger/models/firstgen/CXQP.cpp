/*
 * Serves one three-channel first-generation logger model, with a level channel, a temperature
 * channel and a conductivity channel, on top of CondRainModel. The settings block is coded by the
 * shared BlockCodec table. The event threshold bytes, the level parameters (offset, altitude,
 * density) and the conductivity temperature coefficient are handled by hand around it.
 * GetDataHeader sets m_log from the header. GenTSTable then builds the time-stamp table from it,
 * and NextConvert decodes records using both. Calibration history is read as StartReadCalRec
 * followed by NextReadCalRec until CalRingWalk::kDone.
 */
#include "logger/models/firstgen/CXQP.h"

#include <algorithm>
#include <cstring>

#include "logger/CQ_Utility.h"
#include "logger/CXQ_Cal_Record.h"
#include "logger/Float24.h"
#include "logger/LoggerLog.h"
#include "logger/WQ_func.h"
#include "logger/models/common/BlockCodec.h"
#include "logger/models/common/ChannelUnits.h"
#include "logger/models/common/ModelVariant.h"
#include "logger/models/common/RecordLayout.h"
#include "platform/Time.h"

namespace {

// ---- memory map ----
constexpr uint32_t kSettingsSpan = CXQP::kBlockSize;
constexpr FirstGenMap kMap{CXQP::kBlockSize, kSettingsSpan, 0x401D8};
constexpr LogArea kArea{0x1D80, 0x3FC00};  // 253568 bytes

// ---- settings block ----
enum Channel : uint8_t { kLevel = 0, kTemperature = 1, kConductivity = 2 };

// The threshold takes the three bytes from 228 to 230, so the schedule at 231 follows directly.
constexpr uint16_t kEventChannelAt = 227;
constexpr uint16_t kThresholdAt = 228;

// The fields the shared codec handles; the event channel, the threshold's
// undecoded bytes and the parameters are the family's own.
constexpr BlockFieldEntry kFields[] = {
    {BlockField::Location, 4, 0, kDecodeEncode},
    {BlockField::SerialNum24, FirstGenLog::kSerialAt, 0, kDecodeOnly},
    {BlockField::BatteryLevel, 39, 0, kDecodeOnly},
    {BlockField::HardwareId, 41, 0, kDecodeOnly},
    {BlockField::ModelNum, 42, 0, kDecodeEncode},
    {BlockField::ProjectId, 50, 0, kDecodeEncode},
    {BlockField::ChannelName, 82, kTemperature, kDecodeEncode},
    {BlockField::ChannelUnit, 114, kTemperature, kDecodeEncode},
    {BlockField::ChannelDp, 120, kTemperature, kEncodeOnly},
    {BlockField::ChannelName, 122, kLevel, kDecodeEncode},
    {BlockField::ChannelUnit, 157, kLevel, kDecodeEncode},
    {BlockField::ChannelDp, 163, kLevel, kEncodeOnly},
    {BlockField::ChannelName, 170, kConductivity, kDecodeEncode},
    {BlockField::ChannelUnit, 202, kConductivity, kDecodeEncode},
    {BlockField::ChannelDp, 208, kConductivity, kEncodeOnly},
    {BlockField::SampleRate, 212, 0, kDecodeEncode},
    {BlockField::SampleMode, 216, 0, kDecodeEncode},
    {BlockField::ModeByte2, 217, 0, kDecodeEncode},
    {BlockField::StartTime, 218, 0, kDecodeOnly},
    {BlockField::LastTime, 218, 0, kDecodeOnly},
    {BlockField::StopTime, 222, 0, kDecodeOnly},
    {BlockField::EventChannelInverted, kEventChannelAt, 0, kDecodeEncode},
    {BlockField::Schedule, 231, 0, kDecodeEncode},
};
constexpr BlockLayout kLayout{CXQP::kBlockSize, CXQP::kChannels, kFields, std::size(kFields)};
// Each Float24 takes three bytes. The offset at 154 ends just before the level unit at 157,
// density ends before the conductivity name at 170, and the coefficient ends before the sample
// rate at 212.
constexpr uint32_t kOffsetAt = 154, kAltitudeAt = 164, kDensityAt = 167, kCoefficientAt = 209;

// ---- units ----
constexpr UnitDp CXQP_CH1_UNIT_LST[] = {{"m", 3}, {"cm", 1}};
constexpr UnitDp CXQP_CH2_UNIT_LST[] = {{"Deg C", 2}};
// The micro sign is the device's Latin-1 byte.
constexpr UnitDp CXQP_CH3_UNIT_LST[] = {{"mS/cm", 3}, {"\xB5" "S/cm", 1}};
// The lists are in channel-index order, so kUnitLists[kLevel] and kUnitLists[kConductivity] pick
// the right list.
constexpr UnitDpList kUnitLists[] = {{CXQP_CH1_UNIT_LST, std::size(CXQP_CH1_UNIT_LST)},
                                     {CXQP_CH2_UNIT_LST, std::size(CXQP_CH2_UNIT_LST)},
                                     {CXQP_CH3_UNIT_LST, std::size(CXQP_CH3_UNIT_LST)}};
constexpr RangeDp kLevelDp[] = {{{}, kUnitLists[kLevel]}};
constexpr RangeDp kCondDp[] = {{{}, kUnitLists[kConductivity]}};
// The middle number is each channel's preset decimal places. Temperature has no unit list to
// consult.
constexpr ChannelDpRule kDpRules[] = {
    {kLevel, 3, kLevelDp, 1},
    {kTemperature, 2, nullptr, 0},
    {kConductivity, 1, kCondDp, 1},
};

// Record: temperature, level, conductivity as Float24; values in channel order.
constexpr RecordLayout kRecord{CXQP::kRecordLength, CXQP::kChannels, {3, 0, 6, 0},
                               RecordLayout::kNoIntervals};

constexpr uint32_t kCalPause = Logger::kServicePauseMs;
// Returned when the settings do not hold exactly kChannels channels.
constexpr int kChannelCount = -500;
constexpr int kBadArgument = -10;
constexpr int kRtItems = 10;  // most items a reply holds

bool BeginsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

template <size_t N>
void SetText(char (&dst)[N], const char* src) {
  // Copies through the codec's text reader, bounded by the destination's size N.
  BlockCodec::GetText(dst, N, reinterpret_cast<const uint8_t*>(src), std::strlen(src));
}

void SetParam(ChParam& p, const char* name, float value, const char* unit, uint8_t dp,
              float max, float min) {
  SetText(p.Name, name);
  p.Value = value;
  SetText(p.Unit, unit);
  p.Dp = dp;
  p.Max = max;
  p.Min = min;
}

}  // namespace

CXQP::CXQP(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength)
    : CondRainModel(port, protocol, address, addressLength, kMap, kArea, kRecordLength, kCapacity) {
  // Sizes CurrentSettings to three channels, which SettingsToBuf and WriteDefaultSettings require.
  CurrentSettings.SetSettingsCh(kChannels);
}

CXQP::~CXQP() = default;

// ---------------------------------------------------------------- block codec

int CXQP::SettingsFromBuf(LoggerSettings& target, const uint8_t* block) {
  target.SetSettingsCh(kChannels);
  const int rc = BlockCodec::Decode(kLayout, block, kBlockSize, target);
  if (rc != 0) return rc;
  // The threshold's bytes ride undecoded in the record's field.
  const uint32_t threshold = BlockCodec::GetU24(block + kThresholdAt);
  std::memcpy(&target.EventThreshold, &threshold, sizeof threshold);
  // The ChannelDp fields are encode-only, so decimal places come from the units instead.
  SetChDp(target);

  ChSettings& level = target.Channels[kLevel];
  level.SetNumParam(3);
  // The offset is stored in metres and shown in the level channel's unit; SettingsToBuf converts
  // it back to metres.
  float offset = Float24_F24ToReal(block + kOffsetAt);
  LevelUnitConFromM(&offset, level.Unit);
  SetParam(level.Params[0], "Offset", offset, level.Unit, level.Dp, 0, 0);
  // Altitude is always in metres, and its -300 to 5000 bounds match SetChParam's default level
  // range.
  SetParam(level.Params[1], "Altitude", Float24_F24ToReal(block + kAltitudeAt), "m", 0, 5000, -300);
  SetParam(level.Params[2], "Density", Float24_F24ToReal(block + kDensityAt), "kg/L", 2, 0, 0);
  ChSettings& cond = target.Channels[kConductivity];
  cond.SetNumParam(1);
  SetParam(cond.Params[0], "Temp. Coefficient", Float24_F24ToReal(block + kCoefficientAt), "%", 2,
           100, 0);
  return 0;
}

int CXQP::SettingsToBuf(uint8_t* block) {
  LoggerSettings& s = CurrentSettings;
  if (s.Channels.size() != kChannels) return kChannelCount;
  // Decimal places are recomputed before encoding because the block's dp fields are written from
  // them.
  SetChDp(s);
  const int rc = BlockCodec::Encode(kLayout, s, block, kBlockSize);
  if (rc != 0) return rc;
  uint32_t threshold = 0;
  std::memcpy(&threshold, &s.EventThreshold, sizeof threshold);
  BlockCodec::PutU24(block + kThresholdAt, threshold);

  // Only parameters that exist are written; any missing slot keeps the block's bytes as Encode
  // left them.
  std::vector<ChParam>& lp = s.Channels[kLevel].Params;
  if (lp.size() > 0) {
    float v = lp[0].Value;
    LevelUnitConToM(&v, lp[0].Unit);
    Float24_RealTo24(v, block + kOffsetAt);
  }
  if (lp.size() > 1) {
    float v = lp[1].Value;
    LevelUnitConToM(&v, lp[1].Unit);
    Float24_RealTo24(v, block + kAltitudeAt);
  }
  if (lp.size() > 2) Float24_RealTo24(lp[2].Value, block + kDensityAt);
  std::vector<ChParam>& cp = s.Channels[kConductivity].Params;
  if (!cp.empty()) {
    Float24_RealTo24(cp[0].Value, block + kCoefficientAt);
    // The coefficient's dp and unit are forced back to 2 and "%", whatever they held.
    cp[0].Dp = 2;
    SetText(cp[0].Unit, "%");
  }
  return 0;
}

int CXQP::GetSettings(const uint8_t* block) { return SettingsFromBuf(CurrentSettings, block); }

int CXQP::GetDataHeader(const uint8_t* headerAndBackup) {
  // headerAndBackup holds the data header block followed directly by the backup header at offset
  // kBlockSize.
  SettingsFromBuf(DataHeader, headerAndBackup);
  const FirstGenBackupHeader& bu = TakeBackupHeader(headerAndBackup + kBlockSize);
  // Only the diagnostic program keeps the block's own start and stop times; everyone else takes
  // the backup header's.
  if (!ModelVariant::Diagnostic()) {
    DataHeader.StartTime = bu.StartTime;
    DataHeader.StopTime = bu.StopTime;
  }
  // Only fixed-interval and schedule logs exist on this logger.
  m_log.SetLog(DataHeader, DataHeader.SampleMode == 0 || DataHeader.SampleMode == 2);
  return 0;
}

void CXQP::GenTSTable() {
  // The table is cleared first, so an invalid log leaves no table and nothing can match it.
  m_table.Clear();
  if (m_log.Valid()) FirstGenLog::GenerateTable(DataHeader, m_log.RangeCount(), &m_table);
}

// ---------------------------------------------------------------- settings operations

int CXQP::LoadSettings() {
  const int rc = LoadSettingsSpan();
  if (rc != 0) return rc;
  // The settings byte is not read: the record's mode byte 3 is always 1.
  SleepMs(kPause);
  // Set after the pause without reading the device.
  CurrentSettings.Mode3 = 1;
  return 0;
}

int CXQP::WriteDefaultSettings() {
  LoggerSettings& s = CurrentSettings;
  if (s.Channels.size() != kChannels) return kChannelCount;
  // Fixed-interval mode. The channels get their default names, units and dp before WriteSettings
  // sends them.
  s.SampleMode = 0;
  s.SampleRate = 6000;
  const struct {
    Channel ch;
    const char* name;
    const char* unit;
    uint8_t dp;
  } kDefaults[] = {{kLevel, "Level", "m", 3},
                   {kTemperature, "Temperature", "Deg C", 2},
                   {kConductivity, "Conductivity", "mS/cm", 3}};
  for (const auto& d : kDefaults) {
    SetText(s.Channels[d.ch].Name, d.name);
    SetText(s.Channels[d.ch].Unit, d.unit);
    s.Channels[d.ch].Dp = d.dp;
  }
  return WriteSettings();
}

// ---------------------------------------------------------------- data headers and download

int CXQP::SetupDLParam(int firstRecord, int lastRecord) {
  // A schedule log is only downloaded whole.
  if (DataHeader.SampleMode != 0) return 0;
  // Only fixed-interval logs can be narrowed; any other mode returns 0 and keeps the whole range.
  return m_log.Narrow(firstRecord, lastRecord);
}

// ---------------------------------------------------------------- conversion

int CXQP::NextConvert(LoggerLog& item) { return m_log.Convert(kRecord, m_table, DataHeader, item); }

// ---------------------------------------------------------------- units and parameters

int CXQP::GetChUnitList(std::vector<std::string>& list, int& count, int channel) {
  return ChannelUnits::GetChUnitList(kUnitLists, std::size(kUnitLists), list, count, channel);
}

int CXQP::SetChDp(LoggerSettings& settings) {
  if (settings.Channels.size() != kChannels) return kChannelCount;
  return ChannelUnits::SetChDp(kDpRules, std::size(kDpRules), settings);
}

int CXQP::SetChParam(int channel, int parameter, float value) {
  LoggerSettings& s = CurrentSettings;
  // Returns 0 for a rejected value and 1 for an accepted one.
  if (channel < 0 || channel >= kChannels || static_cast<size_t>(channel) >= s.Channels.size())
    return 0;
  std::vector<ChParam>& params = s.Channels[channel].Params;
  if (parameter < 0 || static_cast<size_t>(parameter) >= params.size()) return 0;
  // Temperature is accepted without any change.
  if (channel == kTemperature) return 1;
  ChParam& p = params[parameter];
  if (channel == kConductivity) {
    if (value < 0.0f || value > 100.0f) return 0;
    p.Value = value;
    return 1;
  }
  // Level parameter 1, altitude, uses these bounds; parameter 0 uses bounds for its unit and
  // parameter 2 for density.
  float lo = -300.0f, hi = 5000.0f;
  if (parameter == 0) {
    // Any unit beginning with "m" takes the metre range; "cm" does not begin with "m", so it
    // reaches the next test.
    if (BeginsWith(p.Unit, "m")) {
      lo = -300.0f, hi = 5000.0f;
    } else if (BeginsWith(p.Unit, "cm")) {
      lo = -30000.0f, hi = 500000.0f;
    } else {
      lo = -1000.0f, hi = 16400.0f;
    }
  } else if (parameter == 2) {
    lo = 0.899f, hi = 1.101f;
  }
  if (value < lo || value > hi) return 0;
  p.Value = value;
  // Density keeps its own Max and Min; offset and altitude record the bounds just checked.
  if (parameter != 2) {
    p.Max = hi;
    p.Min = lo;
  }
  return 1;
}

int CXQP::ChUnitConversion(int channel, const char* unit) {
  LoggerSettings& s = CurrentSettings;
  if (unit == nullptr || channel < 0 || static_cast<size_t>(channel) >= s.Channels.size())
    return kBadArgument;
  ChSettings& ch = s.Channels[channel];
  // The unit is set first, so the offset conversion below targets the new unit.
  SetText(ch.Unit, unit);
  if (channel == kLevel) {
    std::vector<ChParam>& p = ch.Params;
    if (p.size() > 1) {
      // Altitude is brought back to metres from whatever unit it held.
      LevelUnitCon(&p[1].Value, p[1].Unit, "m");
      SetText(p[1].Unit, "m");
    }
    if (!p.empty()) {
      // p[0].Unit still holds the old unit here, so the conversion runs from old to new before the
      // unit text is replaced.
      LevelUnitCon(&p[0].Value, p[0].Unit, ch.Unit);
      SetText(p[0].Unit, ch.Unit);
    }
  }
  SetChDp(s);
  return 0;
}

int CXQP::ParseRTReadings(const char* text, struct_CQ_Data* items, int capacity) {
  int count = 0;
  // At most kRtItems items are parsed, even when the caller's capacity is larger.
  rt_text_parsor(text, items, std::min(capacity, kRtItems), &count);
  // The logger sends temperature first.
  if (count > 2) std::swap(items[0], items[1]);
  return count;
}

int CXQP::ParseRT_RawReadings(const char* text, struct_CQ_Data* items, int capacity) {
  int count = 0;
  rt_text_parsor(text, items, std::min(capacity, kRtItems), &count);
  // The raw reply swaps both the 0/1 pair and the 3/4 pair, and only when at least six items
  // arrived.
  if (count > 5) {
    std::swap(items[0], items[1]);
    std::swap(items[3], items[4]);
  }
  return count;
}

// ---------------------------------------------------------------- calibration history

int CXQP::ReadCalSlot(CXQ_Cal_Record& record) {
  const int rc = ReadMemory(m_calWalk.Address(), CalRingWalk::kSlotSize);
  // A failed read finishes the walk, so a later NextReadCalRec returns kDone.
  if (rc != 0) {
    m_calWalk.Finish();
    return rc;
  }
  // A slot counts as found only when UpdateCalRecord returns 1.
  const bool found = record.UpdateCalRecord(Logger_buf_ptr()) == 1;
  const int result = m_calWalk.SlotRead(found);
  SleepMs(kCalPause);
  return result;
}

int CXQP::StartReadCalRec(CXQ_Cal_Record& record) {
  // Any earlier walk is ended first, so it cannot continue into this one.
  m_calWalk.Finish();
  int rc = Calibrate_Logger(0, 0);
  if (rc != 0) return rc;
  // No answer: the logger keeps no history.
  if (Logger_buf_len() == 0) return CalRingWalk::kDone;
  // A reply of one to three bytes cannot start the walk and returns -210.
  if (Logger_buf_len() < 4) return -210;
  SleepMs(kCalPause);
  m_calWalk.Begin(Logger_buf_ptr());
  return ReadCalSlot(record);
}

int CXQP::NextReadCalRec(CXQ_Cal_Record& record) {
  // Once the walk has finished, further calls return kDone without reading.
  if (m_calWalk.Finished()) return CalRingWalk::kDone;
  return ReadCalSlot(record);
}
