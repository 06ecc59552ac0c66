/*
 * Implements what the conductivity and rain families share by passing each device exchange to the
 * FirstGenLog member through three adapters: Reader wraps ReadMemory and points at the logger's
 * buffer, Writer wraps WriteMemory, and Codec binds the family's settings decoder, header decoder
 * with table rebuild, and settings encoder. A loaded data header fills DataHeader and rebuilds
 * m_table, which LogIDFromTS later searches. Record conversion keeps its cursor in m_log, so
 * StartConv_log_item must come before NextConv_log_item. The memory figures depend on
 * DataHeader.NumLogs from the last header loaded.
 */
#include "logger/models/firstgen/CondRainModel.h"

#include "datafiles/hex_file_handler.h"
#include "logger/LoggerLog.h"
#include "logger/WQ_func.h"
#include "logger/models/common/FreeRecords.h"
#include "platform/Time.h"

namespace {

// Flash of both families: a program area from 0x52500, the boot loader at
// 0x5F000 and the second program area behind it.
constexpr Logger::FirmwareMap kFirmwareMap{0x50000, 0x52500, 0x5EFFF, 10, 111, 0x5F800, 0x5FFFF,
                                           2,       5,       0x5F000, 0x5F7FF, 6, 9};

// Only dump steps after the first wait this long; StartMemDump passes a pause of 0.
constexpr uint32_t kDumpPause = Logger::kServicePauseMs;
constexpr float kBatteryFull = 1400.0f;
constexpr int kNoAccessCode = -10;

}  // namespace

CondRainModel::CondRainModel(CSerial* port, Protocols* protocol, const uint8_t* address,
                             uint8_t addressLength, const FirstGenMap& map, LogArea area,
                             uint32_t recordLength, uint32_t capacity)
    : Logger(port, protocol, address, addressLength),
      m_log(map, area, recordLength, capacity, kPause),
      m_table(capacity) {
  // Every object of both families gets the same firmware map here, since the flash layout is
  // shared.
  SetFirmwareMap(kFirmwareMap);
}

CondRainModel::~CondRainModel() = default;

FirstGenLog::ReadFn CondRainModel::Reader() {
  return [this](uint32_t address, uint32_t length, const uint8_t** bytes) {
    // The bytes pointer is set even when the read fails, so callers must check the returned code
    // before using it.
    const int rc = ReadMemory(address, length);
    *bytes = Logger_buf_ptr();
    return rc;
  };
}

FirstGenLog::WriteFn CondRainModel::Writer() {
  return [this](uint32_t address, const uint8_t* bytes, uint32_t length) {
    return WriteMemory(address, bytes, length);
  };
}

FirstGenLog::Codec CondRainModel::Codec() {
  return {[this](const uint8_t* span) { return GetSettings(span); },
          [this](const uint8_t* bytes) {
            // The table is rebuilt straight after each header decode, so it always matches the
            // DataHeader just loaded.
            GetDataHeader(bytes);
            GenTSTable();
          },
          [this](uint8_t* span) { return SettingsToBuf(span); }};
}

// ---------------------------------------------------------------- settings operations

int CondRainModel::LoadSettingsSpan() {
  struct_M_cmd_param status{};
  SleepMs(kPause);
  int rc = LoggerStatus(status);
  if (rc != 0) return rc;
  uint8_t span[FirstGenLog::kMaxHeaderBytes];
  rc = m_log.ReadSettings(Reader(), span);
  // The status slot picks which backup header is read; the span is decoded only once all three
  // reads succeed, so a failed read leaves CurrentSettings as it was.
  if (rc == 0) rc = m_log.ReadNextBackup(Reader(), status.LogSlot);
  if (rc != 0) return rc;
  GetSettings(span);
  return 0;
}

int CondRainModel::WriteSettings() {
  return m_log.WriteSettingsOver(Reader(), Writer(), Codec(), CurrentSettings.SerialNum,
                                 CurrentSettings.Mode3);
}

int CondRainModel::StopLogger(const char* stopText) {
  // When the check answers non-zero, its code is returned and no stop command is sent.
  const int rc = m_log.CheckBeforeStop(Reader(), CurrentSettings.SerialNum);
  return rc != 0 ? rc : Logger::StopLogger(stopText);
}

int CondRainModel::UnlockPassword(uint8_t& mode) {
  uint32_t code = 0;
  if (!FirstGenLog::StandardAccessCode(&code)) return kNoAccessCode;
  return Logger::UnlockPassword(code, mode);
}

// ---------------------------------------------------------------- data headers and download

const FirstGenBackupHeader& CondRainModel::TakeBackupHeader(const uint8_t* bytes) {
  m_log.SetBackupHeader(bytes);
  const FirstGenBackupHeader& bu = m_log.BackupHeader();
  DataHeader.StartAddress = bu.StartAddress;
  DataHeader.EndAddress = bu.EndAddress;
  DataHeader.NumLogs = bu.NumLogs;
  return bu;
}

int CondRainModel::LoadDataHeader(int logNumber) { return m_log.LoadDataHeader(Reader(), logNumber, Codec()); }

int CondRainModel::NumDL_Log() { return static_cast<int>(m_log.RangeCount()); }

int CondRainModel::StartLoadDataLog() { return m_log.StartTransfer(Reader()); }

int CondRainModel::ContinueLoadDataLog() { return m_log.ContinueTransfer(Reader()); }

int CondRainModel::StartMemDump(uint8_t* block256) {
  // The dump state is reset before the first step, so a new dump never continues where an earlier
  // one stopped.
  m_log.BeginDump();
  return m_log.DumpStep(Reader(), block256, 0);
}

int CondRainModel::ContinueMemDump(uint8_t* block256) { return m_log.DumpStep(Reader(), block256, kDumpPause); }

// ---------------------------------------------------------------- conversion

int CondRainModel::StartConv_log_item(LoggerLog& item) {
  // The cursor starts at the range's first record; each later call moves it by one before
  // converting, so with a first record of 5, Start converts 5 and the next call converts 6.
  m_log.SetConvIndex(m_log.RangeFirst());
  return NextConvert(item);
}

int CondRainModel::NextConv_log_item(LoggerLog& item) {
  m_log.SetConvIndex(m_log.ConvIndex() + 1);
  return NextConvert(item);
}

int CondRainModel::LogIDFromTS(uint32_t seconds, uint16_t milliseconds) { return m_table.Find(seconds, milliseconds); }

// ---------------------------------------------------------------- memory image and handheld store

int CondRainModel::GetHexSettings(hex_file_handler& file) { return m_log.HexSettings(file, Codec()); }
int CondRainModel::GetHexDataHeader(int n, hex_file_handler& file) { return m_log.HexDataHeader(n, file, Codec()); }
int CondRainModel::GetHexData(hex_file_handler& file, uint32_t size) {
  return static_cast<int>(m_log.LoadFromImage(file, size));
}
int CondRainModel::GetHexLog(int n, hex_file_handler& file) { return m_log.HexLog(n, file, Codec()); }
int CondRainModel::GetWQDRSettings(MMF_Handler& store) { return m_log.WQDRSettings(store, Codec()); }
int CondRainModel::GetWQDRDataHeader(MMF_Handler& store) { return m_log.WQDRDataHeader(store, Codec()); }
int CondRainModel::GetWQDRData(MMF_Handler& store, uint32_t size) { return m_log.WQDRData(store, size); }
int CondRainModel::GetWQDRLog(MMF_Handler& store, uint32_t size) { return m_log.WQDRLog(store, size, Codec()); }

// ---------------------------------------------------------------- memory figures

// n is the loaded data header's record count; the capacity and the record
// length are those of the family's current record format.
int CondRainModel::FreeMemPercent() { return FreeRecordsPercent(m_log.Limit(), DataHeader.NumLogs); }
int CondRainModel::FreeMem() { return FreeRecords(m_log.Limit(), DataHeader.NumLogs); }
// The record length is the current format's, so 100 records of a 9-byte format give 900 bytes.
int CondRainModel::UsedMemInBytes() { return static_cast<int>(DataHeader.NumLogs * m_log.RecordLength()); }
// The percentage is linear in the reading and is not clamped: 700 gives 50, and 1540 gives 110.
float CondRainModel::BatteryPercent(float voltage) { return voltage * 100.0f / kBatteryFull; }
