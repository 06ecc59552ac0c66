/*
 * Computes the memory and battery figures of the second-generation loggers from a log's mode,
 * record count and addresses. Uncompressed logs count against fixed capacities, and compressed
 * logs estimate from the bytes used so far.
 */
#include "logger/models/newgen/MemoryFigures.h"

#include "logger/models/common/FreeRecords.h"
#include "logger/models/newgen/DownloadRange.h"
#include "logger/models/newgen/MemoryMap.h"

namespace {
constexpr uint32_t kRecords = 40000;       // 6-byte records in the data area
constexpr uint32_t kEventRecords = 25000;  // 10-byte event records
constexpr uint32_t kEstimateFrom = 1000;   // below this the ratio is assumed
constexpr float kAssumedRatio = 0.4f;

// Bytes the log occupies, or 0 when its addresses cannot describe a log.
uint32_t UsedArea(uint32_t s, uint32_t e) {
  if (!ngmap::kArea.Contains(s) || !ngmap::kArea.Contains(e)) return 0;
  const uint64_t u = ngmap::kArea.Span(s, e);
  return u <= ngmap::kDataSize ? static_cast<uint32_t>(u) : 0;
}
}  // namespace

int NGPlainFreeMem(uint8_t mode, uint32_t n) { return FreeRecords(mode == 1 ? kEventRecords : kRecords, n); }

int NGPlainFreeMemPercent(uint8_t mode, uint32_t n) {
  return FreeRecordsPercent(mode == 1 ? kEventRecords : kRecords, n);
}

int NGLevelFreeMem(uint8_t mode, uint32_t n, uint32_t s, uint32_t e) {
  if (!NGCompressedMode(mode)) return NGPlainFreeMem(mode, n);
  if (n > kEstimateFrom) {
    const uint32_t u = UsedArea(s, e);
    if (u == 0) return 0;
    // Records per byte, times 6, in integers. Example: n = 2000 and u = 4800 give 2, so the free
    // records are 2 × (kDataSize − 4800) / 6.
    const uint64_t perByte = uint64_t(6) * n / u;
    return static_cast<int>(perByte * (ngmap::kDataSize - u) / 6);
  }
  // Example: n = 1000 gives (40000 − 1000) / 0.4 = 97500 records.
  return static_cast<int>((kRecords - n) / kAssumedRatio);
}

int NGLevelFreeMemPercent(uint8_t mode, uint32_t n, uint32_t s, uint32_t e) {
  if (!NGCompressedMode(mode)) return NGPlainFreeMemPercent(mode, n);
  float ratio = kAssumedRatio;
  if (n > kEstimateFrom) {
    const uint32_t u = UsedArea(s, e);
    if (u == 0) return 0;
    // The ratio is bytes used per uncompressed byte, and capacity is taken as 40000 / ratio
    // records.
    ratio = static_cast<float>(u) / (6.0f * static_cast<float>(n));
  }
  return 100 - static_cast<int>(static_cast<float>(n) * 100.0f / (static_cast<float>(kRecords) / ratio));
}

int NGLevelUsedMemInBytes(uint8_t mode, uint32_t n) {
  return static_cast<int>(n * NGRecordLength(mode));
}

float NGSmallPackBatteryPercent(float x) {
  constexpr double kFull = 2800.0 / 3.0;
  // Voltages at or above the full point read 100.
  return x >= kFull ? 100.0f : static_cast<float>(x * 100.0 / kFull);
}
