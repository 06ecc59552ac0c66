#pragma once
// DQ: the first-generation rain logger (type code 30, hardware versions 1
// and 2). It keeps the first-generation level logger's memory map and
// 430-byte block with the conductivity logger's firmware map and 10 ms-unit
// time stamps. Its record format follows the firmware version that the
// managers set into CurrentSettings before the settings are decoded: up to
// 1.999 rainfall (channel 0) and maximum rainfall rate (channel 1) as two
// Float24 values, from 2.000 on the 4-byte time of each tip (one channel).
#include <cstdint>
#include <string>
#include <vector>

#include "logger/Logger.h"
#include "logger/mmf_handler.h"
#include "logger/models/firstgen/FirstGenLog.h"
#include "logger/models/firstgen/RainRecordFormat.h"
#include "logger/models/common/TimeStampTable.h"

class DQ : public Logger {
 public:
  static constexpr uint32_t kBlockSize = 430;

  DQ(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength);
  ~DQ() override;

  using Logger::StopLogger;
  using Logger::UnlockPassword;

  int StopLogger(const char* stopText) override;
  int FreeMemPercent() override;
  int FreeMem() override;
  int UsedMemInBytes() override;
  int GetChUnitList(std::vector<std::string>& list, int& count, int channel) override;
  int LoadSettings() override;
  int WriteSettings() override;
  int LoadDataHeader(int logNumber) override;
  int WriteDefaultSettings() override;
  int StartLoadDataLog() override;
  int ContinueLoadDataLog() override;
  int StartMemDump(uint8_t* block256) override;
  int ContinueMemDump(uint8_t* block256) override;
  int StartConv_log_item(LoggerLog& item) override;
  int NextConv_log_item(LoggerLog& item) override;
  float BatteryPercent(float voltage) override;
  int SetupDLParam(int firstRecord, int lastRecord) override;
  int LogIDFromTS(uint32_t seconds, uint16_t milliseconds) override;
  int ParseRTReadings(const char* text, struct_CQ_Data* items, int capacity) override;
  int ParseRT_RawReadings(const char* text, struct_CQ_Data* items, int capacity) override;
  int NumDL_Log() override;
  int SetChParam(int channel, int parameter, float value) override;
  int ChUnitConversion(int channel, const char* unit) override;
  int SetChDp(LoggerSettings& settings) override;
  int GetWQDRLog(MMF_Handler& store, uint32_t size) override;
  int GetWQDRSettings(MMF_Handler& store) override;
  int GetWQDRDataHeader(MMF_Handler& store) override;
  int GetWQDRData(MMF_Handler& store, uint32_t size) override;
  int GetHexLog(int logNumber, hex_file_handler& file) override;
  int GetHexSettings(hex_file_handler& file) override;
  int GetHexDataHeader(int logNumber, hex_file_handler& file) override;
  int GetHexData(hex_file_handler& file, uint32_t size) override;
  /* 56 */ virtual int UnlockPassword(uint8_t& mode);

  // Block decoder and encoder of the 430-byte settings block. Every decode
  // sets the record format from CurrentSettings' firmware version.
  int GetSettings(const uint8_t* block);
  int SettingsFromBuf(LoggerSettings& target, const uint8_t* block);
  int SettingsToBuf(uint8_t* block);
  // A data header (430 bytes) followed by its backup header (28 bytes).
  int GetDataHeader(const uint8_t* headerAndBackup);
  void GenTSTable();

  const struct_DQ_BU_Hdr& BackupHeader() const { return m_log.BackupHeader(); }
  const FirstGenLog& Log() const { return m_log; }
  const RainRecordFormat& Format() const { return m_format; }

 private:
  int NextConvert(LoggerLog& item);
  void SetFormat();
  FirstGenLog::ReadFn Reader();
  FirstGenLog::WriteFn Writer();
  FirstGenLog::Codec Codec();

  RainRecordFormat m_format;
  FirstGenLog m_log;
  TimeStampTable m_table;
};
