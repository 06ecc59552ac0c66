#pragma once
// QZRI: the OEM firm's first-generation mini level logger (identity letter
// 'O' with hardware below 3). Everything is TQ's, capacity and access code
// included, but its unit lists, its battery scale and its decimal places.
#include "logger/models/firstgen/TQ.h"

class QZRI : public TQ {
 public:
  QZRI(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength);

  /* 6 */ int GetChUnitList(std::vector<std::string>& list, int& count, int channel) override;
  /* 17 */ float BatteryPercent(float voltage) override;
  /* 25 */ int SetChDp(LoggerSettings& settings) override;
  /* 56 */ int UnlockPassword(uint8_t& mode) override;
  using TQ::UnlockPassword;
};
