#pragma once
// The 480-byte settings and data-header block of the second-generation level
// and rain loggers: the fields both families share, and the byte helpers
// their own channel fields use. Numbers are big-endian; texts are fixed-width
// 8-bit fields padded with blanks or NUL.
//
// Encoding always goes over a block read from the device first, so every byte
// a family does not write keeps the device's value.
#include <cstddef>
#include <cstdint>

class LoggerSettings;

namespace ngblock {

// Offsets of the 480-byte block.
constexpr uint32_t kLocation = 4;       // text 32
constexpr uint32_t kSerial = 36;        // u24
constexpr uint32_t kBattery = 39;       // u8
constexpr uint32_t kHardwareId = 41;    // u8
constexpr uint32_t kModel = 42;         // text 8, never terminated
constexpr uint32_t kProject = 50;       // text 32
constexpr uint32_t kLatitude = 82;      // Float24
constexpr uint32_t kLongitude = 85;     // Float24
constexpr uint32_t kRate = 88;          // u32, 10 ms units
constexpr uint32_t kMode = 92;          // u8 sampling mode
constexpr uint32_t kMode2 = 93;         // u8, decoded only
constexpr uint32_t kMode3 = 94;         // u8
constexpr uint32_t kStartAddr = 95;     // u24
constexpr uint32_t kEndAddr = 98;       // u24, the log's last byte
constexpr uint32_t kNumLogs = 101;      // u32
constexpr uint32_t kStartTime = 105;    // u32
constexpr uint32_t kStopTime = 109;     // u32
constexpr uint32_t kFlag = 113;         // u8, the schedule's repeat flag
constexpr uint32_t kEventCh = 114;      // u8
constexpr uint32_t kThreshold = 115;    // 3 bytes
constexpr uint32_t kSchedCount = 118;   // u8
constexpr uint32_t kSchedule = 119;     // 30 x {u32 rate, u32 duration}
constexpr uint32_t kLastTime = 359;     // u32
constexpr uint32_t kCh2Name = 368;      // text 32: temperature (level), rain channel (rain)
constexpr uint32_t kCh2Unit = 400;      // text 6
constexpr uint32_t kCh2Dp = 406;        // u8
constexpr uint32_t kRainCal = 407;      // Float24, rain calibration constant in mm
constexpr uint32_t kCh1Name = 424;      // text 32: level channel
constexpr uint32_t kCh1Unit = 456;      // text 6
constexpr uint32_t kCh1Dp = 462;        // u8
constexpr uint32_t kOffset = 463;       // Float24, level offset in metres of water
constexpr uint32_t kAltitude = 466;     // Float24
constexpr uint32_t kDensity = 469;      // Float24

constexpr uint32_t kTextLen = 32;
constexpr uint32_t kUnitLen = 6;
constexpr uint32_t kModelLen = 8;
constexpr uint32_t kScheduleEntries = 30;
constexpr uint32_t kScheduleEntryLen = 8;

uint32_t GetU24(const uint8_t* p);
uint32_t GetU32(const uint8_t* p);
void PutU24(uint8_t* p, uint32_t v);
void PutU32(uint8_t* p, uint32_t v);

// A fixed-width field into a record text of dstSize bytes: at most
// dstSize - 1 characters, stopping at a NUL, always terminated.
void GetText(char* dst, size_t dstSize, const uint8_t* field, size_t fieldLen);
// A record text into a fixed-width field: the text up to its NUL or the
// record's size, cut to the field, the rest NUL.
void PutText(uint8_t* field, size_t fieldLen, const char* src, size_t srcSize);
// A unit field: as GetText, then trailing blanks removed.
void GetUnit(char* dst, size_t dstSize, const uint8_t* field);

// Whether the block's model text begins with the 4 characters given.
bool ModelIs(const uint8_t* block, const char* model4);

// The fields from the location to the last time that both families decode
// alike (the flag, event channel and threshold bytes differ and are left to
// the family).
void DecodeCommon(const uint8_t* block, LoggerSettings& s);
// Their encoding: texts, position, rate, mode, mode byte 3 and the schedule
// (at most 30 entries, whatever the record's count says).
void EncodeCommon(const LoggerSettings& s, uint8_t* block);

// The serial number the block names.
inline uint32_t BlockSerial(const uint8_t* block) { return GetU24(block + kSerial); }

}  // namespace ngblock
