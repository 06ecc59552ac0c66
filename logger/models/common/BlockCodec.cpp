/*
 * Decodes and encodes settings blocks by walking a layout table. Decode and Encode first use
 * LayoutFits to check that the buffer holds the block and that every field and channel index lies
 * inside it. They then check the record's channel count, and only after both checks do they touch
 * any byte. Each entry whose direction bit is set goes by field kind to DecodeField or
 * EncodeField, which convert between big-endian bytes, fixed-width texts, Float24 values and the
 * record's members.
 */
#include "logger/models/common/BlockCodec.h"

#include <algorithm>
#include <cstring>

#include "logger/Float24.h"
#include "logger/Logger.h"
#include "logger/LoggerSettings.h"

namespace {

// Bytes a field occupies from its offset; the schedule's length follows its count.
size_t FieldWidth(BlockField f) {
  // These widths bound the layout check; a schedule always reserves 1 + 30 × 8 = 241 bytes, even
  // when its count byte is smaller.
  switch (f) {
    case BlockField::Location:
    case BlockField::ProjectId:
    case BlockField::ChannelName:
      return BlockCodec::kTextWidth;
    case BlockField::ChannelUnit:
      return BlockCodec::kUnitWidth;
    case BlockField::ModelNum:
      return BlockCodec::kModelWidth;
    case BlockField::SerialNum24:
    case BlockField::EventThreshold:
      return 3;
    case BlockField::SampleRate:
    case BlockField::StartTime:
    case BlockField::LastTime:
    case BlockField::StopTime:
      return 4;
    case BlockField::Schedule:
      return 1 + BlockCodec::kMaxScheduleEntries * BlockCodec::kScheduleEntrySize;
    default:
      return 1;
  }
}

bool LayoutFits(const BlockLayout& layout, size_t len) {
  if (len < layout.size) return false;
  for (size_t i = 0; i < layout.fieldCount; ++i) {
    const BlockFieldEntry& s = layout.fields[i];
    // Every field must end inside the block. A Location at offset 400 in a 430-byte block would
    // need 432 bytes and fails the check.
    if (s.offset + FieldWidth(s.field) > layout.size) return false;
    const bool perChannel = s.field == BlockField::ChannelName || s.field == BlockField::ChannelUnit ||
                            s.field == BlockField::ChannelDp;
    // Channel entries must name a channel the family has; together with the record's channel count
    // check, this keeps Channels[s.channel] in range.
    if (perChannel && s.channel >= layout.channels) return false;
  }
  return true;
}

void DecodeField(const BlockFieldEntry& s, const uint8_t* p, LoggerSettings& r) {
  switch (s.field) {
    case BlockField::Location:
      BlockCodec::GetText(r.Location, sizeof r.Location, p, BlockCodec::kTextWidth);
      break;
    case BlockField::SerialNum24:
      r.SerialNum = static_cast<int32_t>(BlockCodec::GetU24(p));
      break;
    case BlockField::BatteryLevel:
      r.BatteryLevel = p[0];
      break;
    case BlockField::HardwareId:
      r.HW_ID = p[0];
      break;
    case BlockField::ModelNum:
      // Copies sizeof ModelNum bytes as they stand, with no terminator added.
      std::memcpy(r.ModelNum, p, sizeof r.ModelNum);
      break;
    case BlockField::ProjectId:
      BlockCodec::GetText(r.ProjectID, sizeof r.ProjectID, p, BlockCodec::kTextWidth);
      break;
    case BlockField::ChannelName: {
      ChSettings& ch = r.Channels[s.channel];
      BlockCodec::GetText(ch.Name, sizeof ch.Name, p, BlockCodec::kTextWidth);
      break;
    }
    case BlockField::ChannelUnit: {
      ChSettings& ch = r.Channels[s.channel];
      // Units go through GetUnit so their trailing blanks are cut; names and the other texts keep
      // theirs.
      BlockCodec::GetUnit(ch.Unit, sizeof ch.Unit, p, BlockCodec::kUnitWidth);
      break;
    }
    case BlockField::ChannelDp:
      r.Channels[s.channel].Dp = p[0];
      break;
    case BlockField::SampleRate:
      r.SampleRate = BlockCodec::GetU32(p);
      break;
    case BlockField::SampleMode:
      r.SampleMode = p[0];
      break;
    case BlockField::ModeByte2:
      r.Mode2 = p[0];
      break;
    case BlockField::StartTime:
      r.StartTime = BlockCodec::GetU32(p);
      break;
    case BlockField::LastTime:
      r.LastTime = BlockCodec::GetU32(p);
      break;
    case BlockField::StopTime:
      r.StopTime = BlockCodec::GetU32(p);
      break;
    case BlockField::FlagBool:
      // Any non-zero byte becomes 1, so 0x05 reads as 1.
      r.Flag = p[0] != 0 ? 1 : 0;
      break;
    case BlockField::EventChannelInverted:
      // Inverted: byte 0 selects channel 1, and any other byte, such as 2, selects channel 0.
      r.EventCh = p[0] == 0 ? 1 : 0;
      break;
    case BlockField::EventThreshold:
      r.EventThreshold = Float24_F24ToReal(p);
      break;
    case BlockField::Schedule: {
      // The count is capped at 30, so a count byte of 200 fills only the 30 entries the layout
      // check reserved.
      const unsigned n = std::min<unsigned>(p[0], BlockCodec::kMaxScheduleEntries);
      r.ScheduleCount = static_cast<uint8_t>(n);
      for (unsigned i = 0; i < n; ++i) {
        // Entry i starts at byte 1 + 8i: entry 2 starts at byte 17, with its rate in bytes 17-20
        // and its duration in bytes 21-24.
        const uint8_t* e = p + 1 + i * BlockCodec::kScheduleEntrySize;
        r.Schedule[i].Rate = BlockCodec::GetU32(e);
        r.Schedule[i].Duration = BlockCodec::GetU32(e + 4);
      }
      break;
    }
  }
}

void EncodeField(const BlockFieldEntry& s, const LoggerSettings& r, uint8_t* p) {
  switch (s.field) {
    case BlockField::Location:
      BlockCodec::PutText(p, BlockCodec::kTextWidth, r.Location, sizeof r.Location);
      break;
    case BlockField::SerialNum24:
      BlockCodec::PutU24(p, static_cast<uint32_t>(r.SerialNum));
      break;
    case BlockField::BatteryLevel:
      p[0] = r.BatteryLevel;
      break;
    case BlockField::HardwareId:
      p[0] = r.HW_ID;
      break;
    case BlockField::ModelNum:
      std::memcpy(p, r.ModelNum, sizeof r.ModelNum);
      break;
    case BlockField::ProjectId:
      BlockCodec::PutText(p, BlockCodec::kTextWidth, r.ProjectID, sizeof r.ProjectID);
      break;
    case BlockField::ChannelName: {
      const ChSettings& ch = r.Channels[s.channel];
      BlockCodec::PutText(p, BlockCodec::kTextWidth, ch.Name, sizeof ch.Name);
      break;
    }
    case BlockField::ChannelUnit: {
      const ChSettings& ch = r.Channels[s.channel];
      // Written as plain text; blanks cut on decoding are not restored, and the rest of the field
      // is NUL.
      BlockCodec::PutText(p, BlockCodec::kUnitWidth, ch.Unit, sizeof ch.Unit);
      break;
    }
    case BlockField::ChannelDp:
      p[0] = r.Channels[s.channel].Dp;
      break;
    case BlockField::SampleRate:
      BlockCodec::PutU32(p, r.SampleRate);
      break;
    case BlockField::SampleMode:
      p[0] = r.SampleMode;
      break;
    case BlockField::ModeByte2:
      p[0] = r.Mode2;
      break;
    case BlockField::StartTime:
      BlockCodec::PutU32(p, r.StartTime);
      break;
    case BlockField::LastTime:
      BlockCodec::PutU32(p, r.LastTime);
      break;
    case BlockField::StopTime:
      BlockCodec::PutU32(p, r.StopTime);
      break;
    case BlockField::FlagBool:
      p[0] = r.Flag != 0 ? 1 : 0;
      break;
    case BlockField::EventChannelInverted:
      // The inverse of decoding: EventCh 0 writes 1 and any other value writes 0.
      p[0] = r.EventCh == 0 ? 1 : 0;
      break;
    case BlockField::EventThreshold:
      Float24_RealTo24(r.EventThreshold, p);
      break;
    case BlockField::Schedule: {
      const unsigned n = std::min<unsigned>(r.ScheduleCount, BlockCodec::kMaxScheduleEntries);
      // The capped count is written, so a record claiming 40 entries writes 30 and drops the rest.
      p[0] = static_cast<uint8_t>(n);
      for (unsigned i = 0; i < n; ++i) {
        uint8_t* e = p + 1 + i * BlockCodec::kScheduleEntrySize;
        BlockCodec::PutU32(e, r.Schedule[i].Rate);
        BlockCodec::PutU32(e + 4, r.Schedule[i].Duration);
      }
      break;
    }
  }
}

}  // namespace

// Keeps the low 24 bits, most significant byte first: 0x123456 becomes 12 34 56, and any higher
// bits are dropped.
void BlockCodec::PutU24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 16);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v);
}

void BlockCodec::PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  // Top byte first, then the low three through PutU24.
  PutU24(p + 1, v);
}

void BlockCodec::GetText(char* dst, size_t dstSize, const uint8_t* field, size_t width) {
  // A zero-size destination has no room even for the terminator.
  if (dstSize == 0) return;
  std::memset(dst, 0, dstSize);
  // One byte is kept for the terminator that the memset already placed: a 32-byte field copied
  // into a 21-byte name gives at most 20 characters.
  const size_t n = std::min(width, dstSize - 1);
  for (size_t i = 0; i < n && field[i] != 0; ++i) dst[i] = static_cast<char>(field[i]);
}

void BlockCodec::PutText(uint8_t* field, size_t width, const char* src, size_t srcSize) {
  std::memset(field, 0, width);
  // Bounded by both sizes and stopping at the source's NUL. No terminator is reserved, so a text
  // that fills all 32 bytes leaves none in the field.
  const size_t n = std::min(width, srcSize);
  for (size_t i = 0; i < n && src[i] != 0; ++i) field[i] = static_cast<uint8_t>(src[i]);
}

void BlockCodec::GetUnit(char* dst, size_t dstSize, const uint8_t* field, size_t width) {
  GetText(dst, dstSize, field, width);
  // TrimSpace covers the length GetText may have filled.
  const size_t n = std::min(width, dstSize - 1);
  if (n > 0) Logger::TrimSpace(dst, static_cast<int>(n), true);
}

int BlockCodec::Decode(const BlockLayout& layout, const uint8_t* block, size_t len, LoggerSettings& out) {
  if (block == nullptr || !LayoutFits(layout, len)) return kShortBlock;
  // Checked after the layout, so a short buffer reports kShortBlock first; neither error decodes
  // anything.
  if (out.Channels.size() != layout.channels) return kChannelMismatch;
  for (size_t i = 0; i < layout.fieldCount; ++i) {
    const BlockFieldEntry& s = layout.fields[i];
    // kDecodeOnly is a bit that kDecodeEncode (3) also has, so entries marked for both directions
    // are decoded too.
    if ((s.direction & kDecodeOnly) != 0) DecodeField(s, block + s.offset, out);
  }
  return kOk;
}

int BlockCodec::Encode(const BlockLayout& layout, const LoggerSettings& in, uint8_t* block, size_t len) {
  if (block == nullptr || !LayoutFits(layout, len)) return kShortBlock;
  if (in.Channels.size() != layout.channels) return kChannelMismatch;
  for (size_t i = 0; i < layout.fieldCount; ++i) {
    const BlockFieldEntry& s = layout.fields[i];
    // kDecodeEncode also holds the bit of kEncodeOnly. Bytes of entries without it, and bytes
    // outside every entry, keep their values.
    if ((s.direction & kEncodeOnly) != 0) EncodeField(s, in, block + s.offset);
  }
  return kOk;
}
