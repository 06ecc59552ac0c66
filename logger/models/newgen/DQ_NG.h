#pragma once
// DQ_NG: the second-generation rain logger (type code 30, hardware 3 and
// above). It records the times of the bucket tips, one 32-bit time per
// record, compressed in mode 5. It shares TQ_NG's memory map, firmware map,
// information memory, verification and block layout by composition: it is
// a Logger, not a TQ_NG.
#include <cstdint>
#include <string>
#include <vector>

#include "logger/Logger.h"
#include "logger/models/newgen/NGLogTransfer.h"

class DQ_NG : public Logger {
 public:
  DQ_NG(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength);
  ~DQ_NG() override;

  using Logger::StopLogger;
  using Logger::UnlockPassword;

  /* 1 */ int StopLogger(const char* stopText) override;
  /* 2 */ int Read_Logger_BL_info(struct_BL_param& info) override;
  /* 3 */ int FreeMemPercent() override;
  /* 4 */ int FreeMem() override;
  /* 5 */ int UsedMemInBytes() override;
  /* 6 */ int GetChUnitList(std::vector<std::string>& list, int& count, int channel) override;
  /* 7 */ int LoadSettings() override;
  /* 8 */ int WriteSettings() override;
  /* 9 */ int LoadDataHeader(int logNumber) override;
  /* 10 */ int WriteDefaultSettings() override;
  /* 11 */ int StartLoadDataLog() override;
  /* 12 */ int ContinueLoadDataLog() override;
  /* 13 */ int StartMemDump(uint8_t* block256) override;
  /* 14 */ int ContinueMemDump(uint8_t* block256) override;
  /* 15 */ int StartConv_log_item(LoggerLog& item) override;
  /* 16 */ int NextConv_log_item(LoggerLog& item) override;
  /* 17 */ float BatteryPercent(float voltage) override;
  /* 18 */ int SetupDLParam(int firstRecord, int lastRecord) override;
  /* 19 */ int LogIDFromTS(uint32_t seconds, uint16_t milliseconds) override;
  /* 20 */ int ParseRTReadings(const char* text, struct_CQ_Data* items, int capacity) override;
  /* 21 */ int ParseRT_RawReadings(const char* text, struct_CQ_Data* items, int capacity) override;
  /* 22 */ int NumDL_Log() override;
  /* 23 */ int SetChParam(int channel, int parameter, float value) override;
  /* 24 */ int ChUnitConversion(int channel, const char* unit) override;
  /* 25 */ int SetChDp(LoggerSettings& settings) override;
  /* 26 */ int GetWQDRLog(MMF_Handler& store, uint32_t size) override;
  /* 27 */ int GetWQDRSettings(MMF_Handler& store) override;
  /* 28 */ int GetWQDRDataHeader(MMF_Handler& store) override;
  /* 29 */ int GetWQDRData(MMF_Handler& store, uint32_t size) override;
  /* 30 */ int GetHexLog(int logNumber, hex_file_handler& file) override;
  /* 31 */ int GetHexSettings(hex_file_handler& file) override;
  /* 32 */ int GetHexDataHeader(int logNumber, hex_file_handler& file) override;
  /* 33 */ int GetHexData(hex_file_handler& file, uint32_t size) override;
  /* 35 */ int RetrieveInfoMem(struct_Info_FLASH_param& info) override;
  /* 36 */ int SendInfoMem(const struct_Info_FLASH_param& info) override;
  /* 47 */ int VerifyPgmMem(uint32_t expectedSum) override;
  /* 48 */ int VerifyBLMem(uint32_t expectedSum) override;
  /* 49 */ int UpdateFWinfo(const struct_Info_FLASH_param& newInfo) override;
  /* 50 */ int UpdateDiagInfo(struct_diag_info& diag) override;
  int InfoMemErased(bool& erased) override;

  // Plain members (no slots in this class).
  int UnlockPassword(uint8_t& mode);
  int GetSettings(const uint8_t* block);
  int GetDataHeader(const uint8_t* block);
  // Decoding and encoding of the rain block.
  int SettingsFromBuf(LoggerSettings& target, const uint8_t* block);
  int SettingsToBuf(uint8_t* block);

  static constexpr uint8_t kCompressedMode = 5;
  static constexpr float kNoReading = 4294967296.0f;

 private:
  void AfterDataHeader();
  void SelectExpansion();
  void CutToStored();
  int ConvertCurrent(LoggerLog& item);

  NGLogTransfer m_transfer;
  int64_t m_logRecords = -1;  // records the header describes; -1: not a log
  uint32_t m_records = 0;     // records of the range, cut to what was stored
  uint32_t m_convIndex = 0;
  float m_lastCount = kNoReading;
};
