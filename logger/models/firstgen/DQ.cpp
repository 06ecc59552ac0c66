#include "logger/models/firstgen/DQ.h"

#include <algorithm>
#include <cstring>

#include "logger/CQ_Utility.h"
#include "logger/Float24.h"
#include "logger/LoggerLog.h"
#include "logger/WQ_func.h"
#include "logger/models/common/BlockCodec.h"
#include "logger/models/common/ChannelUnits.h"
#include "logger/models/common/RecordLayout.h"
#include "platform/Time.h"

namespace {

// ---- memory map ----
// The logger's block is read together with backup header 0 behind it, which
// a settings write puts back as it was.
constexpr uint32_t kSettingsSpan = DQ::kBlockSize + FirstGenLog::kBackupSize;  // 458
constexpr FirstGenMap kMap{DQ::kBlockSize, kSettingsSpan, 0x401AE};
constexpr LogArea kArea{0x1AE0, 0x3FC00};  // 254240 bytes

// ---- settings block ----
enum Channel : uint8_t { kRain = 0, kMaxRate = 1 };
constexpr uint16_t kCalConstantAt = 164;
constexpr uint16_t kEventChannelAt = 185;  // stored as it is, not inverted
constexpr uint16_t kThresholdAt = 186;
// The schedule area's last byte: the logger keeps mode byte 3 there while
// fewer than 30 entries are in use.
constexpr uint16_t kMode3InBlockAt = 429;

// The maximum-rate channel's fields come last: tip-time firmware has no such
// channel, and its layout ends before them, so they are neither read nor
// written.
constexpr BlockFieldEntry kFields[] = {
    {BlockField::Location, 4, 0, kDecodeEncode},
    {BlockField::SerialNum24, FirstGenLog::kSerialAt, 0, kDecodeOnly},
    {BlockField::BatteryLevel, 39, 0, kDecodeOnly},
    {BlockField::HardwareId, 41, 0, kDecodeOnly},
    {BlockField::ModelNum, 42, 0, kDecodeEncode},
    {BlockField::ProjectId, 50, 0, kDecodeEncode},
    {BlockField::ChannelName, 82, kRain, kDecodeEncode},
    {BlockField::ChannelUnit, 114, kRain, kDecodeEncode},
    {BlockField::ChannelDp, 120, kRain, kEncodeOnly},
    {BlockField::SampleRate, 170, 0, kDecodeEncode},
    {BlockField::SampleMode, 174, 0, kDecodeEncode},
    {BlockField::ModeByte2, 175, 0, kDecodeEncode},
    {BlockField::StartTime, 176, 0, kDecodeOnly},
    {BlockField::LastTime, 176, 0, kDecodeOnly},
    {BlockField::StopTime, 180, 0, kDecodeOnly},
    {BlockField::Schedule, 189, 0, kDecodeEncode},
    {BlockField::ChannelName, 122, kMaxRate, kDecodeEncode},
    {BlockField::ChannelUnit, 157, kMaxRate, kDecodeEncode},
    {BlockField::ChannelDp, 163, kMaxRate, kEncodeOnly},
};
constexpr size_t kMaxRateFields = 3;
constexpr BlockLayout kTwoValueLayout{DQ::kBlockSize, 2, kFields, std::size(kFields)};
constexpr BlockLayout kTipTimeLayout{DQ::kBlockSize, 1, kFields, std::size(kFields) - kMaxRateFields};

// ---- units ----
constexpr UnitDp DQ_CH1_UNIT_LST[] = {{"mm", 4}, {"in", 3}};
constexpr UnitDp DQ_CH2_UNIT_LST[] = {{"mm/hr", 4}, {"in/hr", 3}};
constexpr UnitDpList kUnitLists[] = {{DQ_CH1_UNIT_LST, std::size(DQ_CH1_UNIT_LST)},
                                     {DQ_CH2_UNIT_LST, std::size(DQ_CH2_UNIT_LST)}};

constexpr float kCalMin = 0.0001f, kCalMax = 10.9999f;
constexpr uint8_t kCalDp = 4;

// Two-value record: rainfall, then maximum rate.
constexpr RecordLayout kTwoValueRecord{6, 2, {0, 3, 0, 0}, RecordLayout::kNoIntervals};

constexpr int kChannelCount = -500;
constexpr int kBadArgument = -10;
constexpr int kOutside = -420;
constexpr int kRtItems = 10;  // most items a reply holds

template <size_t N>
void SetText(char (&dst)[N], const char* src) {
  BlockCodec::GetText(dst, N, reinterpret_cast<const uint8_t*>(src), std::strlen(src));
}

// A new object holds the two-value format until a decode says otherwise.
RainRecordFormat FirstFormat() { return RainRecordFormat::ForFirmware(0.0f); }

}  // namespace

DQ::DQ(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength)
    : CondRainModel(port, protocol, address, addressLength, kMap, kArea, FirstFormat().recordLength,
                    FirstFormat().capacity),
      m_format(FirstFormat()) {
  CurrentSettings.SetSettingsCh(m_format.channels);
}

DQ::~DQ() = default;

void DQ::SetFormat() {
  const RainRecordFormat f = RainRecordFormat::ForFirmware(CurrentSettings.FW_Version);
  if (f.tipTimes == m_format.tipTimes) return;
  m_format = f;
  m_log.SetFormat(f.recordLength, f.capacity);
  m_table = TimeStampTable(f.capacity);
}

// ---------------------------------------------------------------- block codec

int DQ::SettingsFromBuf(LoggerSettings& target, const uint8_t* block) {
  // The format follows the firmware on every decode, both ways.
  SetFormat();
  target.SetSettingsCh(m_format.channels);
  const BlockLayout& layout = m_format.tipTimes ? kTipTimeLayout : kTwoValueLayout;
  const int rc = BlockCodec::Decode(layout, block, kBlockSize, target);
  if (rc != 0) return rc;
  target.EventCh = block[kEventChannelAt];
  const uint32_t threshold = BlockCodec::GetU24(block + kThresholdAt);
  std::memcpy(&target.EventThreshold, &threshold, sizeof threshold);
  target.Mode3 = 1;
  SetChDp(target);
  ChSettings& rain = target.Channels[kRain];
  rain.SetNumParam(1);
  ChParam& p = rain.Params[0];
  SetText(p.Name, "Rain Cal. Constant");
  p.Value = Float24_F24ToReal(block + kCalConstantAt);
  SetText(p.Unit, rain.Unit);
  p.Dp = kCalDp;
  p.Max = kCalMax;
  p.Min = kCalMin;
  return 0;
}

int DQ::SettingsToBuf(uint8_t* block) {
  LoggerSettings& s = CurrentSettings;
  if (s.Channels.size() != m_format.channels) return kChannelCount;
  SetChDp(s);
  // Mode byte 3 goes in before the schedule, so a full schedule overwrites it.
  block[kMode3InBlockAt] = s.Mode3;
  const BlockLayout& layout = m_format.tipTimes ? kTipTimeLayout : kTwoValueLayout;
  const int rc = BlockCodec::Encode(layout, s, block, kBlockSize);
  if (rc != 0) return rc;
  block[kEventChannelAt] = s.EventCh;
  uint32_t threshold = 0;
  std::memcpy(&threshold, &s.EventThreshold, sizeof threshold);
  BlockCodec::PutU24(block + kThresholdAt, threshold);
  const std::vector<ChParam>& p = s.Channels[kRain].Params;
  if (!p.empty()) Float24_RealTo24(p[0].Value, block + kCalConstantAt);
  return 0;
}

int DQ::GetSettings(const uint8_t* block) { return SettingsFromBuf(CurrentSettings, block); }

int DQ::GetDataHeader(const uint8_t* headerAndBackup) {
  SettingsFromBuf(DataHeader, headerAndBackup);
  // The start and stop times stay as the data header's block gives them.
  TakeBackupHeader(headerAndBackup + kBlockSize);
  // Tip times carry their own time; two-value logs need a fixed-interval or
  // schedule table.
  const uint8_t mode = DataHeader.SampleMode;
  m_log.SetLog(DataHeader, m_format.tipTimes || mode == 0 || mode == 2);
  return 0;
}

void DQ::GenTSTable() {
  m_table.Clear();
  if (m_log.Valid() && !m_format.tipTimes)
    FirstGenLog::GenerateTable(DataHeader, m_log.RangeCount(), &m_table);
}

// ---------------------------------------------------------------- settings operations

int DQ::LoadSettings() {
  int rc = LoadSettingsSpan();
  if (rc != 0) return rc;
  // The settings byte is read as the logger's own tool reads it; its value
  // is not used.
  SleepMs(kPause);
  rc = ReadMemory(FirstGenLog::kMode3Addr, 1);
  if (rc != 0) return rc;
  CurrentSettings.Mode3 = 1;
  return 0;
}

int DQ::WriteDefaultSettings() {
  LoggerSettings& s = CurrentSettings;
  if (s.Channels.size() != m_format.channels) return kChannelCount;
  s.SampleMode = 0;
  s.SampleRate = 6000;
  SetText(s.Channels[kRain].Name, "Rainfall");
  SetText(s.Channels[kRain].Unit, "mm");
  s.Channels[kRain].Dp = 4;
  if (!m_format.tipTimes) {
    SetText(s.Channels[kMaxRate].Name, "Max Rainfall Rate");
    SetText(s.Channels[kMaxRate].Unit, "mm/hr");
    s.Channels[kMaxRate].Dp = 4;
  }
  return WriteSettings();
}

// ---------------------------------------------------------------- download range

int DQ::SetupDLParam(int firstRecord, int lastRecord) { return m_log.Narrow(firstRecord, lastRecord); }

// ---------------------------------------------------------------- conversion

int DQ::NextConvert(LoggerLog& item) {
  if (!m_format.tipTimes) return m_log.Convert(kTwoValueRecord, m_table, DataHeader, item);
  // A tip-time record is the event's time, seconds since 1970.
  item.SetNumChannel(0);
  item.TimeStamp = 0;
  item.ms = 0;
  uint8_t rec[4];
  const uint32_t index = m_log.ConvIndex();
  if (index < m_log.RangeFirst() || m_log.ReadStored(index - m_log.RangeFirst(), rec) != 0)
    return kOutside;
  item.TimeStamp = BlockCodec::GetU32(rec);
  return 0;
}

// ---------------------------------------------------------------- units and parameters

int DQ::GetChUnitList(std::vector<std::string>& list, int& count, int channel) {
  return ChannelUnits::GetChUnitList(kUnitLists, std::size(kUnitLists), list, count, channel);
}

int DQ::SetChDp(LoggerSettings& settings) {
  if (settings.Channels.empty()) return kChannelCount;
  // No preset: a rainfall unit outside the list keeps its places; the rate
  // channel follows the rainfall unit.
  uint8_t dp = 0;
  if (!ChannelUnits::DpForUnit(kUnitLists[kRain], settings.Channels[kRain].Unit, &dp)) return 0;
  settings.Channels[kRain].Dp = dp;
  if (!m_format.tipTimes && settings.Channels.size() > kMaxRate) settings.Channels[kMaxRate].Dp = dp;
  return 0;
}

int DQ::SetChParam(int channel, int parameter, float value) {
  LoggerSettings& s = CurrentSettings;
  if (channel < 0 || static_cast<size_t>(channel) >= std::min<size_t>(m_format.channels, s.Channels.size()))
    return 0;
  std::vector<ChParam>& params = s.Channels[channel].Params;
  if (parameter < 0 || static_cast<size_t>(parameter) >= params.size()) return 0;
  if (channel == kRain && parameter == 0) {
    if (value < kCalMin || value > kCalMax) return 0;
    params[0].Value = value;
  }
  return 1;
}

int DQ::ChUnitConversion(int channel, const char* unit) {
  LoggerSettings& s = CurrentSettings;
  if (unit == nullptr || channel < 0 || static_cast<size_t>(channel) >= s.Channels.size()) return kBadArgument;
  SetText(s.Channels[channel].Unit, unit);
  // One rule tells inches from millimetres on both sides, the one the
  // loggers' own units are read by: "IN" or "inch" from a logger is inches,
  // "MM" millimetres, and "in/hr" and "mm/hr" go by the same prefix.
  const bool toInches = RainUnitIsInches(s.Channels[channel].Unit);
  if (!m_format.tipTimes && s.Channels.size() > kMaxRate) {
    if (channel == kRain) SetText(s.Channels[kMaxRate].Unit, toInches ? "in/hr" : "mm/hr");
    if (channel == kMaxRate) SetText(s.Channels[kRain].Unit, toInches ? "in" : "mm");
  }
  std::vector<ChParam>& p = s.Channels[kRain].Params;
  if (p.empty() || std::strcmp(p[0].Unit, s.Channels[kRain].Unit) == 0) return 0;
  // The constant is converted only when the new unit is of the other
  // system, so a second inch unit ("inches" after "in") does not convert it
  // twice, and one the logger spelt "IN" is converted when it goes to "mm".
  const bool inInches = RainUnitIsInches(p[0].Unit);
  if (toInches && !inInches) LevelUnitConFrom_mm(&p[0].Value, "in");
  if (!toInches && inInches) LevelUnitConTo_mm(&p[0].Value, "in");
  SetText(p[0].Unit, toInches ? "in" : "mm");
  return 0;
}

int DQ::ParseRTReadings(const char* text, struct_CQ_Data* items, int capacity) {
  int count = 0;
  rt_text_parsor(text, items, std::min(capacity, kRtItems), &count);
  return count;
}

int DQ::ParseRT_RawReadings(const char* text, struct_CQ_Data* items, int capacity) {
  return ParseRTReadings(text, items, capacity);
}
