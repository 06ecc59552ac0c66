#pragma once
// Log-memory figures of the second-generation level loggers, from the mode,
// record count and addresses of the log loaded last.
#include <cstdint>

// Records that still fit. Compressed logs estimate from the ratio reached so
// far (0.4 assumed below 1001 records); a log whose addresses give no usable
// size answers 0.
int NGLevelFreeMem(uint8_t mode, uint32_t n, uint32_t s, uint32_t e);
// Free memory in percent, on the same estimate.
int NGLevelFreeMemPercent(uint8_t mode, uint32_t n, uint32_t s, uint32_t e);
// The same counting every log as uncompressed records (the Petite and OEM
// loggers do not estimate).
int NGPlainFreeMem(uint8_t mode, uint32_t n);
int NGPlainFreeMemPercent(uint8_t mode, uint32_t n);
// Bytes the records take uncompressed.
int NGLevelUsedMemInBytes(uint8_t mode, uint32_t n);

// Battery charge of the loggers on a 2800 mAh pack (Petite, OEM and rain):
// full from 2800 / 3, no cap needed below.
float NGSmallPackBatteryPercent(float x);
