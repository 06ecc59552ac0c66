/*
 * Drives the first-generation level logger. It decodes and encodes the settings block through a
 * field table, plus three Float24 level parameters handled outside it, and reads data headers from
 * the device, a memory image or a handheld store. Each header load runs GetDataHeader and then
 * AfterDataHeader, which checks the log, rebuilds the time-stamp table and resets the range.
 * SetupDLParam may narrow that range before the transfer fills the scratch store. Conversion
 * starts at StartConv_log_item and steps with NextConv_log_item, timing fixed and schedule records
 * from the table and event records from accumulated intervals. m_barometric, set by every decode,
 * decides whether density is a parameter.
 */
#include "logger/models/firstgen/TQ.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "datafiles/hex_file_handler.h"
#include "logger/CQ_Utility.h"
#include "logger/Float24.h"
#include "logger/LoggerLog.h"
#include "logger/WQ_func.h"
#include "logger/models/common/BlockCodec.h"
#include "logger/models/common/FreeRecords.h"
#include "logger/models/common/ChannelUnits.h"
#include "logger/models/common/ModelVariant.h"
#include "logger/models/common/RecordLayout.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"

namespace {

constexpr uint32_t kPause = Logger::kPauseFirstGenMs;
constexpr uint32_t kDumpPause = Logger::kServicePauseMs;
constexpr uint32_t kPiece = Logger::kMemBlockMax;
constexpr uint8_t kLevel = 0;
constexpr uint8_t kTemp = 1;
constexpr uint8_t kChannels = 2;
constexpr int kNoStore = -10;
constexpr int kBadChannel = -10;
// Answered both for failed loads and for an invalid header.
constexpr int kReadFailed = -420;
constexpr int kMismatch = -500;
// Answered for a short reply and for a log number beyond the slots.
constexpr int kShortReply = -210;

// Settings block: the plain fields. The level parameters at 154, 164 and 167
// carry units of their own and are handled beside the walk.
constexpr BlockFieldEntry kFields[] = {
    {BlockField::Location, 4, 0, kDecodeEncode},
    {BlockField::SerialNum24, 36, 0, kDecodeOnly},
    {BlockField::BatteryLevel, 39, 0, kDecodeOnly},
    {BlockField::HardwareId, 41, 0, kDecodeOnly},
    {BlockField::ModelNum, 42, 0, kDecodeEncode},
    {BlockField::ProjectId, 50, 0, kDecodeEncode},
    {BlockField::ChannelName, 82, kTemp, kDecodeEncode},
    {BlockField::ChannelUnit, 114, kTemp, kDecodeEncode},
    {BlockField::ChannelDp, 120, kTemp, kEncodeOnly},
    {BlockField::ChannelName, 122, kLevel, kDecodeEncode},
    {BlockField::ChannelUnit, 157, kLevel, kDecodeEncode},
    {BlockField::ChannelDp, 163, kLevel, kEncodeOnly},
    {BlockField::SampleRate, 170, 0, kDecodeEncode},
    {BlockField::SampleMode, 174, 0, kDecodeEncode},
    {BlockField::ModeByte2, 175, 0, kDecodeEncode},
    {BlockField::StartTime, 176, 0, kDecodeOnly},
    {BlockField::LastTime, 176, 0, kDecodeOnly},
    {BlockField::StopTime, 180, 0, kDecodeOnly},
    {BlockField::FlagBool, 184, 0, kDecodeEncode},
    {BlockField::EventChannelInverted, 185, 0, kDecodeEncode},
    {BlockField::EventThreshold, 186, 0, kDecodeEncode},
    {BlockField::Schedule, 189, 0, kDecodeEncode},
};
// Drives BlockCodec over kBlockSize bytes for both channels. Entries marked kDecodeOnly are never
// written back, and kEncodeOnly decimal places are never read.
constexpr BlockLayout kLayout{TQ::kBlockSize, kChannels, kFields, std::size(kFields)};
// The three Float24 level parameters, stored in metres.
constexpr uint32_t kOffsetAt = 154;
constexpr uint32_t kAltitudeAt = 164;
constexpr uint32_t kDensityAt = 167;
constexpr uint32_t kSerialAt = 36;
constexpr uint32_t kModelAt = 42;
// Compared byte for byte with the four model bytes at 42, with no terminator.
constexpr char kBarometricModel[4] = {'Z', '1', '.', '5'};

// Sampling modes of this generation.
constexpr uint8_t kModeFixed = 0;
// Event records are 10 bytes; fixed and schedule records are 6.
constexpr uint8_t kModeEvent = 1;
constexpr uint8_t kModeSchedule = 2;

// Both layouts have two channels; only the event layout reports intervals.
constexpr RecordLayout kRecord{6, 2, {3, 0}, RecordLayout::kNoIntervals};
constexpr RecordLayout kEventRecord{10, 2, {7, 4}, 0};

// Level units and their decimal places by model range.
constexpr UnitDp TQ_Z5_DP_LST[] = {{"m", 4}, {"cm", 2}, {"ft", 4}};
constexpr UnitDp TQ_Z10_DP_LST[] = {{"m", 4}, {"cm", 2}, {"ft", 4}};
constexpr UnitDp TQ_Z100_DP_LST[] = {{"m", 3}, {"cm", 1}, {"ft", 3}};
constexpr UnitDp TQ_CH2_UNIT_LST[] = {{"Deg C", 3}};
// Level decimal places by model range. The last entry, which names no model, holds the same lists
// as the Z10 entry.
constexpr RangeDp kLevelRanges[] = {
    {{"Z100", "Z200", nullptr}, {TQ_Z100_DP_LST, std::size(TQ_Z100_DP_LST)}},
    {{"Z10", "Z20", "Z30"}, {TQ_Z10_DP_LST, std::size(TQ_Z10_DP_LST)}},
    {{nullptr, nullptr, nullptr}, {TQ_Z5_DP_LST, std::size(TQ_Z5_DP_LST)}},
};
constexpr ChannelDpRule kDpRules[] = {
    {kLevel, 3, kLevelRanges, std::size(kLevelRanges)},
    {kTemp, 3, nullptr, 0},
};
constexpr UnitDpList kUnitLists[] = {{TQ_Z5_DP_LST, std::size(TQ_Z5_DP_LST)}, {TQ_CH2_UNIT_LST, std::size(TQ_CH2_UNIT_LST)}};

// Limits of the level parameters, by unit.
struct Limits {
  float min, max;
};
// Offset and altitude limits in each level unit; density has its own fixed limits.
constexpr Limits kMetres{-300.0f, 5000.0f};
constexpr Limits kCentimetres{-30000.0f, 500000.0f};
constexpr Limits kFeet{-1000.0f, 16400.0f};
constexpr Limits kDensity{0.899f, 1.101f};

// A prefix match, so any unit text starting with "m" takes the metre limits.
bool Begins(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Any unit not starting with "m" or "cm", feet included, gets the feet limits.
Limits OffsetLimits(const char* unit) {
  if (Begins(unit, "m")) return kMetres;
  if (Begins(unit, "cm")) return kCentimetres;
  return kFeet;
}

// Clears the whole field and copies at most size - 1 bytes, so the text is always terminated and a
// longer one is cut.
void SetText(char* field, size_t size, const char* text) {
  std::memset(field, 0, size);
  std::strncpy(field, text, size - 1);
}

// The parameter is reset first, so fields not set here are left at their defaults.
void SetParam(ChParam& p, const char* name, float value, const char* unit, uint8_t dp, float max, float min) {
  p = ChParam{};
  SetText(p.Name, sizeof p.Name, name);
  SetText(p.Unit, sizeof p.Unit, unit);
  p.Value = value;
  p.Dp = dp;
  p.Max = max;
  p.Min = min;
}

void Swap(struct_CQ_Data* items, int a, int b) { std::swap(items[a], items[b]); }

// The reading commands answer at most four values.
constexpr int kReadingItems = 4;

}  // namespace

TQ::TQ(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength)
    : TQ(port, protocol, address, addressLength, kCapacity) {}

// The table and the header check share recordLimit; the loader uses the level area and the
// first-generation pause.
TQ::TQ(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength, uint32_t recordLimit)
    : Logger(port, protocol, address, addressLength),
      m_recordLimit(recordLimit),
      m_table(recordLimit),
      m_loader(kArea, kPause) {
  CurrentSettings.SetSettingsCh(kChannels);
  SetFLASH_Base_Addr(kDefaultFlashBase);
  SetPGM_base_addr(kDefaultPgmStart);
  SetBL_Base_Addr(kDefaultBLStart);
}

TQ::~TQ() {
  m_table.Clear();
  m_store.CloseMMF();
}

// ---------------------------------------------------------------- blocks

void TQ::BU_HDR_FromBuf(struct_BU_Hdr& header, const uint8_t* bytes) { DecodeBackupHeader(bytes, header); }

// The barometric flag is set before the decode because the parameter count depends on it. SetChDp
// runs before the parameters are built, so the offset takes the decimal places of the level's
// unit.
void TQ::SettingsFromBuf(LoggerSettings& target, const uint8_t* block) {
  m_barometric = std::memcmp(block + kModelAt, kBarometricModel, sizeof kBarometricModel) == 0;
  target.SetSettingsCh(kChannels);
  BlockCodec::Decode(kLayout, block, kBlockSize, target);
  SetChDp(target);

  ChSettings& level = target.Channels[kLevel];
  level.SetNumParam(m_barometric ? 2 : 3);
  // Converted from metres to the level's unit. Altitude is shown in feet only when the level unit
  // begins with "ft", and in metres otherwise.
  float offset = Float24_F24ToReal(block + kOffsetAt);
  LevelUnitConFromM(&offset, level.Unit);
  SetParam(level.Params[0], "Offset", offset, level.Unit, level.Dp, 0.0f, 0.0f);
  float altitude = Float24_F24ToReal(block + kAltitudeAt);
  if (Begins(level.Unit, "ft")) {
    LevelUnitConFromM(&altitude, "ft");
    SetParam(level.Params[1], "Altitude", altitude, "ft", 0, kFeet.max, kFeet.min);
  } else {
    SetParam(level.Params[1], "Altitude", altitude, "m", 0, kMetres.max, kMetres.min);
  }
  if (!m_barometric)
    SetParam(level.Params[2], "Density", Float24_F24ToReal(block + kDensityAt), "kg/L", 2, 0.0f, 0.0f);
}

void TQ::GetSettings(const uint8_t* block) { SettingsFromBuf(CurrentSettings, block); }

// Needs exactly two channels, or answers -500 with the block untouched. SetChDp runs first, so the
// encoded decimal places match the units. Offset and altitude are converted back to metres.
int TQ::SettingsToBuf(uint8_t* block) {
  LoggerSettings& s = CurrentSettings;
  if (s.Channels.size() != kChannels) return kMismatch;
  SetChDp(s);
  const int rc = BlockCodec::Encode(kLayout, s, block, kBlockSize);
  if (rc != 0) return rc;
  const ChSettings& level = s.Channels[kLevel];
  // Parameters are stored in metres; one that the record lacks keeps the
  // device's bytes.
  if (level.Params.size() > 0) {
    float v = level.Params[0].Value;
    LevelUnitConToM(&v, level.Params[0].Unit);
    Float24_RealTo24(v, block + kOffsetAt);
  }
  if (level.Params.size() > 1) {
    float v = level.Params[1].Value;
    LevelUnitConToM(&v, level.Params[1].Unit);
    Float24_RealTo24(v, block + kAltitudeAt);
  }
  // A barometric model always stores a density of 1.0, whatever its parameters hold.
  if (m_barometric)
    Float24_RealTo24(1.0f, block + kDensityAt);
  else if (level.Params.size() > 2)
    Float24_RealTo24(level.Params[2].Value, block + kDensityAt);
  return 0;
}

void TQ::GetDataHeader(const uint8_t* bytes) {
  SettingsFromBuf(DataHeader, bytes);
  // The backup header follows the block in bytes, and its addresses, count and times replace the
  // block's own.
  BU_HDR_FromBuf(m_buHdr, bytes + kBlockSize);
  DataHeader.StartAddress = m_buHdr.StartAddress;
  DataHeader.EndAddress = m_buHdr.EndAddress;
  DataHeader.NumLogs = m_buHdr.NumLogs;
  // The diagnostic program's data files carry the block's own times.
  if (!ModelVariant::Diagnostic()) {
    DataHeader.StartTime = m_buHdr.StartTime;
    DataHeader.StopTime = m_buHdr.StopTime;
  }
}

// ---------------------------------------------------------------- device

int TQ::ReadBlock(uint32_t address, uint32_t count, uint8_t* out) {
  // Every paced read waits the pause before its command.
  SleepMs(kPause);
  return ReadInto(address, count, out);
}

int TQ::ReadInto(uint32_t address, uint32_t count, uint8_t* out) {
  const int rc = ReadMemory(address, count);
  if (rc != 0) return rc;
  // A reply shorter than asked answers -210, and out is left untouched.
  if (Logger_buf_len() < count) return kShortReply;
  std::memcpy(out, Logger_buf_ptr(), count);
  return 0;
}

// Two reads into one buffer: kPiece bytes at the settings address, then kSettingsSecondLen bytes
// right behind them.
int TQ::ReadSettingsBlock(uint8_t* buf458) {
  int rc = ReadBlock(kSettingsAddr, kPiece, buf458);
  if (rc == 0) rc = ReadBlock(kSettingsSecondAddr, kSettingsSecondLen, buf458 + kPiece);
  return rc;
}

int TQ::CheckSerial(const uint8_t* block) const {
  const uint32_t onDevice = BlockCodec::GetU24(block + kSerialAt);
  // The device's 24-bit serial must equal the one in CurrentSettings, or the answer is -500.
  return static_cast<uint32_t>(CurrentSettings.SerialNum) == onDevice ? 0 : kMismatch;
}

// Runs in order: status, settings block, next backup header, decode, mode byte 3. A failed
// mode-byte read answers its error after CurrentSettings is already decoded, with Mode3 unchanged.
int TQ::LoadSettings() {
  SleepMs(kPause);
  struct_M_cmd_param status{};
  int rc = LoggerStatus(status);
  if (rc != 0) return rc;
  uint8_t buf[kBlockWithBackup];
  rc = ReadSettingsBlock(buf);
  if (rc != 0) return rc;
  // The backup header of the next slot is read as the logger's own software
  // does; nothing here needs its contents.
  uint8_t backup[kBackupHeaderSize];
  rc = ReadBlock(NextBackupAddress(status.LogSlot), kBackupHeaderSize, backup);
  if (rc != 0) return rc;
  GetSettings(buf);
  uint8_t mode3 = 0;
  rc = ReadBlock(kModeByte3Addr, 1, &mode3);
  if (rc != 0) return rc;
  CurrentSettings.Mode3 = mode3;
  return 0;
}

// The block read from the device is patched by SettingsToBuf, so bytes it does not set keep their
// values. A serial mismatch answers -500 before any write, and mode byte 3 goes last.
int TQ::WriteSettings() {
  uint8_t buf[kBlockWithBackup];
  int rc = ReadSettingsBlock(buf);
  if (rc != 0) return rc;
  rc = CheckSerial(buf);
  if (rc != 0) return rc;
  rc = SettingsToBuf(buf);
  if (rc != 0) return rc;
  SleepMs(kPause);
  rc = WriteMemory(kSettingsAddr, buf, kPiece);
  if (rc != 0) return rc;
  SleepMs(kPause);
  rc = WriteMemory(kSettingsSecondAddr, buf + kPiece, kSettingsSecondLen);
  if (rc != 0) return rc;
  SleepMs(kPause);
  return WriteMemory(kModeByte3Addr, &CurrentSettings.Mode3, 1);
}

int TQ::StopLogger(const char* stopText) {
  // The stop opens with the block read at once; every later step waits the
  // pause, the serial-number check included, so R follows the last read
  // after two of them.
  uint8_t buf[kBlockWithBackup];
  // The first read has no pause, unlike ReadBlock.
  int rc = ReadInto(kSettingsAddr, kPiece, buf);
  if (rc == 0) rc = ReadBlock(kSettingsSecondAddr, kSettingsSecondLen, buf + kPiece);
  if (rc != 0) return rc;
  SleepMs(kPause);
  rc = CheckSerial(buf);
  if (rc != 0) return rc;
  SleepMs(kPause);
  return Logger::StopLogger(stopText);
}

// Ends with a full WriteSettings, so the serial check applies. SettingsToBuf runs SetChDp, which
// may replace these decimal places from the unit rules.
int TQ::WriteDefaultSettings() {
  LoggerSettings& s = CurrentSettings;
  if (s.Channels.size() != kChannels) return kMismatch;
  s.SampleMode = kModeFixed;
  s.SampleRate = 6000;
  SetText(s.Channels[kLevel].Name, sizeof s.Channels[kLevel].Name, "Level");
  SetText(s.Channels[kLevel].Unit, sizeof s.Channels[kLevel].Unit, "m");
  s.Channels[kLevel].Dp = 5;
  SetText(s.Channels[kTemp].Name, sizeof s.Channels[kTemp].Name, "Temperature");
  SetText(s.Channels[kTemp].Unit, sizeof s.Channels[kTemp].Unit, "Deg C");
  s.Channels[kTemp].Dp = 3;
  return WriteSettings();
}

int TQ::UnlockWithCode(const char* key, uint8_t& mode) {
  uint32_t code = 0;
  // A missing code answers -10 and sends no command; the local copy is cleared after the command.
  if (!SettingsStore::Instance().GetAccessCode(key, &code)) return kNoStore;
  const int rc = Logger::UnlockPassword(code, mode);
  code = 0;
  return rc;
}

int TQ::UnlockPassword(uint8_t& mode) { return UnlockWithCode("tq", mode); }

// ---------------------------------------------------------------- figures

int TQ::UsedMemInBytes() {
  const uint32_t n = DataHeader.NumLogs;
  // Records times 10 bytes in event mode and times 6 otherwise: 100 fixed-mode records give 600.
  return static_cast<int>(DataHeader.SampleMode == kModeEvent ? n * 10u : n * 6u);
}

int TQ::FreeMem() {
  // Event logs are measured against their own capacity.
  const uint32_t cap = DataHeader.SampleMode == kModeEvent ? kEventCapacity : kCapacity;
  return FreeRecords(cap, DataHeader.NumLogs);
}

int TQ::FreeMemPercent() {
  const uint32_t cap = DataHeader.SampleMode == kModeEvent ? kEventCapacity : kCapacity;
  return FreeRecordsPercent(cap, DataHeader.NumLogs);
}

float TQ::BatteryPercent(float voltage) { return voltage * 100.0f / 1400.0f; }

float TQ::SmallBatteryPercent(float voltage) {
  const double full = 2800.0 / 3.0;
  // Capped at 100 percent once the voltage reaches full.
  if (voltage >= full) return 100.0f;
  return static_cast<float>(voltage * 100.0 / full);
}

// ---------------------------------------------------------------- data header

uint32_t TQ::RecordLength() const { return DataHeader.SampleMode == kModeEvent ? 10 : 6; }

// Clearing first leaves an invalid header with an empty table. m_logRecords must already be set,
// because it sizes the table.
void TQ::GenTSTable() {
  m_table.Clear();
  if (!m_headerValid) return;
  LevelTiming t;
  t.mode = DataHeader.SampleMode == kModeEvent      ? LevelTiming::Mode::kEvent
           : DataHeader.SampleMode == kModeSchedule ? LevelTiming::Mode::kSchedule
                                                    : LevelTiming::Mode::kFixed;
  t.start = DataHeader.StartTime;
  t.rate = DataHeader.SampleRate;
  TimingEntry entries[LevelTiming::kMaxEntries];
  const unsigned count = std::min<unsigned>(DataHeader.ScheduleCount, LevelTiming::kMaxEntries);
  for (unsigned i = 0; i < count; ++i) entries[i] = {DataHeader.Schedule[i].Rate, DataHeader.Schedule[i].Duration};
  t.schedule = entries;
  t.count = count;
  // A non-zero Flag repeats the schedule.
  t.repeat = DataHeader.Flag != 0;
  t.rule125AtStart = false;
  m_table.GenerateLevel(t, m_logRecords);
}

void TQ::InitDLParamFromDataHdr() {
  m_rangeCount = m_logRecords;
  m_rangeFirst = 0;
  // rangeLast is 0 for an empty log; rangeCount of 0 is what marks it empty.
  m_rangeLast = m_logRecords > 0 ? m_logRecords - 1 : 0;
  m_rangeStart = DataHeader.StartAddress;
  m_recordsStored = 0;
}

// Only modes 0, 1 and 2 are accepted. m_headerValid and m_logRecords are set before GenTSTable and
// InitDLParamFromDataHdr, which both read them.
void TQ::AfterDataHeader() {
  const uint8_t mode = DataHeader.SampleMode;
  const bool modeValid = mode == kModeFixed || mode == kModeEvent || mode == kModeSchedule;
  const int64_t n = LogLoader::CheckHeader(kArea, DataHeader.StartAddress, DataHeader.EndAddress, modeValid,
                                           DataHeader.NumLogs, m_recordLimit, RecordLength());
  m_headerValid = n >= 0;
  // A failed check or an empty log leaves 0 records.
  m_logRecords = n > 0 ? static_cast<uint32_t>(n) : 0;
  m_loader.Reset();
  GenTSTable();
  InitDLParamFromDataHdr();
  m_eventBaseSec = DataHeader.StartTime;
  m_eventBaseMs = 0;
}

int TQ::LoadDataHeader(int logNumber) {
  // A bad log number answers -210 before any read.
  if (logNumber < 0 || logNumber >= static_cast<int>(kLogSlots)) return kShortReply;
  const uint32_t at = kBlockSize * static_cast<uint32_t>(logNumber);
  uint8_t buf[kBlockWithBackup];
  SleepMs(kPause);
  int rc = ReadBlock(at, kPiece, buf);
  // The header is read in two pieces, kPiece and then kHeaderSecondLen, and its backup header is
  // placed at kBlockSize.
  if (rc == 0) rc = ReadBlock(at + kPiece, kHeaderSecondLen, buf + kPiece);
  if (rc == 0)
    rc = ReadBlock(kBackupBase + kBackupHeaderSize * static_cast<uint32_t>(logNumber), kBackupHeaderSize,
                   buf + kBlockSize);
  if (rc != 0) return rc;
  GetDataHeader(buf);
  AfterDataHeader();
  // The event base takes the backup header's start time here even in the diagnostic variant, where
  // DataHeader keeps the block's own time.
  m_eventBaseSec = m_buHdr.StartTime;
  return 0;
}

// Example: first 2 and last 5 in fixed mode give a count of 4 and a start of StartAddress + 12,
// wrapped into the area. A bad bound answers 0 with the range unchanged. An accepted range clears
// the stored count.
int TQ::SetupDLParam(int firstRecord, int lastRecord) {
  if (!m_headerValid || firstRecord < 0 || lastRecord < firstRecord ||
      static_cast<uint32_t>(lastRecord) >= m_logRecords)
    return 0;
  const uint32_t a = static_cast<uint32_t>(firstRecord), b = static_cast<uint32_t>(lastRecord);
  m_rangeStart = kArea.Wrap(uint64_t{DataHeader.StartAddress} + uint64_t{RecordLength()} * a);
  m_rangeFirst = a;
  m_rangeLast = b;
  m_rangeCount = b - a + 1;
  m_recordsStored = 0;
  return 1;
}

int TQ::NumDL_Log() { return static_cast<int>(m_rangeCount); }

// ---------------------------------------------------------------- transfer

int TQ::StartLoadDataLog() {
  m_recordsStored = 0;
  m_bytesRead = 0;
  if (!m_headerValid) return kReadFailed;
  const uint64_t total = uint64_t{m_rangeCount} * RecordLength();
  // The reader hands the loader the logger's reply buffer, which the loader must copy before its
  // next read.
  const int rc = m_loader.Start(m_store, m_rangeStart, total, [this](uint32_t addr, uint32_t n, const uint8_t** data) {
    const int r = ReadMemory(addr, n);
    *data = Logger_buf_ptr();
    return r;
  });
  m_bytesRead = static_cast<uint32_t>(m_loader.BytesRead());
  // The stored count stays 0 until the whole transfer ends, so conversion never reads a partial
  // range.
  if (rc == 0) m_recordsStored = m_rangeCount;
  return rc;
}

int TQ::ContinueLoadDataLog() {
  const int rc = m_loader.Continue([this](uint32_t addr, uint32_t n, const uint8_t** data) {
    const int r = ReadMemory(addr, n);
    *data = Logger_buf_ptr();
    return r;
  });
  m_bytesRead = static_cast<uint32_t>(m_loader.BytesRead());
  if (rc == 0) m_recordsStored = m_rangeCount;
  return rc;
}

// The first dump piece is read at once, without a pause. m_bytesRead serves as the dump offset.
int TQ::StartMemDump(uint8_t* block256) {
  m_bytesRead = 0;
  const int rc = ReadMemory(0, kPiece);
  if (rc != 0) return rc;
  std::memcpy(block256, Logger_buf_ptr(), kPiece);
  m_bytesRead = kPiece;
  return 10;
}

int TQ::ContinueMemDump(uint8_t* block256) {
  // A dump not started or already finished answers -420. A failed read resets the offset to 0, so
  // only StartMemDump can resume.
  if (m_bytesRead == 0 || m_bytesRead >= kDumpEnd) return kReadFailed;
  SleepMs(kDumpPause);
  const uint32_t n = std::min(kPiece, kDumpEnd - m_bytesRead);
  const int rc = ReadMemory(m_bytesRead, n);
  if (rc != 0) {
    m_bytesRead = 0;
    return rc;
  }
  std::memcpy(block256, Logger_buf_ptr(), n);
  m_bytesRead += n;
  return m_bytesRead >= kDumpEnd ? 0 : 10;
}

// ---------------------------------------------------------------- conversion

int TQ::ConvertCurrent(LoggerLog& item) {
  const bool event = DataHeader.SampleMode == kModeEvent;
  const RecordLayout& layout = event ? kEventRecord : kRecord;
  item.TimeStamp = 0;
  item.ms = 0;
  const uint32_t index = m_convIndex;
  // Outside the range, or without a table stamp, the layout gets a stored count of 0. index -
  // m_rangeFirst can wrap, but the count is then 0.
  const bool inRange = m_headerValid && index >= m_rangeFirst && index <= m_rangeLast && m_rangeCount > 0;
  TimeStamp ts;
  // Event records take no table entry; their time comes from their intervals.
  const bool stamped = event || m_table.Get(index, &ts);
  uint32_t intervals = 0;
  const int rc = layout.Convert(m_store, index - m_rangeFirst, inRange && stamped ? m_recordsStored : 0, item,
                                &intervals);
  if (rc != 0) return rc;
  if (event) {
    // Intervals accumulate from StartConv_log_item on, so event times are right only when every
    // record is converted in order.
    m_eventIntervals += intervals;
    ts = TimeStampTable::EventTime(m_eventBaseSec, m_eventIntervals, DataHeader.SampleRate);
  }
  item.TimeStamp = ts.sec;
  item.ms = ts.ms;
  // Decimal places are copied only for the layout's channels that the header holds.
  for (unsigned v = 0; v < layout.channels && v < DataHeader.Channels.size(); ++v)
    item.Dp[v] = DataHeader.Channels[v].Dp;
  return 0;
}

int TQ::StartConv_log_item(LoggerLog& item) {
  // Restarts at the range's first record and clears the event interval sum.
  m_convIndex = m_rangeFirst;
  m_eventIntervals = 0;
  return ConvertCurrent(item);
}

int TQ::NextConv_log_item(LoggerLog& item) {
  ++m_convIndex;
  return ConvertCurrent(item);
}

// Answers whatever index the table finds for the time.
int TQ::LogIDFromTS(uint32_t seconds, uint16_t milliseconds) { return m_table.Find(seconds, milliseconds); }

void TQ::SetLastEventTS(uint32_t seconds, uint16_t milliseconds) {
  m_eventBaseSec = seconds;
  m_eventBaseMs = milliseconds;
}

// ---------------------------------------------------------------- image and store

void TQ::StoreTaken(int64_t bytes) {
  // Example: 20 bytes of 6-byte records give 3 records, capped at the range count. Then the range
  // shrinks to them.
  const uint64_t complete = bytes > 0 ? static_cast<uint64_t>(bytes) / RecordLength() : 0;
  m_recordsStored = static_cast<uint32_t>(std::min<uint64_t>(m_rangeCount, complete));
  // What the source did not hold is not offered for conversion.
  m_rangeCount = m_recordsStored;
  m_rangeLast = m_rangeCount > 0 ? m_rangeFirst + m_rangeCount - 1 : m_rangeFirst;
}

int TQ::GetHexSettings(hex_file_handler& file) {
  uint8_t block[kBlockSize];
  const int rc = file.ReadAddrhexData(kSettingsAddr, block, kBlockSize);
  // The settings are decoded only when the whole block was read.
  if (rc == 0) GetSettings(block);
  return rc;
}

int TQ::GetHexDataHeader(int logNumber, hex_file_handler& file) {
  // The old log is forgotten first, so any failure leaves no log. A bad log number answers -420
  // here, not -210 as on the device.
  ForgetLog();
  if (logNumber < 0 || logNumber >= static_cast<int>(kLogSlots)) return kReadFailed;
  const uint32_t slot = static_cast<uint32_t>(logNumber);
  uint8_t buf[kBlockWithBackup];
  int rc = file.ReadAddrhexData(kBlockSize * slot, buf, kBlockSize);
  if (rc == 0) rc = file.ReadAddrhexData(kBackupBase + kBackupHeaderSize * slot, buf + kBlockSize, kBackupHeaderSize);
  if (rc != 0) return rc;
  GetDataHeader(buf);
  AfterDataHeader();
  return 0;
}

int TQ::GetHexData(hex_file_handler& file, uint32_t size) {
  // Loads from the header's start address, not from a narrowed range's start.
  const int64_t taken = m_loader.FromImage(m_store, file, DataHeader.StartAddress, size);
  m_bytesRead = taken > 0 ? static_cast<uint32_t>(taken) : 0;
  if (taken < 0) {
    // A failed load leaves no records to convert.
    StoreTaken(0);
    return static_cast<int>(taken);
  }
  StoreTaken(taken);
  return static_cast<int>(taken);
}

void TQ::ForgetLog() {
  m_headerValid = false;
  m_logRecords = 0;
  m_table.Clear();
  m_loader.Reset();
  // Runs after the header flag and record count are cleared, so the range becomes empty.
  InitDLParamFromDataHdr();
}

int TQ::GetHexLog(int logNumber, hex_file_handler& file) {
  ForgetLog();
  // Settings are still read even when the header then fails. The answer is 1 only when the header
  // is valid and the load gave no error.
  if (logNumber < 0 || logNumber >= static_cast<int>(kLogSlots)) return 0;
  GetHexSettings(file);
  if (GetHexDataHeader(logNumber, file) != 0 || !m_headerValid) return 0;
  // Span from start to end address across the wrap, as the loader takes it.
  const uint64_t span = kArea.Span(DataHeader.StartAddress, DataHeader.EndAddress);
  const int rc = GetHexData(file, static_cast<uint32_t>(span));
  return rc < 0 ? 0 : 1;
}

int TQ::GetWQDRSettings(MMF_Handler& store) {
  uint8_t block[kBlockSize];
  const int rc = store.MMF_Read(0, block, kBlockSize);
  if (rc == 0) GetSettings(block);
  return rc;
}

int TQ::GetWQDRDataHeader(MMF_Handler& store) {
  ForgetLog();
  uint8_t buf[kBlockWithBackup];
  // The store's header and backup offsets are read into the same buffer layout the device read
  // uses.
  int rc = store.MMF_Read(kStoreHeaderOffset, buf, kBlockSize);
  if (rc == 0) rc = store.MMF_Read(kStoreBackupOffset, buf + kBlockSize, kBackupHeaderSize);
  if (rc != 0) return rc;
  GetDataHeader(buf);
  AfterDataHeader();
  return 0;
}

int TQ::GetWQDRData(MMF_Handler& store, uint32_t size) {
  const int64_t taken = m_loader.FromStore(m_store, store, kStoreDataOffset, size);
  m_bytesRead = taken > 0 ? static_cast<uint32_t>(taken) : 0;
  StoreTaken(taken > 0 ? taken : 0);
  // A short store still answers 0, with the range cut to the records it held.
  return taken < 0 ? static_cast<int>(taken) : 0;
}

int TQ::GetWQDRLog(MMF_Handler& store, uint32_t size) {
  ForgetLog();
  // The store must at least reach the data offset; the data gets size - kStoreDataOffset bytes.
  if (size < kStoreDataOffset) return kTooShort;
  if (size > store.Size()) return kReadFailed;
  int rc = GetWQDRSettings(store);
  if (rc == 0) rc = GetWQDRDataHeader(store);
  if (rc != 0) return rc;
  if (!m_headerValid) return kReadFailed;
  return GetWQDRData(store, size - kStoreDataOffset);
}

// ---------------------------------------------------------------- channels

int TQ::ApplyDpRules(const ChannelDpRule* rules, size_t count, LoggerSettings& settings) {
  return ChannelUnits::SetChDp(rules, count, settings);
}

int TQ::CopyUnitList(const UnitDpList* perChannel, size_t channels, std::vector<std::string>& list, int& count,
                     int channel) {
  return ChannelUnits::GetChUnitList(perChannel, channels, list, count, channel);
}

int TQ::SetChDp(LoggerSettings& settings) { return ApplyDpRules(kDpRules, std::size(kDpRules), settings); }

int TQ::GetChUnitList(std::vector<std::string>& list, int& count, int channel) {
  return CopyUnitList(kUnitLists, std::size(kUnitLists), list, count, channel);
}

// Answers 1 when the value is set or when the channel is not the level, which takes no value;
// otherwise 0. Parameter 0 is checked against its unit's offset limits, 1 against altitude in
// metres or feet, and any later one against the density limits. For example, an offset of 6000 m
// is above 5000 and answers 0.
int TQ::SetChParam(int channel, int parameter, float value) {
  LoggerSettings& s = CurrentSettings;
  if (channel < 0 || channel >= kChannels || static_cast<size_t>(channel) >= s.Channels.size() || parameter < 0)
    return 0;
  ChSettings& ch = s.Channels[static_cast<size_t>(channel)];
  if (static_cast<size_t>(parameter) >= ch.Params.size()) return 0;
  if (channel != kLevel) return 1;
  ChParam& p = ch.Params[static_cast<size_t>(parameter)];
  Limits lim = kDensity;
  if (parameter == 0) lim = OffsetLimits(p.Unit);
  if (parameter == 1) lim = Begins(p.Unit, "ft") ? kFeet : kMetres;
  if (value < lim.min || value > lim.max) return 0;
  p.Value = value;
  // Only offset and altitude store their limits.
  if (parameter <= 1) {
    p.Max = lim.max;
    p.Min = lim.min;
  }
  return 1;
}

// The unit text is set on any channel; a bad channel or a null unit answers -10.
int TQ::ChUnitConversion(int channel, const char* unit) {
  LoggerSettings& s = CurrentSettings;
  if (unit == nullptr || channel < 0 || static_cast<size_t>(channel) >= s.Channels.size()) return kBadChannel;
  ChSettings& ch = s.Channels[static_cast<size_t>(channel)];
  SetText(ch.Unit, sizeof ch.Unit, unit);
  // Only the level's unit moves its parameters and decimal places; any other
  // channel takes the text alone.
  if (channel != kLevel) return 0;
  if (ch.Params.size() > 1) {
    ChParam& alt = ch.Params[1];
    // Altitude follows only feet; any other level unit, "cm" included, puts it in metres.
    const char* to = std::strcmp(unit, "ft") == 0 ? "ft" : "m";
    LevelUnitCon(&alt.Value, alt.Unit, to);
    SetText(alt.Unit, sizeof alt.Unit, to);
  }
  if (ch.Params.size() > 0) {
    ChParam& off = ch.Params[0];
    // The offset follows the level's own unit, then SetChDp resets the decimal places for it.
    LevelUnitCon(&off.Value, off.Unit, ch.Unit);
    SetText(off.Unit, sizeof off.Unit, ch.Unit);
  }
  SetChDp(s);
  return 0;
}

int TQ::ParseRTReadings(const char* text, struct_CQ_Data* items, int capacity) {
  int count = 0;
  // At most four values are parsed, even when capacity is larger. The first two swap when more
  // than one came.
  rt_text_parsor(text, items, std::min(capacity, kReadingItems), &count);
  if (count > 1) Swap(items, 0, 1);
  return count;
}

int TQ::ParseRT_RawReadings(const char* text, struct_CQ_Data* items, int capacity) {
  int count = 0;
  rt_text_parsor(text, items, std::min(capacity, kReadingItems), &count);
  // The two pairs swap only when all four values came.
  if (count > 3) {
    Swap(items, 0, 1);
    Swap(items, 2, 3);
  }
  return count;
}
