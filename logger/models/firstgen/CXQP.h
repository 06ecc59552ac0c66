#pragma once
// CXQP: the conductivity, temperature and level logger of the Petite
// edition (type code 60, hardware versions 1 and 2). Channel 0 is level,
// channel 1 temperature, channel 2 conductivity. It follows the pattern of
// the first-generation level logger with a 472-byte settings block, 9-byte
// records, the flash layout it shares with the first-generation rain logger,
// time stamps counted in 10 ms units, and a calibration history of 16 slots.
#include <cstdint>
#include <string>
#include <vector>

#include "logger/models/firstgen/CalRingWalk.h"
#include "logger/models/firstgen/CondRainModel.h"

class CXQP : public CondRainModel {
 public:
  static constexpr uint32_t kBlockSize = 472;
  static constexpr uint32_t kRecordLength = 9;
  static constexpr uint32_t kCapacity = 14000;
  static constexpr uint8_t kChannels = 3;

  CXQP(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength);
  ~CXQP() override;

  int GetChUnitList(std::vector<std::string>& list, int& count, int channel) override;
  int LoadSettings() override;
  int WriteDefaultSettings() override;
  int SetupDLParam(int firstRecord, int lastRecord) override;
  int ParseRTReadings(const char* text, struct_CQ_Data* items, int capacity) override;
  int ParseRT_RawReadings(const char* text, struct_CQ_Data* items, int capacity) override;
  int SetChParam(int channel, int parameter, float value) override;
  int ChUnitConversion(int channel, const char* unit) override;
  int SetChDp(LoggerSettings& settings) override;
  int StartReadCalRec(CXQ_Cal_Record& record) override;
  int NextReadCalRec(CXQ_Cal_Record& record) override;

  // Block decoder and encoder of the 472-byte settings block.
  int GetSettings(const uint8_t* block) override;
  int SettingsFromBuf(LoggerSettings& target, const uint8_t* block);
  int SettingsToBuf(uint8_t* block) override;
  // A data header (472 bytes) followed by its backup header (28 bytes).
  int GetDataHeader(const uint8_t* headerAndBackup) override;
  void GenTSTable() override;

  const struct_CXQP_BU_Hdr& BackupHeader() const { return m_log.BackupHeader(); }

 private:
  int ReadCalSlot(CXQ_Cal_Record& record);
  int NextConvert(LoggerLog& item) override;

  CalRingWalk m_calWalk;
};
