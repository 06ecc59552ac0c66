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

#include "logger/models/firstgen/CondRainModel.h"
#include "logger/models/firstgen/RainRecordFormat.h"

class DQ : public CondRainModel {
 public:
  static constexpr uint32_t kBlockSize = 430;

  DQ(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength);
  ~DQ() override;

  int GetChUnitList(std::vector<std::string>& list, int& count, int channel) override;
  int LoadSettings() override;
  int WriteDefaultSettings() override;
  int SetupDLParam(int firstRecord, int lastRecord) override;
  int ParseRTReadings(const char* text, struct_CQ_Data* items, int capacity) override;
  int ParseRT_RawReadings(const char* text, struct_CQ_Data* items, int capacity) override;
  int SetChParam(int channel, int parameter, float value) override;
  int ChUnitConversion(int channel, const char* unit) override;
  int SetChDp(LoggerSettings& settings) override;

  // Block decoder and encoder of the 430-byte settings block. Every decode
  // sets the record format from CurrentSettings' firmware version.
  int GetSettings(const uint8_t* block) override;
  int SettingsFromBuf(LoggerSettings& target, const uint8_t* block);
  int SettingsToBuf(uint8_t* block) override;
  // A data header (430 bytes) followed by its backup header (28 bytes).
  int GetDataHeader(const uint8_t* headerAndBackup) override;
  void GenTSTable() override;

  const struct_DQ_BU_Hdr& BackupHeader() const { return m_log.BackupHeader(); }
  const RainRecordFormat& Format() const { return m_format; }

 private:
  int NextConvert(LoggerLog& item) override;
  void SetFormat();

  RainRecordFormat m_format;
};
