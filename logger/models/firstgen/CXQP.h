#pragma once
// CXQP: the conductivity, temperature and level logger of the Petite
// edition (type code 60, hardware versions 1 and 2). Channel 0 is level,
// channel 1 temperature, channel 2 conductivity. It follows the pattern of
// the first-generation level logger with a 472-byte settings block, 9-byte
// records, its own firmware map, time stamps counted in 10 ms units, and a
// calibration history of 16 slots.
#include <cstdint>
#include <string>
#include <vector>

#include "logger/Logger.h"
#include "logger/mmf_handler.h"
#include "logger/models/firstgen/CalRingWalk.h"
#include "logger/models/firstgen/FirstGenLog.h"
#include "logger/models/common/TimeStampTable.h"

class CXQP : public Logger {
 public:
  static constexpr uint32_t kBlockSize = 472;
  static constexpr uint32_t kRecordLength = 9;
  static constexpr uint32_t kCapacity = 14000;
  static constexpr uint8_t kChannels = 3;

  CXQP(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength);
  ~CXQP() override;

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
  int StartReadCalRec(CXQ_Cal_Record& record) override;
  int NextReadCalRec(CXQ_Cal_Record& record) override;
  /* 56 */ virtual int UnlockPassword(uint8_t& mode);

  // Block decoder and encoder of the 472-byte settings block.
  int GetSettings(const uint8_t* block);
  int SettingsFromBuf(LoggerSettings& target, const uint8_t* block);
  int SettingsToBuf(uint8_t* block);
  // A data header (472 bytes) followed by its backup header (28 bytes).
  int GetDataHeader(const uint8_t* headerAndBackup);
  void GenTSTable();

  const struct_CXQP_BU_Hdr& BackupHeader() const { return m_log.BackupHeader(); }
  const FirstGenLog& Log() const { return m_log; }

 private:
  int ReadCalSlot(CXQ_Cal_Record& record);
  int NextConvert(LoggerLog& item);
  FirstGenLog::ReadFn Reader();
  FirstGenLog::WriteFn Writer();
  FirstGenLog::Codec Codec();

  FirstGenLog m_log;
  TimeStampTable m_table;
  CalRingWalk m_calWalk;
};
