/*
 * Turns the 480-byte block into the level logger's settings and data headers and back, then
 * downloads, cuts and converts the log records. GetSettings sets m_barometric from the model text
 * before decoding, and that flag picks the unit lists, the decimal-place rules and whether the
 * level offset exists. Each data-header reader ends in AfterDataHeader, which sets m_logRecords,
 * the time-stamp table, m_range and the event base. StartLoadDataLog or the image and store
 * readers then fill m_transfer, and StartConv_log_item and NextConv_log_item read records back
 * through m_range. The flash and service calls pass straight to ngservice with the level pause.
 */
#include "logger/models/newgen/TQ_NG.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "datafiles/hex_file_handler.h"
#include "logger/CQ_Utility.h"
#include "logger/Float24.h"
#include "logger/LoggerLog.h"
#include "logger/WQ_func.h"
#include "logger/mmf_handler.h"
#include "logger/models/newgen/MemoryFigures.h"
#include "logger/models/newgen/MemoryMap.h"
#include "logger/models/newgen/Service.h"
#include "logger/models/newgen/SettingsBlock.h"
#include "logger/models/common/ChannelUnits.h"
#include "platform/Time.h"

namespace {

// Unit lists and the decimal places that go with them, by model range.
constexpr UnitDp TQ_NG_Z5_DP_LST[] = {{"m", 4}, {"cm", 2}, {"ft", 4}, {"kPa", 4}, {"bar", 4}, {"psi", 4}};
constexpr UnitDp TQ_NG_Z10_DP_LST[] = {{"m", 4}, {"cm", 2}, {"ft", 4}, {"kPa", 4}, {"bar", 4}, {"psi", 4}};
constexpr UnitDp TQ_NG_Z100_DP_LST[] = {{"m", 3}, {"cm", 1}, {"ft", 3}, {"kPa", 3}, {"bar", 3}, {"psi", 3}};
constexpr UnitDp TQ_NG_BARO_DP_LST[] = {{"kPa", 4}, {"mbar", 4}, {"psi", 4}};
constexpr UnitDp TQ_NG_CH2_UNIT_LST[] = {{"\xB0" "C", 3}, {"\xB0" "F", 3}};
// Each entry pairs up to three model texts with a place list; the final entry names no model, like
// the single entry of kBaroRanges.
constexpr RangeDp kLevelRanges[] = {
    {{"Z100", "Z200", nullptr}, {TQ_NG_Z100_DP_LST, 6}},
    {{"Z10", "Z20", "Z30"}, {TQ_NG_Z10_DP_LST, 6}},
    {{nullptr, nullptr, nullptr}, {TQ_NG_Z5_DP_LST, 6}},
};
constexpr RangeDp kBaroRanges[] = {{{nullptr, nullptr, nullptr}, {TQ_NG_BARO_DP_LST, 3}}};
// Going by TQ_APEX_PT's rules, the second number is the preset places: 3 for a level unit outside
// the lists, and temperature is always 3.
constexpr ChannelDpRule kLevelRules[] = {{0, 3, kLevelRanges, 3}, {1, 3, nullptr, 0}};
constexpr ChannelDpRule kBaroRules[] = {{0, 3, kBaroRanges, 1}, {1, 3, nullptr, 0}};
// The level and barometric unit lists, in list order (the units of the
// place lists above).
constexpr UnitDpList TQ_NG_CH1_UNIT_LST = {TQ_NG_Z5_DP_LST, 6};
constexpr UnitDpList TQ_NG_B_CH1_UNIT_LST = {TQ_NG_BARO_DP_LST, 3};
// Indexed by channel: entry 0 holds the level (or barometric) units, entry 1 the two temperature
// units; the second numbers are the list lengths.
constexpr UnitDpList kLevelUnits[] = {TQ_NG_CH1_UNIT_LST, {TQ_NG_CH2_UNIT_LST, 2}};
constexpr UnitDpList kBaroUnits[] = {TQ_NG_B_CH1_UNIT_LST, {TQ_NG_CH2_UNIT_LST, 2}};
// Pressure units: the level offset means nothing there and is written as 0.
const char* const kPressureUnits[] = {"kPa", "bar", "psi"};

// kNoChannel comes back from SetChDp and ChUnitConversion, kInvalidLog from the transfer,
// conversion and time-table steps, and kReadingItems caps how many real-time readings are parsed.
constexpr int kLevelCh = 0;
constexpr int kTempCh = 1;
constexpr int kChannels = 2;
constexpr uint8_t kOffsetDpAfterConversion = 2;
constexpr int kNoChannel = -10;
constexpr int kInvalidLog = -420;
constexpr int kReadingItems = 4;
constexpr float kBatteryFull = 1400.0f;

struct ValueRange {
  float min, max;
};

// Compares only as many characters as the prefix has, so "cm" begins with "c", and an empty prefix
// matches any text.
bool BeginsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Copies at most kUnitLen (6) characters and at most dstSize - 1, then zeroes the rest of dst, so
// the result is always terminated; for example a 2-character unit into an 8-byte field leaves 6
// NUL bytes.
void CopyUnit(char* dst, size_t dstSize, const char* unit) {
  const size_t n = std::min(strnlen(unit, ngblock::kUnitLen), dstSize - 1);
  std::memcpy(dst, unit, n);
  std::memset(dst + n, 0, dstSize - n);
}

// Allowed offset bounds in the parameter's own unit; any unit not beginning with "m" or "cm", such
// as "ft", gets the last range.
ValueRange OffsetRange(const char* unit) {
  if (BeginsWith(unit, "m")) return {-300.0f, 5000.0f};
  if (BeginsWith(unit, "cm")) return {-30000.0f, 500000.0f};
  return {-1000.0f, 16400.0f};
}

// Mode 1 is event timing, modes 2 and 4 schedule timing, and 0, 3 and every other value
// fixed-interval timing.
LevelTiming::Mode TimingMode(uint8_t mode) {
  switch (mode) {
    case 1: return LevelTiming::Mode::kEvent;
    case 2:
    case 4: return LevelTiming::Mode::kSchedule;
    default: return LevelTiming::Mode::kFixed;
  }
}

}  // namespace

// Both the transfer and the record set are sized for two channels; the time-stamp table is bounded
// by kNGLevelMaxRecords.
TQ_NG::TQ_NG(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength)
    : Logger(port, protocol, address, addressLength),
      m_transfer(kChannels, ngservice::kLevelPauseMs),
      m_timeTable(kNGLevelMaxRecords) {
  CurrentSettings.SetSettingsCh(kChannels);
  SetFirmwareMap(ngmap::kFirmwareMap);
}

TQ_NG::~TQ_NG() = default;

// ---------------------------------------------------------------- block codec

void TQ_NG::DecodeBlock(LoggerSettings& target, const uint8_t* block) {
  using namespace ngblock;
  DecodeCommon(block, target);
  // Any nonzero flag byte becomes 1.
  target.Flag = block[kFlag] != 0 ? 1 : 0;
  // Stored inverted: 0 names the temperature channel.
  target.EventCh = block[kEventCh] == 0 ? kTempCh : kLevelCh;
  target.EventThreshold = Float24_F24ToReal(block + kThreshold);
  // Sets the record to two channels before the channel entries are taken by reference.
  target.SetSettingsCh(kChannels);
  ChSettings& level = target.Channels[kLevelCh];
  ChSettings& temp = target.Channels[kTempCh];
  GetText(temp.Name, sizeof temp.Name, block + kCh2Name, kTextLen);
  GetUnit(temp.Unit, sizeof temp.Unit, block + kCh2Unit);
  GetText(level.Name, sizeof level.Name, block + kCh1Name, kTextLen);
  GetUnit(level.Unit, sizeof level.Unit, block + kCh1Unit);
  // The decimal-place bytes are never read: places come from the unit and model rules.
  SetChDp(target);
}

int TQ_NG::SettingsFromBuf(LoggerSettings& target, const uint8_t* block) {
  DecodeBlock(target, block);
  // A barometric logger has no offset parameter, so its level channel keeps no parameters from
  // here.
  if (m_barometric) return 0;
  ChSettings& level = target.Channels[kLevelCh];
  level.SetNumParam(1);
  ChParam& offset = level.Params[0];
  std::strncpy(offset.Name, "Offset", sizeof offset.Name - 1);
  // The block holds the offset in metres of water; it is converted into the level channel's unit
  // and given the channel's places.
  offset.Value = Float24_F24ToReal(block + ngblock::kOffset);
  LevelUnitConFromM(&offset.Value, level.Unit);
  CopyUnit(offset.Unit, sizeof offset.Unit, level.Unit);
  offset.Dp = level.Dp;
  return 0;
}

int TQ_NG::EncodeBlock(uint8_t* block) {
  using namespace ngblock;
  LoggerSettings& s = CurrentSettings;
  // Nothing is written to the block when the record does not have exactly two channels.
  if (s.Channels.size() != kChannels) return kRecordMismatch;
  EncodeCommon(s, block);
  block[kFlag] = s.Flag != 0 ? 1 : 0;
  // Inverse of the decode: the level channel is stored as 1 and temperature as 0, so EventCh 1
  // encodes to 0 and decodes back to 1.
  block[kEventCh] = s.EventCh == kLevelCh ? 1 : 0;
  Float24_RealTo24(s.EventThreshold, block + kThreshold);
  const ChSettings& level = s.Channels[kLevelCh];
  const ChSettings& temp = s.Channels[kTempCh];
  PutText(block + kCh2Name, kTextLen, temp.Name, sizeof temp.Name);
  PutText(block + kCh2Unit, kUnitLen, temp.Unit, sizeof temp.Unit);
  PutText(block + kCh1Name, kTextLen, level.Name, sizeof level.Name);
  PutText(block + kCh1Unit, kUnitLen, level.Unit, sizeof level.Unit);
  // Recomputes CurrentSettings' places from the units before the place bytes are written, so the
  // bytes follow the rules rather than whatever places the record held.
  SetChDp(s);
  block[kCh2Dp] = temp.Dp;
  block[kCh1Dp] = level.Dp;
  return 0;
}

void TQ_NG::PutParam(const ChSettings& channel, int index, uint8_t* field) {
  // An index past the parameter list leaves the field's bytes as they were.
  if (index < static_cast<int>(channel.Params.size()))
    Float24_RealTo24(channel.Params[index].Value, field);
}

int TQ_NG::SettingsToBuf(uint8_t* block) {
  const int rc = EncodeBlock(block);
  // A failed encode or a barometric logger returns before the offset and density are touched.
  if (rc != 0 || m_barometric) return rc;
  const ChSettings& level = CurrentSettings.Channels[kLevelCh];
  bool pressure = false;
  // A level unit beginning with kPa, bar or psi counts as pressure.
  for (const char* unit : kPressureUnits) pressure = pressure || BeginsWith(level.Unit, unit);
  if (pressure) {
    Float24_RealTo24(0.0f, block + ngblock::kOffset);
  } else if (!level.Params.empty()) {
    float metres = level.Params[0].Value;
    LevelUnitConToM(&metres, level.Params[0].Unit);
    Float24_RealTo24(metres, block + ngblock::kOffset);
  }
  // Density is always written as 1.0 for a level logger.
  Float24_RealTo24(1.0f, block + ngblock::kDensity);
  return 0;
}

int TQ_NG::GetSettings(const uint8_t* block) {
  // The flag is set before decoding so that SetChDp inside the decode uses the barometric or level
  // rules.
  m_barometric = ngblock::ModelIs(block, kBarometricModel);
  return SettingsFromBuf(CurrentSettings, block);
}

// Data headers leave m_barometric as the last GetSettings set it.
int TQ_NG::GetDataHeader(const uint8_t* block) { return SettingsFromBuf(DataHeader, block); }

// ---------------------------------------------------------------- settings

int TQ_NG::LoadSettings() {
  uint8_t block[ngmap::kBlockSize];
  int slot = 0;
  // The slot the current block came from is not used further here.
  const int rc = ngservice::ReadCurrentBlock(*this, ngservice::kLevelPauseMs, block, &slot);
  if (rc != 0) return rc;
  return GetSettings(block);
}

int TQ_NG::WriteSettings() {
  // The callback encodes into the block ngservice supplies, so its kRecordMismatch or other result
  // is what ngservice receives.
  return ngservice::WriteSettingsBlock(*this, ngservice::kLevelPauseMs, CurrentSettings.SerialNum,
                                       [this](uint8_t* block) { return SettingsToBuf(block); });
}

int TQ_NG::StopLogger(const char* stopText) {
  return ngservice::StopChecked(*this, ngservice::kLevelPauseMs, CurrentSettings.SerialNum, stopText);
}

int TQ_NG::WriteDefaultSettings() {
  LoggerSettings& s = CurrentSettings;
  // Requires the two-channel record, like EncodeBlock; the names, units and places are then set
  // and the record written.
  if (s.Channels.size() != kChannels) return kRecordMismatch;
  s.SampleMode = 0;
  s.SampleRate = 100;
  ChSettings& level = s.Channels[kLevelCh];
  ChSettings& temp = s.Channels[kTempCh];
  std::snprintf(level.Name, sizeof level.Name, "%s", "Level");
  CopyUnit(level.Unit, sizeof level.Unit, "m");
  // These places may be replaced by the SetChDp call in EncodeBlock before the block is written.
  level.Dp = 4;
  std::snprintf(temp.Name, sizeof temp.Name, "%s", "Temperature");
  CopyUnit(temp.Unit, sizeof temp.Unit, "\xB0" "C");
  temp.Dp = 3;
  return WriteSettings();
}

// ---------------------------------------------------------------- data header

void TQ_NG::TakeDataHeader(const uint8_t* block) {
  GetDataHeader(block);
  // Images and stores give no compression table, so the previous log's table is dropped and none
  // is read.
  m_compTable.Clear();
  AfterDataHeader();
}

void TQ_NG::AfterDataHeader() {
  const LoggerSettings& h = DataHeader;
  // Must precede GenTSTable, which reads m_logRecords; a negative count yields a range of zero
  // records.
  m_logRecords = NGLevelLogRecords(h.SampleMode, h.NumLogs, h.StartAddress, h.EndAddress);
  GenTSTable();
  const uint32_t n = m_logRecords > 0 ? static_cast<uint32_t>(m_logRecords) : 0;
  m_range = NGWholeRange(n, h.StartAddress, h.EndAddress);
  // Event times count from the header's start time until SetLastEventTS replaces the base.
  m_eventBaseSec = h.StartTime;
  m_eventBaseMs = 0;
}

int TQ_NG::LoadDataHeader(int logNumber) {
  // Slot numbers run from 0 to kSlotCount - 1; others return kBadSlot before any read.
  if (logNumber < 0 || logNumber >= static_cast<int>(ngmap::kSlotCount)) return ngmap::kBadSlot;
  uint8_t block[ngmap::kBlockSize];
  const int rc = ngservice::ReadHeaderBlock(*this, logNumber, ngservice::kLevelPauseMs, block);
  if (rc != 0) return rc;
  GetDataHeader(block);
  m_compTable.Clear();
  const LoggerSettings& h = DataHeader;
  // The table is read only for a compressed mode whose header describes at least one record.
  if (NGCompressedMode(h.SampleMode) &&
      NGLevelLogRecords(h.SampleMode, h.NumLogs, h.StartAddress, h.EndAddress) > 0)
    LoadCompTable();
  AfterDataHeader();
  return 0;
}

int TQ_NG::LoadCompTable() {
  return m_compTable.Load(
      [this](uint32_t address, uint32_t count, uint8_t* out) {
        return ngservice::Read(*this, address, count, out);
      },
      ngservice::kLevelPauseMs, DataHeader.StartAddress, DataHeader.EndAddress,
      DataHeader.NumLogs);
}

int TQ_NG::GenTSTable() {
  // Cleared first, so a header with no records leaves an empty table and returns 0.
  m_timeTable.Clear();
  if (m_logRecords <= 0) return 0;
  const LoggerSettings& h = DataHeader;
  TimingEntry entries[LevelTiming::kMaxEntries];
  // All kMaxEntries schedule entries are copied; how many count is given separately by
  // ScheduleCount.
  for (unsigned i = 0; i < LevelTiming::kMaxEntries; ++i)
    entries[i] = {h.Schedule[i].Rate, h.Schedule[i].Duration};
  LevelTiming t;
  t.mode = TimingMode(h.SampleMode);
  t.start = h.StartTime;
  t.rate = h.SampleRate;
  t.schedule = entries;
  t.count = h.ScheduleCount;
  t.repeat = h.Flag != 0;
  t.rule125AtStart = true;
  // A table that cannot be generated makes the result kInvalidLog.
  return m_timeTable.GenerateLevel(t, static_cast<uint32_t>(m_logRecords)) ? 0 : kInvalidLog;
}

int TQ_NG::SetupDLParam(int firstRecord, int lastRecord) {
  // A negative record number or a header that is not a log returns 0 and leaves m_range unchanged;
  // 1 means NGNarrowRange narrowed it.
  if (firstRecord < 0 || lastRecord < 0 || m_logRecords < 0) return 0;
  const LoggerSettings& h = DataHeader;
  return NGNarrowRange(h.SampleMode, static_cast<uint32_t>(m_logRecords), h.StartAddress,
                       h.EndAddress, m_compTable, firstRecord, lastRecord, &m_range)
             ? 1
             : 0;
}

int TQ_NG::NumDL_Log() { return static_cast<int>(m_range.count); }

int TQ_NG::LogIDFromTS(uint32_t seconds, uint16_t milliseconds) {
  return m_timeTable.Find(seconds, milliseconds);
}

void TQ_NG::SetLastEventTS(uint32_t seconds, uint16_t milliseconds) {
  m_eventBaseSec = seconds;
  m_eventBaseMs = milliseconds;
}

// ---------------------------------------------------------------- transfer

void TQ_NG::SelectExpansion() {
  m_transfer.SetExpansion(NGCompressedMode(DataHeader.SampleMode) ? NGLogTransfer::Expansion::kLevel
                                                                  : NGLogTransfer::Expansion::kNone);
}

int TQ_NG::StartLoadDataLog() {
  if (m_logRecords < 0) return kInvalidLog;
  SelectExpansion();
  // An empty range asks for zero bytes.
  const uint32_t total = m_range.count == 0 ? 0 : NGTransferBytes(DataHeader.SampleMode, m_range);
  const int rc = m_transfer.Start(*this, m_range.startAddress, total);
  if (rc == 0) CutRangeToStored();
  return rc;
}

int TQ_NG::ContinueLoadDataLog() {
  const int rc = m_transfer.Continue(*this);
  if (rc == 0) CutRangeToStored();
  return rc;
}

void TQ_NG::CutRangeToStored() {
  // Whole records received: stored bytes divided by the mode's record length.
  const uint64_t held = m_transfer.StoredBytes() / NGRecordLength(DataHeader.SampleMode);
  if (m_range.count == 0) return;
  // For example, with storeFirst 100 and 50 records held, the last held record is 149; a range 120
  // to 200 becomes 120 to 149 with count 30, and a range starting at 150 or later becomes empty.
  if (held == 0 || m_range.storeFirst + held <= m_range.first) {
    m_range.count = 0;
    return;
  }
  const uint64_t lastHeld = m_range.storeFirst + held - 1;
  if (m_range.last > lastHeld) {
    m_range.last = static_cast<uint32_t>(lastHeld);
    m_range.count = m_range.last - m_range.first + 1;
  }
}

int TQ_NG::StartMemDump(uint8_t* block256) {
  return m_transfer.DumpStart(*this, block256);
}

int TQ_NG::ContinueMemDump(uint8_t* block256) {
  return m_transfer.DumpContinue(*this, block256);
}

// ---------------------------------------------------------------- conversion

int TQ_NG::StartConv_log_item(LoggerLog& item) {
  // Conversion starts at the range's first record with the event total reset, so
  // StartConv_log_item must come before NextConv_log_item.
  m_convIndex = m_range.first;
  m_eventCount = 0;
  return ConvertCurrent(item);
}

int TQ_NG::NextConv_log_item(LoggerLog& item) {
  ++m_convIndex;
  return ConvertCurrent(item);
}

int TQ_NG::ConvertCurrent(LoggerLog& item) {
  item.SetNumChannel(kChannels);
  item.TimeStamp = 0;
  item.ms = 0;
  const uint8_t mode = DataHeader.SampleMode;
  const uint32_t len = NGRecordLength(mode);
  // Indexes outside the range, below the first stored record or in an empty range give kInvalidLog
  // with a zero time stamp.
  if (m_range.count == 0 || m_convIndex < m_range.first || m_convIndex > m_range.last ||
      m_convIndex < m_range.storeFirst)
    return kInvalidLog;
  uint8_t rec[10];
  // A record's stored offset is its distance from storeFirst times the record length; rec holds
  // the longest record, the 10-byte event one.
  if (m_transfer.ReadStored((m_convIndex - m_range.storeFirst) * len, rec, len) != 0)
    return kInvalidLog;
  const uint8_t* temp = rec;
  const uint8_t* level = rec + 3;
  // An event record begins with a 4-byte count, then temperature at 4 and level at 7; other
  // records hold temperature at 0 and level at 3.
  if (mode == 1) {
    // Counts accumulate, so counts 5 then 3 give event times for 5 and 8 from the base.
    m_eventCount += ngblock::GetU32(rec);
    const TimeStamp t = TimeStampTable::EventTime(m_eventBaseSec, m_eventCount, DataHeader.SampleRate);
    item.TimeStamp = t.sec;
    item.ms = t.ms;
    temp = rec + 4;
    level = rec + 7;
  } else {
    TimeStamp t;
    if (!m_timeTable.Get(m_convIndex, &t)) return kInvalidLog;
    item.TimeStamp = t.sec;
    item.ms = t.ms;
  }
  item.Value[kLevelCh] = Float24_F24ToReal(level);
  item.Value[kTempCh] = Float24_F24ToReal(temp);
  // Places are copied only when the header has both channels.
  if (DataHeader.Channels.size() == kChannels) {
    item.Dp[kLevelCh] = DataHeader.Channels[kLevelCh].Dp;
    item.Dp[kTempCh] = DataHeader.Channels[kTempCh].Dp;
  }
  return 0;
}

// ---------------------------------------------------------------- images and stores

int TQ_NG::GetHexSettings(hex_file_handler& file) {
  uint8_t block[ngmap::kBlockSize];
  // The settings are read from slot 0's address in the image.
  const int rc = file.ReadAddrhexData(ngmap::SlotAddress(0), block, ngmap::kBlockSize);
  if (rc != 0) return rc;
  return GetSettings(block);
}

int TQ_NG::GetHexDataHeader(int logNumber, hex_file_handler& file) {
  if (logNumber < 0 || logNumber >= static_cast<int>(ngmap::kSlotCount)) return ngmap::kBadSlot;
  uint8_t block[ngmap::kBlockSize];
  const int rc = file.ReadAddrhexData(ngmap::SlotAddress(logNumber), block, ngmap::kBlockSize);
  if (rc != 0) return rc;
  TakeDataHeader(block);
  return 0;
}

int TQ_NG::GetHexData(hex_file_handler& file, uint32_t size) {
  SelectExpansion();
  // Returns the bytes taken from the image, narrowed to int.
  const int64_t taken = m_transfer.FromImage(file, DataHeader.StartAddress, size);
  CutRangeToStored();
  return static_cast<int>(taken);
}

int TQ_NG::GetHexLog(int logNumber, hex_file_handler& file) {
  // Returns 1 on success and 0 on any failure rather than an error code.
  if (logNumber < 0 || logNumber >= static_cast<int>(ngmap::kSlotCount)) return 0;
  if (GetHexSettings(file) != 0) return 0;
  if (GetHexDataHeader(logNumber, file) != 0) return 0;
  const uint32_t s = DataHeader.StartAddress;
  const uint32_t e = DataHeader.EndAddress;
  // Both addresses must lie in the data area; the size is the span kArea computes between them.
  if (!ngmap::kArea.Contains(s) || !ngmap::kArea.Contains(e) || m_logRecords < 0) return 0;
  GetHexData(file, static_cast<uint32_t>(ngmap::kArea.Span(s, e)));
  return 1;
}

int TQ_NG::GetWQDRSettings(MMF_Handler& store) {
  uint8_t block[ngmap::kBlockSize];
  const int rc = store.MMF_Read(ngmap::kStoreSettings, block, ngmap::kBlockSize);
  if (rc != 0) return rc;
  return GetSettings(block);
}

int TQ_NG::GetWQDRDataHeader(MMF_Handler& store) {
  uint8_t block[ngmap::kBlockSize];
  const int rc = store.MMF_Read(ngmap::kStoreDataHeader, block, ngmap::kBlockSize);
  if (rc != 0) return rc;
  TakeDataHeader(block);
  return 0;
}

int TQ_NG::GetWQDRData(MMF_Handler& store, uint32_t size) {
  SelectExpansion();
  const int64_t taken = m_transfer.FromStore(store, ngmap::kStoreData, size);
  CutRangeToStored();
  return static_cast<int>(taken);
}

int TQ_NG::GetWQDRLog(MMF_Handler& store, uint32_t size) {
  // The size is checked against the store before anything is read.
  const int sizeRc = ngmap::CheckStoreLog(size, store.Size());
  if (sizeRc != 0) return sizeRc;
  int rc = GetWQDRSettings(store);
  if (rc != 0) return rc;
  rc = GetWQDRDataHeader(store);
  if (rc != 0) return rc;
  if (m_logRecords < 0) return kInvalidLog;
  // The data size excludes the bytes before the store's data offset.
  return GetWQDRData(store, size - ngmap::kStoreData);
}

// ---------------------------------------------------------------- channels

int TQ_NG::GetChUnitList(std::vector<std::string>& list, int& count, int channel) {
  return ChannelUnits::GetChUnitList(m_barometric ? kBaroUnits : kLevelUnits, kChannels, list, count,
                                     channel);
}

int TQ_NG::SetChDp(LoggerSettings& settings) {
  // Fewer than two channels gives kNoChannel and changes no places.
  if (settings.Channels.size() < kChannels) return kNoChannel;
  return m_barometric ? ChannelUnits::SetChDp(kBaroRules, 2, settings)
                      : ChannelUnits::SetChDp(kLevelRules, 2, settings);
}

int TQ_NG::SetChParam(int channel, int parameter, float value) {
  LoggerSettings& s = CurrentSettings;
  // Returns 0 for a rejected channel, parameter or value and for any barometric logger.
  if (channel < 0 || channel >= kChannels || channel >= static_cast<int>(s.Channels.size()) ||
      parameter < 0 || parameter >= static_cast<int>(s.Channels[channel].Params.size()) ||
      m_barometric)
    return 0;
  // A temperature parameter is accepted without any change.
  if (channel == kTempCh) return 1;
  ChParam& p = s.Channels[kLevelCh].Params[parameter];
  const ValueRange r = OffsetRange(p.Unit);
  // For example, with the parameter in "cm", 600000 is rejected and 400000 is stored with bounds
  // -30000 to 500000.
  if (value < r.min || value > r.max) return 0;
  p.Value = value;
  p.Dp = s.Channels[kLevelCh].Dp;
  p.Max = r.max;
  p.Min = r.min;
  return 1;
}

int TQ_NG::ChUnitConversion(int channel, const char* unit) {
  LoggerSettings& s = CurrentSettings;
  if (channel < 0 || channel >= static_cast<int>(s.Channels.size()) || unit == nullptr)
    return kNoChannel;
  ChSettings& ch = s.Channels[channel];
  CopyUnit(ch.Unit, sizeof ch.Unit, unit);
  // Only the level channel carries an offset to convert; other channels just take the unit.
  if (channel != kLevelCh) return 0;
  if (!m_barometric && !ch.Params.empty()) {
    ChParam& offset = ch.Params[0];
    bool pressure = false;
    // Here a pressure unit must match exactly, not only by prefix.
    for (const char* p : kPressureUnits) pressure = pressure || std::strcmp(ch.Unit, p) == 0;
    if (pressure) {
      offset.Value = 0.0f;
      offset.Dp = 0;
    } else {
      // Converts the offset from its previous unit into the new one before the offset's unit is
      // replaced.
      LevelUnitCon(&offset.Value, offset.Unit, ch.Unit);
      offset.Dp = kOffsetDpAfterConversion;
    }
    CopyUnit(offset.Unit, sizeof offset.Unit, ch.Unit);
  }
  SetChDp(s);
  return 0;
}

int TQ_NG::ParseRTReadings(const char* text, struct_CQ_Data* items, int capacity) {
  int count = 0;
  rt_text_parsor(text, items, std::min(capacity, kReadingItems), &count);
  // The logger sends temperature first; item 0 is the level.
  if (count > 1) std::swap(items[0], items[1]);
  return count;
}

int TQ_NG::ParseRT_RawReadings(const char* text, struct_CQ_Data* items, int capacity) {
  int count = 0;
  rt_text_parsor(text, items, std::min(capacity, kReadingItems), &count);
  // Raw readings swap in pairs and only when at least four items arrived; fewer are returned in
  // the logger's order.
  if (count > 3) {
    std::swap(items[0], items[1]);
    std::swap(items[2], items[3]);
  }
  return count;
}

// ---------------------------------------------------------------- figures

int TQ_NG::FreeMemPercent() {
  // Memory figures come from the loaded data header, not the current settings.
  const LoggerSettings& h = DataHeader;
  return NGLevelFreeMemPercent(h.SampleMode, h.NumLogs, h.StartAddress, h.EndAddress);
}

int TQ_NG::FreeMem() {
  const LoggerSettings& h = DataHeader;
  return NGLevelFreeMem(h.SampleMode, h.NumLogs, h.StartAddress, h.EndAddress);
}

int TQ_NG::UsedMemInBytes() { return NGLevelUsedMemInBytes(DataHeader.SampleMode, DataHeader.NumLogs); }

// For example, 700 gives 50 percent and 1400 gives 100.
float TQ_NG::BatteryPercent(float voltage) { return voltage * 100.0f / kBatteryFull; }

// ---------------------------------------------------------------- flash and service

int TQ_NG::Read_Logger_BL_info(struct_BL_param& info) { return ngservice::ReadBLInfoBlock(*this, info); }

int TQ_NG::RetrieveInfoMem(struct_Info_FLASH_param& info) {
  return ngservice::RetrieveInfoMem(*this, info, ngservice::kLevelPauseMs);
}

int TQ_NG::SendInfoMem(const struct_Info_FLASH_param& info) {
  return ngservice::SendInfoMem(*this, info, ngservice::kLevelPauseMs);
}

int TQ_NG::UpdateFWinfo(const struct_Info_FLASH_param& newInfo) {
  return ngservice::UpdateFWinfo(*this, newInfo, ngservice::kLevelPauseMs);
}

int TQ_NG::InfoMemErased(bool& erased) { return ngservice::InfoMemErased(*this, erased, ngservice::kLevelPauseMs); }

int TQ_NG::VerifyPgmMem(uint32_t expectedSum) {
  return ngservice::VerifyPgmMem(*this, expectedSum, ngservice::kLevelPauseMs);
}

int TQ_NG::VerifyBLMem(uint32_t expectedSum) {
  return ngservice::VerifyBLMem(*this, expectedSum, ngservice::kLevelPauseMs);
}

int TQ_NG::UpdateDiagInfo(struct_diag_info& diag) { return ngservice::UpdateDiagInfo(*this, diag); }

int TQ_NG::ClearLifeTimeParam() { return ngservice::ClearLifeTimeParam(*this); }

int TQ_NG::ClearBeta_Text_LED() { return ngservice::ClearBetaTextLED(*this); }

// TQ_APEX_PT overrides this with its own code key.
int TQ_NG::UnlockPassword(uint8_t& mode) { return ngservice::Unlock(*this, ngservice::kStandardCodeKey, mode); }
