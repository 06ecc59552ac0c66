#pragma once
// Record format of the first-generation rain logger, chosen by its firmware
// version: up to 1.999 a record holds rainfall and maximum rate as two
// Float24 values; from 2.000 on a record is the 4-byte time of one tip.
#include <cstdint>

struct RainRecordFormat {
  uint32_t recordLength;
  uint32_t capacity;  // records the data area holds, also the table limit
  uint8_t channels;
  bool tipTimes;

  // The version is compared in whole thousandths, so 1.999 stays two-value
  // and 2.000 is tip times whatever the float's last bits. A version that is
  // not a finite number reads as the first format.
  static RainRecordFormat ForFirmware(float version);
  static bool IsTipTimeFirmware(float version);
};
