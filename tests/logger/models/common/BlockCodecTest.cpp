/*
 * Runs BlockCodec over a small field table of its own to check decoding and encoding of a settings
 * block. The checks cover texts bounded by their fields, byte flags, the 24-bit serial and a time
 * shared by two fields, the schedule count clamp, and refusal of a record or buffer that does not
 * fit the layout.
 */
#include "logger/models/common/BlockCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "logger/LoggerSettings.h"

namespace {

// A small family of our own: the field kinds at offsets of its choosing.
constexpr BlockFieldEntry kFields[] = {
    {BlockField::Location, 0, 0, kDecodeEncode},
    {BlockField::SerialNum24, 32, 0, kDecodeOnly},
    {BlockField::ModelNum, 35, 0, kDecodeEncode},
    {BlockField::ChannelUnit, 43, 1, kDecodeEncode},
    {BlockField::ChannelDp, 49, 1, kEncodeOnly},
    {BlockField::FlagBool, 50, 0, kDecodeEncode},
    {BlockField::EventChannelInverted, 51, 0, kDecodeEncode},
    {BlockField::StartTime, 52, 0, kDecodeOnly},
    {BlockField::LastTime, 52, 0, kDecodeOnly},
    {BlockField::Schedule, 56, 0, kDecodeEncode},
};
// The size is 56 + 241: the schedule's count byte at 56 and 30 entries of 8 bytes. A record must
// have the 2 channels given here.
constexpr BlockLayout kLayout{56 + 241, 2, kFields, std::size(kFields)};

std::vector<uint8_t> Block() { return std::vector<uint8_t>(kLayout.size, 0); }

TEST(BlockCodec, TextsAreBoundedAndTerminated) {
  std::vector<uint8_t> b = Block();
  // The location field is 32 bytes, so a full field decodes to 31 characters plus the terminator.
  std::memset(&b[0], 'L', 32);        // a location that fills its field
  std::memcpy(&b[43], "ab    ", 6);   // blank-padded unit
  std::memcpy(&b[35], "Z1.5XYZW", 8); // model text of full width
  LoggerSettings s;
  ASSERT_EQ(0, BlockCodec::Decode(kLayout, b.data(), b.size(), s));
  EXPECT_EQ(std::string(31, 'L'), std::string(s.Location));
  EXPECT_EQ("ab", std::string(s.Channels[1].Unit));
  // The model is compared with memcmp because its 8 characters fill the field.
  EXPECT_EQ(0, std::memcmp(s.ModelNum, "Z1.5XYZW", 8));

  // Texts that fill the record's field round-trip unchanged.
  std::memset(s.Location, 'Q', sizeof s.Location - 1);
  std::strcpy(s.Channels[1].Unit, "abcdef");
  std::vector<uint8_t> out = Block();
  ASSERT_EQ(0, BlockCodec::Encode(kLayout, s, out.data(), out.size()));
  LoggerSettings back;
  ASSERT_EQ(0, BlockCodec::Decode(kLayout, out.data(), out.size(), back));
  EXPECT_STREQ(s.Location, back.Location);
  EXPECT_STREQ("abcdef", back.Channels[1].Unit);
  // The encoder puts the terminator in the field's last byte, so 31 characters plus NUL fit
  // exactly.
  EXPECT_EQ(0, out[31]);
}

TEST(BlockCodec, ByteFieldsDecodeAndEncode) {
  struct Case {
    uint8_t flagByte, eventByte;
    uint8_t flag, eventCh;
    uint8_t flagOut, eventOut;
  } cases[] = {{0x20, 0, 1, 1, 1, 0}, {0, 7, 0, 0, 0, 1}, {1, 1, 1, 0, 1, 1}};
  for (const Case& c : cases) {
    std::vector<uint8_t> b = Block();
    b[50] = c.flagByte;
    b[51] = c.eventByte;
    b[32] = 0x12, b[33] = 0x34, b[34] = 0x56;
    b[52] = 0x65, b[53] = 0x53, b[54] = 0xF1, b[55] = 0x00;
    LoggerSettings s;
    ASSERT_EQ(0, BlockCodec::Decode(kLayout, b.data(), b.size(), s));
    EXPECT_EQ(c.flag, s.Flag);
    EXPECT_EQ(c.eventCh, s.EventCh);
    EXPECT_EQ(0x123456, s.SerialNum);
    // StartTime and LastTime both read the four big-endian bytes at 52.
    EXPECT_EQ(0x6553F100u, s.StartTime);
    EXPECT_EQ(0x6553F100u, s.LastTime);
    ASSERT_EQ(0, BlockCodec::Encode(kLayout, s, b.data(), b.size()));
    EXPECT_EQ(c.flagOut, b[50]);
    EXPECT_EQ(c.eventOut, b[51]);
  }
}

TEST(BlockCodec, ScheduleCountIsClampedBothWays) {
  std::vector<uint8_t> b = Block();
  // A count of 45 is cut to 30; each entry is 8 bytes from 57, with its rate at offset 3.
  b[56] = 45;
  for (int i = 0; i < 30; ++i) b[57 + 8 * i + 3] = static_cast<uint8_t>(i + 1);
  LoggerSettings s;
  ASSERT_EQ(0, BlockCodec::Decode(kLayout, b.data(), b.size(), s));
  EXPECT_EQ(30, s.ScheduleCount);
  EXPECT_EQ(30u, s.Schedule[29].Rate);

  // A count of 40 from a file: 30 entries written, nothing behind the block.
  s.ScheduleCount = 40;
  std::vector<uint8_t> big(kLayout.size + 64, 0xEE);
  // Only kLayout.size bytes are offered, so the 0xEE bytes past the block must stay unchanged.
  ASSERT_EQ(0, BlockCodec::Encode(kLayout, s, big.data(), kLayout.size));
  EXPECT_EQ(30, big[56]);
  for (size_t i = kLayout.size; i < big.size(); ++i) ASSERT_EQ(0xEE, big[i]) << i;
}

TEST(BlockCodec, RecordWithOtherChannelsIsRefused) {
  LoggerSettings s;
  s.SetSettingsCh(1);
  std::vector<uint8_t> b(kLayout.size, 0x5A);
  const std::vector<uint8_t> before = b;
  // A one-channel record against a two-channel layout is refused, and the buffer is left as it
  // was.
  EXPECT_EQ(-500, BlockCodec::Encode(kLayout, s, b.data(), b.size()));
  EXPECT_EQ(before, b);
  EXPECT_EQ(-500, BlockCodec::Decode(kLayout, b.data(), b.size(), s));
  // The short buffer gives -420 even though the channel count is wrong too, so the size check
  // comes first.
  EXPECT_EQ(-420, BlockCodec::Decode(kLayout, b.data(), b.size() - 1, s));
}

}  // namespace
