#pragma once
// CondRainModel: what the conductivity logger (CXQP) and the first-generation
// rain logger (DQ) do alike. Both keep one first-generation log (FirstGenLog)
// and its time-stamp table, flash laid out the same way, and the same
// settings, stop, data-header, transfer, dump, memory-image and handheld-store
// sequences. A family gives its block codec, its record conversion and the
// operations in which it differs.
#include <cstdint>

#include "logger/Logger.h"
#include "logger/models/common/LogArea.h"
#include "logger/models/common/TimeStampTable.h"
#include "logger/models/firstgen/FirstGenLog.h"
#include "logger/models/firstgen/FirstGenMap.h"

class CondRainModel : public Logger {
 public:
  ~CondRainModel() override;

  using Logger::StopLogger;
  using Logger::UnlockPassword;

  int StopLogger(const char* stopText) override;
  int FreeMemPercent() override;
  int FreeMem() override;
  int UsedMemInBytes() override;
  int WriteSettings() override;
  int LoadDataHeader(int logNumber) override;
  int StartLoadDataLog() override;
  int ContinueLoadDataLog() override;
  int StartMemDump(uint8_t* block256) override;
  int ContinueMemDump(uint8_t* block256) override;
  int StartConv_log_item(LoggerLog& item) override;
  int NextConv_log_item(LoggerLog& item) override;
  float BatteryPercent(float voltage) override;
  int LogIDFromTS(uint32_t seconds, uint16_t milliseconds) override;
  int NumDL_Log() override;
  int GetWQDRLog(MMF_Handler& store, uint32_t size) override;
  int GetWQDRSettings(MMF_Handler& store) override;
  int GetWQDRDataHeader(MMF_Handler& store) override;
  int GetWQDRData(MMF_Handler& store, uint32_t size) override;
  int GetHexLog(int logNumber, hex_file_handler& file) override;
  int GetHexSettings(hex_file_handler& file) override;
  int GetHexDataHeader(int logNumber, hex_file_handler& file) override;
  int GetHexData(hex_file_handler& file, uint32_t size) override;
  // Slot 56: the unlock command with the first generation's standard code
  // from the settings store; -10 and no exchange when the store has none.
  /* 56 */ virtual int UnlockPassword(uint8_t& mode);

  // The family's block codec: the settings span decoded into
  // CurrentSettings; CurrentSettings encoded over a span read from the
  // device; a data header with its backup header decoded into DataHeader;
  // the time-stamp table of the loaded data header.
  virtual int GetSettings(const uint8_t* block) = 0;
  virtual int SettingsToBuf(uint8_t* block) = 0;
  virtual int GetDataHeader(const uint8_t* headerAndBackup) = 0;
  virtual void GenTSTable() = 0;

  const FirstGenLog& Log() const { return m_log; }

 protected:
  static constexpr uint32_t kPause = Logger::kPauseFirstGenMs;

  // The family's block map, data area and record format (the record length
  // and the capacity, which is also the table's limit).
  CondRainModel(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength,
                const FirstGenMap& map, LogArea area, uint32_t recordLength, uint32_t capacity);

  // The status, the settings span and the backup header behind the status
  // slot's, each read after the pause, then the span decoded into
  // CurrentSettings; the first failing command's result ends it.
  int LoadSettingsSpan();
  // Decodes the backup header behind a data header and gives DataHeader the
  // log's start and end address and record count from it; whether the
  // header's times come from it too is the family's rule.
  const FirstGenBackupHeader& TakeBackupHeader(const uint8_t* bytes);

  FirstGenLog m_log;
  TimeStampTable m_table;

 private:
  // Converts the record at the log's conversion cursor.
  virtual int NextConvert(LoggerLog& item) = 0;

  FirstGenLog::ReadFn Reader();
  FirstGenLog::WriteFn Writer();
  FirstGenLog::Codec Codec();
};
