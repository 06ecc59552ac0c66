#pragma once
// TQ: the first-generation level and temperature logger (type code 0,
// hardware 1 and 2), and the base of TQP and QZRI.
//
// Memory map (device addresses, big-endian numbers, 8-bit texts):
//   0x00000 + 430 n   data header n (n 0-15): the settings block of log slot n
//   0x01AE0-0x3FBFF   data area, one circular buffer for every log
//   0x40000           the logger's settings block (430 bytes)
//   0x401AE + 28 n    backup header n, which belongs to data header n
//   0x41FFD           settings byte, the record's mode byte 3
//   0x00000-0x41FFF   the range of a memory dump
// The firmware map is the root's default.
//
// Every log read here passes one check before use: start and end inside the
// data area, a sampling mode of 0, 1 or 2 and no more records than the model
// holds; the record count is then cut to what lies between start and end
// and, from an image or a handheld store, to the complete records read. A
// log that fails it converts to nothing.
#include <cstdint>

#include "logger/Logger.h"
#include "logger/mmf_handler.h"
#include "logger/models/common/BackupHeader.h"
#include "logger/models/common/LogArea.h"
#include "logger/models/common/LogLoader.h"
#include "logger/models/common/TimeStampTable.h"

struct ChannelDpRule;
struct UnitDpList;

class TQ : public Logger {
 public:
  static constexpr uint32_t kBlockSize = 430;
  static constexpr uint32_t kBlockWithBackup = kBlockSize + kBackupHeaderSize;  // 458
  static constexpr uint32_t kSettingsAddr = 0x40000;
  static constexpr uint32_t kSettingsSecondAddr = 0x40100;
  static constexpr uint32_t kSettingsSecondLen = kBlockWithBackup - 256;  // 202
  static constexpr uint32_t kHeaderSecondLen = kBlockSize - 256;          // 174
  static constexpr uint32_t kBackupBase = 0x401AE;
  static constexpr unsigned kLogSlots = 16;
  static constexpr uint32_t kModeByte3Addr = 0x41FFD;
  static constexpr uint32_t kDumpEnd = 0x42000;
  static constexpr LogArea kArea{0x1AE0, 0x3FC00};
  static constexpr uint32_t kCapacity = 30000;       // 6-byte records
  static constexpr uint32_t kEventCapacity = 25000;  // 10-byte records
  // A handheld unit's log: settings, backup header, data header, data.
  static constexpr uint32_t kStoreBackupOffset = kBlockSize;
  static constexpr uint32_t kStoreHeaderOffset = kBlockWithBackup;
  static constexpr uint32_t kStoreDataOffset = kBlockWithBackup + kBlockSize;  // 888
  static constexpr int kTooShort = -700;

  TQ(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength);
  ~TQ() override;

  using Logger::StopLogger;
  using Logger::UnlockPassword;

  /* 1 */ int StopLogger(const char* stopText) override;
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
  // Slot 56: the unlock command with the family's access code from the
  // settings store; -10 and no exchange when the store has none.
  /* 56 */ virtual int UnlockPassword(uint8_t& mode);

  // Block decoding and encoding.
  void GetSettings(const uint8_t* block);
  void SettingsFromBuf(LoggerSettings& target, const uint8_t* block);
  // Encodes CurrentSettings over a block read from the device: 0, or -500
  // (nothing written) unless the record has the logger's 2 channels.
  int SettingsToBuf(uint8_t* block);
  void BU_HDR_FromBuf(struct_BU_Hdr& header, const uint8_t* bytes);
  // A data header followed by its backup header (458 bytes).
  void GetDataHeader(const uint8_t* bytes);
  void GenTSTable();
  void InitDLParamFromDataHdr();

  bool Barometric() const { return m_barometric; }
  const struct_BU_Hdr& BackupHeader() const { return m_buHdr; }
  // Whether the loaded data header passed the check, and the records stored.
  bool DataHeaderValid() const { return m_headerValid; }
  uint32_t RecordsStored() const { return m_recordsStored; }
  // Bytes taken by the current transfer, dump or split.
  uint32_t BytesRead() const { return m_bytesRead; }
  const TimeStampTable& TimeStamps() const { return m_table; }

  // Address of the backup header that follows the current log slot s.
  static uint32_t NextBackupAddress(unsigned slot) { return kBackupBase + kBackupHeaderSize * ((slot + 1) % kLogSlots); }

 protected:
  // For the derived models: their own record limit (the capacity).
  TQ(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength, uint32_t recordLimit);

  int UnlockWithCode(const char* key, uint8_t& mode);
  // Battery scale of the Petite and OEM editions: full from 2800/3.
  static float SmallBatteryPercent(float voltage);
  // Level and temperature decimal places by table (see ChannelUnits).
  static int ApplyDpRules(const ChannelDpRule* rules, size_t count, LoggerSettings& settings);
  static int CopyUnitList(const UnitDpList* perChannel, size_t channels, std::vector<std::string>& list,
                          int& count, int channel);

  // Members in the family's order, then this implementation's own.
  struct_BU_Hdr m_buHdr;
  MMF_Handler m_store;
  bool m_barometric = false;
  uint32_t m_bytesRead = 0;
  uint32_t m_eventBaseSec = 0;
  uint32_t m_eventBaseMs = 0;
  uint32_t m_convIndex = 0;
  uint64_t m_eventIntervals = 0;
  uint32_t m_rangeCount = 0;
  uint32_t m_rangeFirst = 0;
  uint32_t m_rangeLast = 0;
  uint32_t m_rangeStart = 0;

  uint32_t m_recordLimit;
  TimeStampTable m_table;
  LogLoader m_loader;
  bool m_headerValid = false;
  uint32_t m_logRecords = 0;     // records of the loaded log that passed the check
  uint32_t m_recordsStored = 0;  // records of the download range in the store

 private:
  // One memory read into out after the pause (ReadBlock) or at once.
  int ReadBlock(uint32_t address, uint32_t count, uint8_t* out);
  int ReadInto(uint32_t address, uint32_t count, uint8_t* out);
  int ReadSettingsBlock(uint8_t* buf458);
  int CheckSerial(const uint8_t* block) const;
  uint32_t RecordLength() const;
  void AfterDataHeader();
  // Drops the loaded log: nothing to download or convert until the next header.
  void ForgetLog();
  int ConvertCurrent(LoggerLog& item);
  void StoreTaken(int64_t bytes);
};
