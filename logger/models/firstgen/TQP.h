#pragma once
// TQP: the Petite edition of the first-generation level logger (type code
// 50, hardware 1 and 2). Everything is TQ's but its capacity of 32000
// records in every mode, its battery scale, its decimal places, its access
// code and the first word of its parameter block.
#include "logger/models/firstgen/TQ.h"

class TQP : public TQ {
 public:
  static constexpr uint32_t kPetiteCapacity = 32000;
  static constexpr uint32_t kPetiteParamFirstWord = 337200000;

  TQP(CSerial* port, Protocols* protocol, const uint8_t* address, uint8_t addressLength);

  /* 3 */ int FreeMemPercent() override;
  /* 4 */ int FreeMem() override;
  /* 5 */ int UsedMemInBytes() override;
  /* 17 */ float BatteryPercent(float voltage) override;
  /* 25 */ int SetChDp(LoggerSettings& settings) override;
  /* 53 */ int ResetFRAMParam() override;
  /* 56 */ int UnlockPassword(uint8_t& mode) override;
  using TQ::UnlockPassword;
};
