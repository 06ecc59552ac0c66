#pragma once
// QZRII: the OEM firm's second-generation mini level logger. TQ_NG's memory,
// transfer and conversion, with its own barometric model text ("1.5z"), unit
// lists, access code and three level parameters: offset, altitude and
// density (the barometric model has no density).
//
// Its barometric flag is its own; TQ_NG's stays clear, so the operations it
// inherits (the unit conversion above all) treat it as a level logger.
#include "logger/models/newgen/TQ_NG.h"

class QZRII : public TQ_NG {
 public:
  QZRII(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength);

  using TQ_NG::UnlockPassword;
  /* 3 */ int FreeMemPercent() override;
  /* 4 */ int FreeMem() override;
  /* 6 */ int GetChUnitList(std::vector<std::string>& list, int& count, int channel) override;
  /* 17 */ float BatteryPercent(float voltage) override;
  /* 23 */ int SetChParam(int channel, int parameter, float value) override;
  /* 25 */ int SetChDp(LoggerSettings& settings) override;
  /* 56 */ int UnlockPassword(uint8_t& mode) override;
  /* 57 */ int GetSettings(const uint8_t* block) override;
  /* 58 */ int SettingsToBuf(uint8_t* block) override;
  /* 59 */ int SettingsFromBuf(LoggerSettings& target, const uint8_t* block) override;

  bool OemBarometric() const { return m_oemBarometric; }

  static constexpr const char* kOemBarometricModel = "1.5z";

 private:
  bool m_oemBarometric = false;
};
