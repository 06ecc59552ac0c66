#pragma once
// TQ_APEX_PT: the Petite edition of the second-generation level logger (type
// code 50, hardware 3 and above). TQ_NG with its own access code, battery
// pack and decimal places.
#include "logger/models/newgen/TQ_NG.h"

class TQ_APEX_PT : public TQ_NG {
 public:
  TQ_APEX_PT(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength);

  using TQ_NG::UnlockPassword;
  /* 17 */ float BatteryPercent(float voltage) override;
  /* 25 */ int SetChDp(LoggerSettings& settings) override;
  /* 56 */ int UnlockPassword(uint8_t& mode) override;
};
