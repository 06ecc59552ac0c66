#pragma once
// TQ_NG: the second-generation level and temperature logger (type code 0,
// hardware 3 and above), and the base of TQ_APEX_PT and QZRII.
//
// Its memory: sixteen 816-byte header slots, one circular data area of
// 240000 bytes, the compression block table, the diagnostic values, and in
// flash the information memory and the boot loader (NGMemoryMap.h). Logs are
// fixed-interval, event or schedule logs, plain or compressed (modes 0-4).
#include <cstdint>
#include <string>
#include <vector>

#include "logger/Logger.h"
#include "logger/models/newgen/CompressionBlockTable.h"
#include "logger/models/newgen/DownloadRange.h"
#include "logger/models/newgen/NGLogTransfer.h"
#include "logger/models/common/TimeStampTable.h"

class TQ_NG : public Logger {
 public:
  TQ_NG(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength);
  ~TQ_NG() override;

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
  /* 34 */ void SetLastEventTS(uint32_t seconds, uint16_t milliseconds) override;
  /* 35 */ int RetrieveInfoMem(struct_Info_FLASH_param& info) override;
  /* 36 */ int SendInfoMem(const struct_Info_FLASH_param& info) override;
  /* 47 */ int VerifyPgmMem(uint32_t expectedSum) override;
  /* 48 */ int VerifyBLMem(uint32_t expectedSum) override;
  /* 49 */ int UpdateFWinfo(const struct_Info_FLASH_param& newInfo) override;
  /* 50 */ int UpdateDiagInfo(struct_diag_info& diag) override;
  /* 51 */ int ClearLifeTimeParam() override;
  /* 52 */ int ClearBeta_Text_LED() override;
  int InfoMemErased(bool& erased) override;

  /* 56 */ virtual int UnlockPassword(uint8_t& mode);
  /* 57 */ virtual int GetSettings(const uint8_t* block);
  /* 58 */ virtual int SettingsToBuf(uint8_t* block);
  /* 59 */ virtual int SettingsFromBuf(LoggerSettings& target, const uint8_t* block);

  // Decodes a data header into DataHeader; the barometric flag stays.
  int GetDataHeader(const uint8_t* block);
  // Reads the compression block table of the loaded data header.
  int LoadCompTable();
  // Builds the time-stamp table of the loaded data header.
  int GenTSTable();

  bool Barometric() const { return m_barometric; }
  const CompressionBlockTable& CompTable() const { return m_compTable; }
  const TimeStampTable& TimeStamps() const { return m_timeTable; }

  // The model text of the barometric logger.
  static constexpr const char* kBarometricModel = "Z1.5";
  // The record is not this logger's: another serial number than the block's,
  // or channels that do not fit the block.
  static constexpr int kRecordMismatch = -500;

 protected:
  // Decoding up to and including SetChDp: every field but the level
  // channel's parameters.
  void DecodeBlock(LoggerSettings& target, const uint8_t* block);
  // Encoding up to and including the decimal-place bytes; -500 (nothing
  // written) unless the record has the level and temperature channel.
  int EncodeBlock(uint8_t* block);
  // Stores a parameter value if the parameter exists.
  static void PutParam(const ChSettings& channel, int index, uint8_t* field);

  // What every data-header reader does after the decode: the validity
  // check, the time stamps, the whole-log range and the event base.
  void AfterDataHeader();

  bool m_barometric = false;

 private:
  int ConvertCurrent(LoggerLog& item);
  // Cuts the range to the records the store received.
  void CutRangeToStored();
  // A data header from an image or a store: decoded, without a compression
  // table (only the device's is read).
  void TakeDataHeader(const uint8_t* block);
  void SelectExpansion();

  NGLogTransfer m_transfer;
  CompressionBlockTable m_compTable;
  TimeStampTable m_timeTable;
  NGRange m_range;
  int64_t m_logRecords = -1;  // records the header describes; -1: not a log
  uint32_t m_eventBaseSec = 0;
  uint32_t m_eventBaseMs = 0;
  uint32_t m_convIndex = 0;
  uint64_t m_eventCount = 0;
};
