/*
 * Packs and unpacks the fields of a settings block: big-endian integers of 24 and 32 bits,
 * fixed-length text, 24-bit floats and the schedule table. DecodeCommon fills a LoggerSettings
 * from a block. EncodeCommon writes only location, project, position, rate, SampleMode, Mode3 and
 * the schedule, so every other byte keeps what the block already held. That includes the serial,
 * battery, hardware id, model, Mode2, addresses, log count and times.
 */
#include "logger/models/newgen/SettingsBlock.h"

#include <algorithm>
#include <cstring>

#include "logger/Float24.h"
#include "logger/LoggerSettings.h"

namespace ngblock {

uint32_t GetU24(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2]; }

uint32_t GetU32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

void PutU24(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 16);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v);
}

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

void GetText(char* dst, size_t dstSize, const uint8_t* field, size_t fieldLen) {
  if (dstSize == 0) return;
  // At most dstSize - 1 bytes are copied, stopping at a NUL, and the rest of dst is zeroed, so the
  // result is always terminated: with dstSize 5 and an 8-byte field ABCDEFGH, dst becomes ABCD.
  const size_t room = std::min(dstSize - 1, fieldLen);
  size_t n = 0;
  while (n < room && field[n] != 0) {
    dst[n] = static_cast<char>(field[n]);
    ++n;
  }
  std::memset(dst + n, 0, dstSize - n);
}

void PutText(uint8_t* field, size_t fieldLen, const char* src, size_t srcSize) {
  // Text that fills the field leaves no terminator in it; shorter text is zero-padded to fieldLen.
  const size_t len = std::min(fieldLen, strnlen(src, srcSize));
  std::memcpy(field, src, len);
  std::memset(field + len, 0, fieldLen - len);
}

void GetUnit(char* dst, size_t dstSize, const uint8_t* field) {
  GetText(dst, dstSize, field, kUnitLen);
  // Trailing spaces in the padded unit field are cut off from the end.
  for (size_t n = strnlen(dst, dstSize); n > 0 && dst[n - 1] == ' '; --n) dst[n - 1] = 0;
}

bool ModelIs(const uint8_t* block, const char* model4) {
  return std::memcmp(block + kModel, model4, 4) == 0;
}

void DecodeCommon(const uint8_t* block, LoggerSettings& s) {
  GetText(s.Location, sizeof s.Location, block + kLocation, kTextLen);
  s.SerialNum = static_cast<int32_t>(GetU24(block + kSerial));
  s.BatteryLevel = block[kBattery];
  s.HW_ID = block[kHardwareId];
  std::memcpy(s.ModelNum, block + kModel, kModelLen);
  GetText(s.ProjectID, sizeof s.ProjectID, block + kProject, kTextLen);
  s.Latitude = Float24_F24ToReal(block + kLatitude);
  s.Longitude = Float24_F24ToReal(block + kLongitude);
  s.SampleRate = GetU32(block + kRate);
  s.SampleMode = block[kMode];
  s.Mode2 = block[kMode2];
  s.Mode3 = block[kMode3];
  s.StartAddress = GetU24(block + kStartAddr);
  s.EndAddress = GetU24(block + kEndAddr);
  s.NumLogs = GetU32(block + kNumLogs);
  s.StartTime = GetU32(block + kStartTime);
  s.StopTime = GetU32(block + kStopTime);
  // A count above kScheduleEntries from a corrupt block is clamped, so the loop stays inside the
  // schedule table.
  s.ScheduleCount = std::min<uint8_t>(block[kSchedCount], kScheduleEntries);
  for (uint32_t i = 0; i < s.ScheduleCount; ++i) {
    const uint8_t* e = block + kSchedule + kScheduleEntryLen * i;
    s.Schedule[i].Rate = GetU32(e);
    s.Schedule[i].Duration = GetU32(e + 4);
  }
  s.LastTime = GetU32(block + kLastTime);
}

void EncodeCommon(const LoggerSettings& s, uint8_t* block) {
  PutText(block + kLocation, kTextLen, s.Location, sizeof s.Location);
  PutText(block + kProject, kTextLen, s.ProjectID, sizeof s.ProjectID);
  Float24_RealTo24(s.Latitude, block + kLatitude);
  Float24_RealTo24(s.Longitude, block + kLongitude);
  PutU32(block + kRate, s.SampleRate);
  block[kMode] = s.SampleMode;
  block[kMode3] = s.Mode3;
  // The same clamp on encode keeps the written count and entries within the table.
  const uint8_t count = std::min<uint8_t>(s.ScheduleCount, kScheduleEntries);
  block[kSchedCount] = count;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* e = block + kSchedule + kScheduleEntryLen * i;
    PutU32(e, s.Schedule[i].Rate);
    PutU32(e + 4, s.Schedule[i].Duration);
  }
}

}  // namespace ngblock
