/*
 * Implements the rain logger on top of the Logger base. It decodes and encodes the one-channel
 * settings block, and it reads headers and tip data from the device, from hex images or from a
 * store through NGLogTransfer. It turns each stored 4-byte record into a log item that carries
 * only a time stamp. AfterDataHeader derives m_logRecords and m_records from DataHeader,
 * CutToStored lowers m_records to what the transfer actually stored, and conversion walks
 * m_convIndex up to m_records. So one of the header loads must come before a data load, and
 * StartConv_log_item must come before NextConv_log_item. Device work goes to ngservice with the
 * rain pause.
 */
#include "logger/models/newgen/DQ_NG.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "datafiles/hex_file_handler.h"
#include "logger/CQ_Utility.h"
#include "logger/Float24.h"
#include "logger/LoggerLog.h"
#include "logger/WQ_func.h"
#include "logger/models/newgen/DownloadRange.h"
#include "logger/models/newgen/MemoryFigures.h"
#include "logger/models/newgen/MemoryMap.h"
#include "logger/models/newgen/Service.h"
#include "logger/models/newgen/SettingsBlock.h"
#include "logger/models/common/ChannelUnits.h"
#include "logger/models/common/FreeRecords.h"

namespace {
constexpr UnitDp DQ_NG_CH1_UNIT_LST[] = {{"mm", 4}, {"in", 4}};
constexpr UnitDp DQ_NG_CH2_UNIT_LST[] = {{"mm", 4}, {"in", 4}};
constexpr UnitDpList kUnits[] = {{DQ_NG_CH1_UNIT_LST, 2}, {DQ_NG_CH2_UNIT_LST, 2}};
constexpr ChannelDpRule kRules[] = {{0, 4, nullptr, 0}};

// The only channel is index 0 of Channels, and the block keeps it in its channel-2 fields
// (kCh2Name, kCh2Unit, kCh2Dp).
constexpr int kRainCh = 0;
constexpr int kChannels = 1;
constexpr int kNoChannel = -10;
constexpr int kInvalidLog = -420;
// Every uncompressed record is this many bytes and holds a 32-bit tip time, which ConvertCurrent
// reads with GetU32; the byte counts of loads and CutToStored are divided or multiplied by it.
constexpr uint32_t kTipRecord = 4;
constexpr uint32_t kCapacity = 60000;  // tip records in the data area
constexpr int kReadingItems = 4;
constexpr float kMmPerInch = 25.4f;
constexpr float kCalMin = 0.0001f;
constexpr float kCalMax = 10.9999f;
constexpr uint8_t kCalDp = 4;
// Only this many bytes of EventThreshold go into the block and come back out of it.
constexpr uint32_t kThresholdBytes = 3;

// The "%.*s" format copies at most kUnitLen characters of unit, and snprintf truncates to dstSize
// - 1 and terminates when dstSize is above 0.
void CopyUnit(char* dst, size_t dstSize, const char* unit) {
  std::snprintf(dst, dstSize, "%.*s", int(ngblock::kUnitLen), unit);
}
}  // namespace

// Settings start with one channel, so the size checks in SettingsToBuf and WriteDefaultSettings
// pass before any block has been read.
DQ_NG::DQ_NG(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength)
    : Logger(port, protocol, address, addressLength), m_transfer(kChannels, ngservice::kRainPauseMs) {
  CurrentSettings.SetSettingsCh(kChannels);
  SetFirmwareMap(ngmap::kFirmwareMap);
}

DQ_NG::~DQ_NG() = default;

// ---------------------------------------------------------------- block codec

int DQ_NG::SettingsFromBuf(LoggerSettings& target, const uint8_t* block) {
  using namespace ngblock;
  target.SerialNum = 0;
  DecodeCommon(block, target);
  target.Flag = block[kFlag];
  target.EventCh = block[kEventCh];
  // The threshold bytes are carried as they stand in the field's first bytes.
  uint8_t threshold[sizeof target.EventThreshold] = {};
  std::memcpy(threshold, block + kThreshold, kThresholdBytes);
  // The field's bytes beyond the third are zero after a decode, whatever EventThreshold held
  // before.
  std::memcpy(&target.EventThreshold, threshold, sizeof threshold);
  target.SetSettingsCh(kChannels);
  ChSettings& rain = target.Channels[kRainCh];
  GetText(rain.Name, sizeof rain.Name, block + kCh2Name, kTextLen);
  GetUnit(rain.Unit, sizeof rain.Unit, block + kCh2Unit);
  rain.Dp = block[kCh2Dp];
  rain.SetNumParam(1);
  ChParam& cal = rain.Params[0];
  std::snprintf(cal.Name, sizeof cal.Name, "%s", "Rain Cal. Constant");
  // The Float24 constant is passed through LevelUnitConFrom_mm with the channel's unit, and
  // SettingsToBuf applies LevelUnitConTo_mm before it writes the value back.
  cal.Value = Float24_F24ToReal(block + kRainCal);
  LevelUnitConFrom_mm(&cal.Value, rain.Unit);
  // The constant keeps a unit of its own, which ChUnitConversion compares against a new unit to
  // decide whether to rescale.
  CopyUnit(cal.Unit, sizeof cal.Unit, rain.Unit);
  cal.Dp = kCalDp;
  // These bounds are the same ones SetChParam enforces.
  cal.Max = kCalMax;
  cal.Min = kCalMin;
  return 0;
}

int DQ_NG::SettingsToBuf(uint8_t* block) {
  using namespace ngblock;
  LoggerSettings& s = CurrentSettings;
  // A settings set with any other channel count returns before anything is written into block.
  if (s.Channels.size() != kChannels) return ngservice::kOtherLogger;
  EncodeCommon(s, block);
  block[kFlag] = s.Flag;
  block[kEventCh] = s.EventCh;
  std::memcpy(block + kThreshold, &s.EventThreshold, kThresholdBytes);
  ChSettings& rain = s.Channels[kRainCh];
  PutText(block + kCh2Name, kTextLen, rain.Name, sizeof rain.Name);
  PutText(block + kCh2Unit, kUnitLen, rain.Unit, sizeof rain.Unit);
  // SetChDp runs on the settings before rain.Dp is copied, so the block gets the decimal places
  // the kRules table gives.
  SetChDp(s);
  block[kCh2Dp] = rain.Dp;
  // With no parameters, the block's calibration bytes stay as EncodeCommon and the caller left
  // them.
  if (!rain.Params.empty()) {
    float mm = rain.Params[0].Value;
    // The conversion works on a copy, so CurrentSettings keeps the constant in the channel's unit.
    LevelUnitConTo_mm(&mm, rain.Unit);
    Float24_RealTo24(mm, block + kRainCal);
  }
  return 0;
}

int DQ_NG::GetSettings(const uint8_t* block) { return SettingsFromBuf(CurrentSettings, block); }

int DQ_NG::GetDataHeader(const uint8_t* block) { return SettingsFromBuf(DataHeader, block); }

// ---------------------------------------------------------------- settings

int DQ_NG::LoadSettings() {
  uint8_t block[ngmap::kBlockSize];
  int slot = 0;
  const int rc = ngservice::ReadCurrentBlock(*this, ngservice::kRainPauseMs, block, &slot);
  if (rc != 0) return rc;
  return GetSettings(block);
}

int DQ_NG::WriteSettings() {
  // The block is filled through the callback by SettingsToBuf, together with the serial number.
  return ngservice::WriteSettingsBlock(*this, ngservice::kRainPauseMs, CurrentSettings.SerialNum,
                                       [this](uint8_t* block) { return SettingsToBuf(block); });
}

int DQ_NG::StopLogger(const char* stopText) {
  return ngservice::StopChecked(*this, ngservice::kRainPauseMs, CurrentSettings.SerialNum, stopText);
}

int DQ_NG::WriteDefaultSettings() {
  LoggerSettings& s = CurrentSettings;
  if (s.Channels.size() != kChannels) return ngservice::kOtherLogger;
  // Defaults are mode 0 (uncompressed 4-byte records) and a rate of 100, with the name, "mm" and 4
  // decimals; the calibration parameter is left as it is.
  s.SampleMode = 0;
  s.SampleRate = 100;
  ChSettings& rain = s.Channels[kRainCh];
  std::snprintf(rain.Name, sizeof rain.Name, "%s", "Rain Fall");
  CopyUnit(rain.Unit, sizeof rain.Unit, "mm");
  rain.Dp = 4;
  return WriteSettings();
}

// ---------------------------------------------------------------- data header and transfer

void DQ_NG::AfterDataHeader() {
  const LoggerSettings& h = DataHeader;
  // Returns -1 when the header cannot be a rain log, and m_records is then set to 0.
  m_logRecords = NGRainLogRecords(h.SampleMode, h.NumLogs, h.StartAddress, h.EndAddress);
  m_records = m_logRecords > 0 ? static_cast<uint32_t>(m_logRecords) : 0;
}

int DQ_NG::LoadDataHeader(int logNumber) {
  if (logNumber < 0 || logNumber >= static_cast<int>(ngmap::kSlotCount)) return ngmap::kBadSlot;
  uint8_t block[ngmap::kBlockSize];
  const int rc = ngservice::ReadHeaderBlock(*this, logNumber, ngservice::kRainPauseMs, block);
  if (rc != 0) return rc;
  // SettingsFromBuf always returns 0, so its result is not checked.
  GetDataHeader(block);
  AfterDataHeader();
  return 0;
}

// Returns 1 and stores no range; StartLoadDataLog always takes the whole log.
int DQ_NG::SetupDLParam(int, int) { return 1; }

// Always -1: no record is looked up from a time stamp.
int DQ_NG::LogIDFromTS(uint32_t, uint16_t) { return -1; }

int DQ_NG::NumDL_Log() { return static_cast<int>(m_records); }

void DQ_NG::SelectExpansion() {
  m_transfer.SetExpansion(DataHeader.SampleMode == kCompressedMode ? NGLogTransfer::Expansion::kRain
                                                                   : NGLogTransfer::Expansion::kNone);
}

void DQ_NG::CutToStored() {
  // Example: with 1000 records in the header and 2002 bytes stored, held = 500 and m_records
  // becomes 500. The count is only ever lowered here.
  const uint64_t held = m_transfer.StoredBytes() / kTipRecord;
  if (held < m_records) m_records = static_cast<uint32_t>(held);
}

int DQ_NG::StartLoadDataLog() {
  // The header loaded last is not a log.
  if (m_logRecords < 0) return kInvalidLog;
  // Recomputing from the header resets m_records, which undoes a cut left by an earlier transfer.
  AfterDataHeader();
  SelectExpansion();
  const LoggerSettings& h = DataHeader;
  // Example: 1000 uncompressed records give 4000 bytes.
  uint64_t total = uint64_t(m_records) * kTipRecord;
  if (h.SampleMode == kCompressedMode) {
    const uint64_t span = ngmap::kArea.Span(h.StartAddress, h.EndAddress);
    // A compressed log reads every byte from start to end across the wrap. It reads nothing when
    // there are no records or when the span is larger than the data area.
    total = m_records == 0 || span > ngmap::kDataSize ? 0 : span;
  }
  const int rc = m_transfer.Start(*this, h.StartAddress, total);
  // A step may store fewer bytes than the header promised, so the record count follows the store
  // after each successful step.
  if (rc == 0) CutToStored();
  return rc;
}

int DQ_NG::ContinueLoadDataLog() {
  const int rc = m_transfer.Continue(*this);
  if (rc == 0) CutToStored();
  return rc;
}

int DQ_NG::StartMemDump(uint8_t* block256) { return m_transfer.DumpStart(*this, block256); }

int DQ_NG::ContinueMemDump(uint8_t* block256) { return m_transfer.DumpContinue(*this, block256); }

// ---------------------------------------------------------------- conversion

int DQ_NG::StartConv_log_item(LoggerLog& item) {
  m_convIndex = 0;
  return ConvertCurrent(item);
}

int DQ_NG::NextConv_log_item(LoggerLog& item) {
  ++m_convIndex;
  return ConvertCurrent(item);
}

int DQ_NG::ConvertCurrent(LoggerLog& item) {
  // The item is cleared first, so a failed read leaves an empty item.
  item.SetNumChannel(0);
  item.TimeStamp = 0;
  item.ms = 0;
  uint8_t rec[kTipRecord];
  // Reading past m_records or a failed store read ends the conversion with kInvalidLog.
  if (m_convIndex >= m_records || m_transfer.ReadStored(m_convIndex * kTipRecord, rec, kTipRecord) != 0)
    return kInvalidLog;
  // The item carries only the tip time, with no channel values.
  item.TimeStamp = ngblock::GetU32(rec);
  return 0;
}

// ---------------------------------------------------------------- images and stores

int DQ_NG::GetHexSettings(hex_file_handler& file) {
  uint8_t block[ngmap::kBlockSize];
  // Settings come from the block at slot 0 of the image.
  const int rc = file.ReadAddrhexData(ngmap::SlotAddress(0), block, ngmap::kBlockSize);
  if (rc != 0) return rc;
  return GetSettings(block);
}

int DQ_NG::GetHexDataHeader(int logNumber, hex_file_handler& file) {
  if (logNumber < 0 || logNumber >= static_cast<int>(ngmap::kSlotCount)) return ngmap::kBadSlot;
  uint8_t block[ngmap::kBlockSize];
  const int rc = file.ReadAddrhexData(ngmap::SlotAddress(logNumber), block, ngmap::kBlockSize);
  if (rc != 0) return rc;
  GetDataHeader(block);
  AfterDataHeader();
  return 0;
}

int DQ_NG::GetHexData(hex_file_handler& file, uint32_t size) {
  SelectExpansion();
  // The byte count the transfer returns is 64 bits wide and is narrowed to int for the caller.
  const int64_t taken = m_transfer.FromImage(file, DataHeader.StartAddress, size);
  CutToStored();
  return static_cast<int>(taken);
}

int DQ_NG::GetHexLog(int logNumber, hex_file_handler& file) {
  // Unlike the other loaders, this one answers 1 for a loaded log and 0 for any failure, and it
  // does not check GetHexData's result.
  if (logNumber < 0 || logNumber >= static_cast<int>(ngmap::kSlotCount)) return 0;
  if (GetHexSettings(file) != 0 || GetHexDataHeader(logNumber, file) != 0) return 0;
  const uint32_t s = DataHeader.StartAddress;
  const uint32_t e = DataHeader.EndAddress;
  // The addresses are checked before Span is used, and a header that is not a log is refused as
  // well.
  if (!ngmap::kArea.Contains(s) || !ngmap::kArea.Contains(e) || m_logRecords < 0) return 0;
  // The image data to read is the span from start to end, counted across the wrap.
  GetHexData(file, static_cast<uint32_t>(ngmap::kArea.Span(s, e)));
  return 1;
}

int DQ_NG::GetWQDRSettings(MMF_Handler& store) {
  uint8_t block[ngmap::kBlockSize];
  const int rc = store.MMF_Read(ngmap::kStoreSettings, block, ngmap::kBlockSize);
  if (rc != 0) return rc;
  return GetSettings(block);
}

int DQ_NG::GetWQDRDataHeader(MMF_Handler& store) {
  uint8_t block[ngmap::kBlockSize];
  const int rc = store.MMF_Read(ngmap::kStoreDataHeader, block, ngmap::kBlockSize);
  if (rc != 0) return rc;
  GetDataHeader(block);
  AfterDataHeader();
  return 0;
}

int DQ_NG::GetWQDRData(MMF_Handler& store, uint32_t size) {
  SelectExpansion();
  const int64_t taken = m_transfer.FromStore(store, ngmap::kStoreData, size);
  CutToStored();
  return static_cast<int>(taken);
}

int DQ_NG::GetWQDRLog(MMF_Handler& store, uint32_t size) {
  // The store's size is checked before anything is read from it.
  const int sizeRc = ngmap::CheckStoreLog(size, store.Size());
  if (sizeRc != 0) return sizeRc;
  int rc = GetWQDRSettings(store);
  if (rc == 0) rc = GetWQDRDataHeader(store);
  if (rc != 0) return rc;
  if (m_logRecords < 0) return kInvalidLog;
  // Data starts at kStoreData, so the bytes before it are not counted in the data size.
  return GetWQDRData(store, size - ngmap::kStoreData);
}

// ---------------------------------------------------------------- channel

int DQ_NG::GetChUnitList(std::vector<std::string>& list, int& count, int channel) {
  // Both unit lists offer "mm" and "in" with 4 decimals each.
  return ChannelUnits::GetChUnitList(kUnits, 2, list, count, channel);
}

int DQ_NG::SetChDp(LoggerSettings& settings) { return ChannelUnits::SetChDp(kRules, 1, settings); }

int DQ_NG::SetChParam(int channel, int parameter, float value) {
  LoggerSettings& s = CurrentSettings;
  // Returns 0 for a rejected channel, index or value and 1 once the value is set; the value is
  // taken in the constant's current unit, unconverted.
  if (channel != kRainCh || s.Channels.empty() || parameter < 0 ||
      parameter >= static_cast<int>(s.Channels[kRainCh].Params.size()))
    return 0;
  if (value < kCalMin || value > kCalMax) return 0;
  s.Channels[kRainCh].Params[parameter].Value = value;
  return 1;
}

int DQ_NG::ChUnitConversion(int channel, const char* unit) {
  LoggerSettings& s = CurrentSettings;
  if (channel < 0 || channel >= static_cast<int>(s.Channels.size()) || unit == nullptr) return kNoChannel;
  // The channel unit is stored exactly as given, while the constant's unit is normalised below.
  CopyUnit(s.Channels[channel].Unit, sizeof s.Channels[channel].Unit, unit);
  ChSettings& rain = s.Channels[kRainCh];
  if (rain.Params.empty()) return 0;
  // The constant follows the unit once: converting it again for a unit it
  // already has would scale it twice, and WriteSettings would store that.
  // It is in inches by the rule the block's decoder read it with, so "IN"
  // and "inch" from a logger count as inches too; the new unit goes by the
  // same rule as the encoder's, or a constant kept in inches under "MM"
  // would be written back as millimetres.
  ChParam& cal = rain.Params[0];
  const bool toInches = RainUnitIsInches(unit);
  if (RainUnitIsInches(cal.Unit) != toInches)
    cal.Value = toInches ? cal.Value / kMmPerInch : cal.Value * kMmPerInch;
  CopyUnit(cal.Unit, sizeof cal.Unit, toInches ? "in" : "mm");
  return 0;
}

int DQ_NG::ParseRTReadings(const char* text, struct_CQ_Data* items, int capacity) {
  int count = 0;
  // At most four items are parsed, whatever the capacity.
  rt_text_parsor(text, items, std::min(capacity, kReadingItems), &count);
  // A count below 1 is returned as it stands, and m_lastCount is left alone.
  if (count < 1) return count;
  // Item 0 is the tip counter; the programs show the tips since the last look.
  const float reading = items[0].Value();
  // The first reading after construction shows 0. For example, counts of 120 then 125 show 0 and
  // then 5.
  items[0].SetValue(m_lastCount == kNoReading ? 0.0f : reading - m_lastCount);
  m_lastCount = reading;
  return count;
}

int DQ_NG::ParseRT_RawReadings(const char* text, struct_CQ_Data* items, int capacity) {
  int count = 0;
  rt_text_parsor(text, items, std::min(capacity, kReadingItems), &count);
  // The raw readings come in swapped pairs: items 0 and 1, then 2 and 3, each pair only when the
  // text holds it.
  if (count > 1) std::swap(items[0], items[1]);
  if (count > 3) std::swap(items[2], items[3]);
  return count;
}

// ---------------------------------------------------------------- figures

int DQ_NG::FreeMemPercent() { return FreeRecordsPercent(kCapacity, DataHeader.NumLogs); }

int DQ_NG::FreeMem() { return FreeRecords(kCapacity, DataHeader.NumLogs); }

// Used bytes count every record as 4 uncompressed bytes.
int DQ_NG::UsedMemInBytes() { return static_cast<int>(DataHeader.NumLogs * kTipRecord); }

float DQ_NG::BatteryPercent(float voltage) { return NGSmallPackBatteryPercent(voltage); }

// ---------------------------------------------------------------- flash and service

int DQ_NG::Read_Logger_BL_info(struct_BL_param& info) { return ngservice::ReadBLInfoParts(*this, info); }

int DQ_NG::RetrieveInfoMem(struct_Info_FLASH_param& info) {
  return ngservice::RetrieveInfoMem(*this, info, ngservice::kRainPauseMs);
}

int DQ_NG::SendInfoMem(const struct_Info_FLASH_param& info) {
  return ngservice::SendInfoMem(*this, info, ngservice::kRainPauseMs);
}

int DQ_NG::UpdateFWinfo(const struct_Info_FLASH_param& newInfo) {
  return ngservice::UpdateFWinfo(*this, newInfo, ngservice::kRainPauseMs);
}

int DQ_NG::InfoMemErased(bool& erased) { return ngservice::InfoMemErased(*this, erased, ngservice::kRainPauseMs); }

int DQ_NG::VerifyPgmMem(uint32_t expectedSum) {
  return ngservice::VerifyPgmMem(*this, expectedSum, ngservice::kRainPauseMs);
}

int DQ_NG::VerifyBLMem(uint32_t expectedSum) {
  return ngservice::VerifyBLMem(*this, expectedSum, ngservice::kRainPauseMs);
}

int DQ_NG::UpdateDiagInfo(struct_diag_info& diag) { return ngservice::UpdateDiagInfo(*this, diag); }

// The unlock passes no pause, unlike the information-memory calls above.
int DQ_NG::UnlockPassword(uint8_t& mode) { return ngservice::Unlock(*this, ngservice::kStandardCodeKey, mode); }
