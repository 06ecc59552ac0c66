#pragma once
// Settings blocks of the logger families, decoded into and encoded from a
// LoggerSettings record by walking a per-family layout table. The table
// names each plain field, its byte offset, the channel it belongs to and
// whether it is read, written or both; the model adds what is its own (the
// channel parameters and their units) around the walk.
//
//   constexpr BlockFieldEntry kFields[] = {
//     {BlockField::Location, 4, 0, kDecodeEncode},
//     {BlockField::SerialNum24, 36, 0, kDecodeOnly},
//     {BlockField::ChannelUnit, 157, 0, kDecodeEncode},   // level unit, trailing blanks cut
//     {BlockField::Schedule, 189, 0, kDecodeEncode},      // count byte, then the entries
//   };
//   constexpr BlockLayout kLayout{430, 2, kFields, std::size(kFields)};
//   BlockCodec::Decode(kLayout, block, 430, record);
//   BlockCodec::Encode(kLayout, record, block, 430);   // over a block read first
//
// All numbers are big-endian. Texts are copied with both widths in mind and
// the record's copy always terminated; the model text is 8 bytes without a
// terminator on both sides. A schedule count above 30 reads and writes as 30.
#include <cstddef>
#include <cstdint>

class LoggerSettings;

enum class BlockField : uint8_t {
  Location,              // text, 32 bytes
  SerialNum24,           // 24-bit serial number
  BatteryLevel,          // byte
  HardwareId,            // byte
  ModelNum,              // 8 bytes, no terminator
  ProjectId,             // text, 32 bytes
  ChannelName,           // text, 32 bytes, of the entry's channel
  ChannelUnit,           // text, 6 bytes; trailing blanks become NUL on decoding
  ChannelDp,             // byte: decimal places of the channel
  SampleRate,            // 32-bit, 10 ms units
  SampleMode,            // byte
  ModeByte2,             // byte
  StartTime,             // 32-bit seconds
  LastTime,              // 32-bit seconds (decoded from the start time's bytes)
  StopTime,              // 32-bit seconds
  FlagBool,              // byte: any non-zero reads 1; written 1 or 0
  EventChannelInverted,  // byte: 0 is channel 1, any other value channel 0
  EventThreshold,        // Float24
  Schedule,              // count byte, then count × {32-bit rate, 32-bit duration}
};

enum BlockDirection : uint8_t { kDecodeOnly = 1, kEncodeOnly = 2, kDecodeEncode = 3 };

struct BlockFieldEntry {
  BlockField field;
  uint16_t offset;
  uint8_t channel;    // ChannelName, ChannelUnit, ChannelDp
  uint8_t direction;  // BlockDirection
};

struct BlockLayout {
  uint16_t size;     // bytes of the block
  uint8_t channels;  // channels a record of this family has
  const BlockFieldEntry* fields;
  size_t fieldCount;
};

class BlockCodec {
 public:
  static constexpr int kOk = 0;
  static constexpr int kShortBlock = -420;       // the buffer is shorter than the block
  static constexpr int kChannelMismatch = -500;  // the record does not have the family's channels
  static constexpr size_t kTextWidth = 32;
  static constexpr size_t kUnitWidth = 6;
  static constexpr size_t kModelWidth = 8;
  static constexpr unsigned kMaxScheduleEntries = 30;
  static constexpr size_t kScheduleEntrySize = 8;

  // Decodes the fields marked for decoding. The record must already hold the
  // family's channels (SetSettingsCh); nothing is decoded otherwise.
  static int Decode(const BlockLayout& layout, const uint8_t* block, size_t len, LoggerSettings& out);
  // Writes the fields marked for encoding over the block; every other byte
  // keeps its value. Nothing is written unless the record has the family's
  // channels.
  static int Encode(const BlockLayout& layout, const LoggerSettings& in, uint8_t* block, size_t len);

  static uint32_t GetU24(const uint8_t* p) { return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]; }
  static uint32_t GetU32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | GetU24(p + 1); }
  static void PutU24(uint8_t* p, uint32_t v);
  static void PutU32(uint8_t* p, uint32_t v);

  // Fixed-width field into a text of dstSize bytes: at most dstSize - 1
  // characters, stopping at a NUL, the rest zeroed.
  static void GetText(char* dst, size_t dstSize, const uint8_t* field, size_t width);
  // Text of srcSize bytes (up to its NUL) into a field, NUL padded.
  static void PutText(uint8_t* field, size_t width, const char* src, size_t srcSize);
  // Unit field: as GetText, then trailing blanks become NUL.
  static void GetUnit(char* dst, size_t dstSize, const uint8_t* field, size_t width);
};
