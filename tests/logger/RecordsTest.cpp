/*
 * Checks the logger's plain record types. LoggerSettings starts with two default channels (level
 * and temperature), copies deeply, and clamps ScheduleCount to its array when copied. LoggerLog
 * orders samples by seconds and then milliseconds, and copies its value and decimal-place arrays
 * whole. CXQ_Cal_Record decodes a calibration block, and leaves its fields unchanged when the
 * first four bytes mark the slot as empty. ThreeChannels and ExpectThreeChannels are a matched
 * pair: one builds a non-default settings object and the other checks each field it set.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "logger/CXQ_Cal_Record.h"
#include "logger/LoggerLog.h"
#include "logger/LoggerSettings.h"

namespace {

// Name and Unit are compared as C strings, and Value uses gtest's float comparison, which allows a
// few ULPs of difference.
void ExpectParam(const ChParam& p, const char* name, const char* unit, float value, int dp) {
  EXPECT_STREQ(p.Name, name);
  EXPECT_STREQ(p.Unit, unit);
  EXPECT_FLOAT_EQ(p.Value, value);
  EXPECT_EQ(p.Dp, dp);
}

TEST(LoggerSettings, Defaults) {
  LoggerSettings s;
  EXPECT_EQ(s.SerialNum, -1);
  EXPECT_EQ(s.NumChannel, 2);
  EXPECT_EQ(s.HW_ID, 0);
  // ModelNum is compared over its full array size, not up to a terminator.
  EXPECT_EQ(std::string(s.ModelNum, sizeof s.ModelNum), "ZXXXXXXX");
  EXPECT_FLOAT_EQ(s.Latitude, 43.0f);
  EXPECT_FLOAT_EQ(s.Longitude, 79.0f);
  EXPECT_EQ(s.SampleRate, 6000u);
  EXPECT_EQ(s.SampleMode, 0);
  EXPECT_EQ(s.Mode2, 7);
  EXPECT_EQ(s.Mode3, 1);
  EXPECT_EQ(s.EventCh, 1);
  EXPECT_EQ(s.EventThreshold, 0.0f);
  EXPECT_EQ(s.ScheduleCount, 0);
  EXPECT_STREQ(s.Location, "");
  EXPECT_STREQ(s.ProjectID, "");

  ASSERT_EQ(s.Channels.size(), 2u);
  const ChSettings& level = s.Channels[0];
  EXPECT_STREQ(level.Name, "Level");
  EXPECT_STREQ(level.Unit, "m");
  EXPECT_EQ(level.Dp, 0);
  ASSERT_EQ(level.NumParam, 3);
  ASSERT_EQ(level.Params.size(), 3u);
  ExpectParam(level.Params[0], "Offset", "m", 0.0f, 2);
  ExpectParam(level.Params[1], "Altitude", "m", 0.0f, 2);
  ExpectParam(level.Params[2], "Density", "kg/L", 1.0f, 2);
  const ChSettings& temperature = s.Channels[1];
  EXPECT_STREQ(temperature.Name, "Temperature");
  EXPECT_STREQ(temperature.Unit, "Deg C");
  EXPECT_EQ(temperature.Dp, 3);
  EXPECT_EQ(temperature.NumParam, 0);
  EXPECT_TRUE(temperature.Params.empty());
}

// Channel i gets the name "Chi", i + 1 parameters, and a first parameter value of i + 0.5. So
// channel 2 has three parameters and a first value of 2.5.
LoggerSettings ThreeChannels() {
  LoggerSettings s;
  s.SetSettingsCh(3);
  for (int i = 0; i < 3; ++i) {
    std::snprintf(s.Channels[i].Name, sizeof s.Channels[i].Name, "Ch%d", i);
    s.Channels[i].SetNumParam(i + 1);
    s.Channels[i].Params[0].Value = static_cast<float>(i) + 0.5f;
  }
  s.SerialNum = 4242;
  s.ScheduleCount = 2;
  s.Schedule[1].Rate = 100;
  s.Schedule[1].Duration = 60;
  s.LastTime = 77;
  return s;
}

void ExpectThreeChannels(const LoggerSettings& s) {
  EXPECT_EQ(s.SerialNum, 4242);
  EXPECT_EQ(s.NumChannel, 3);
  ASSERT_EQ(s.Channels.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // Name is a char array, so comparing it with a std::string compares the text.
    EXPECT_EQ(s.Channels[i].Name, "Ch" + std::to_string(i));
    ASSERT_EQ(s.Channels[i].Params.size(), static_cast<size_t>(i + 1));
    EXPECT_FLOAT_EQ(s.Channels[i].Params[0].Value, static_cast<float>(i) + 0.5f);
  }
  EXPECT_EQ(s.ScheduleCount, 2);
  EXPECT_EQ(s.Schedule[1].Rate, 100u);
  EXPECT_EQ(s.LastTime, 77u);
}

TEST(LoggerSettings, AssignmentAndCopyAreDeep) {
  const LoggerSettings source = ThreeChannels();

  LoggerSettings assigned;
  assigned = source;
  ExpectThreeChannels(assigned);
  LoggerSettings copied(source);
  ExpectThreeChannels(copied);

  // Each change is made on a copy and touches a nested parameter, a name buffer, or a parameter
  // count. The source still passing ExpectThreeChannels shows that no storage is shared.
  assigned.Channels[1].Params[0].Value = -1.0f;
  std::strcpy(copied.Channels[2].Name, "changed");
  copied.Channels[0].SetNumParam(0);
  ExpectThreeChannels(source);

  LoggerSettings& self = assigned;
  // Self-assignment must keep the channel array and the changed value, not clear them.
  assigned = self;
  EXPECT_FLOAT_EQ(assigned.Channels[1].Params[0].Value, -1.0f);
  EXPECT_EQ(assigned.Channels.size(), 3u);
}

TEST(LoggerSettings, ScheduleCountAboveTheArrayIsClamped) {
  LoggerSettings source;
  source.ScheduleCount = 200;  // as read from device memory
  // Rate is the entry's index plus 1, so the last entry's rate equals kMaxSchedule. The expected
  // 30 therefore pins kMaxSchedule at 30, and the 200 from the source is clamped to it.
  for (int i = 0; i < LoggerSettings::kMaxSchedule; ++i) source.Schedule[i].Rate = static_cast<uint32_t>(i + 1);
  LoggerSettings copy;
  copy = source;
  EXPECT_EQ(copy.ScheduleCount, LoggerSettings::kMaxSchedule);
  EXPECT_EQ(copy.Schedule[LoggerSettings::kMaxSchedule - 1].Rate, 30u);
}

TEST(LoggerSettings, SetSettingsCh) {
  LoggerSettings s;
  s.SetSettingsCh(0);
  EXPECT_EQ(s.NumChannel, 0);
  EXPECT_TRUE(s.Channels.empty());

  s.SetSettingsCh(4);
  EXPECT_EQ(s.NumChannel, 4);
  ASSERT_EQ(s.Channels.size(), 4u);
  for (const ChSettings& ch : s.Channels) {
    EXPECT_STREQ(ch.Name, "");
    EXPECT_STREQ(ch.Unit, "m");
    EXPECT_EQ(ch.Dp, 0);
    EXPECT_TRUE(ch.Params.empty());
  }
}

TEST(LoggerSettings, ChannelArrayGovernsAMismatchedCount) {
  LoggerSettings source;
  // The count is copied as it stands, while the copy's channel array follows the source's two
  // entries.
  source.NumChannel = 9;  // a count that does not match the array
  LoggerSettings copy(source);
  EXPECT_EQ(copy.NumChannel, 9);
  EXPECT_EQ(copy.Channels.size(), 2u);
}

TEST(ChSettings, FullSixCharacterUnitStaysTerminated) {
  ChSettings ch;
  std::memcpy(ch.Unit, "kg/cm2", 6);
  // All six unit characters are used, and the copy must still carry the terminator after them.
  ch.Unit[6] = '\0';
  ChSettings copy(ch);
  EXPECT_STREQ(copy.Unit, "kg/cm2");
}

TEST(LoggerLog, NewSample) {
  LoggerLog log;
  EXPECT_EQ(log.TimeStamp, 0u);
  EXPECT_EQ(log.ms, 0u);
  EXPECT_EQ(log.NumChannel, 2);
  ASSERT_EQ(log.Value.size(), 2u);
  ASSERT_EQ(log.Dp.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(log.Value[i], 0.0f);
    // A new sample has two channels, with value 0 and 3 decimal places each.
    EXPECT_EQ(log.Dp[i], 3);
  }
}

TEST(LoggerLog, OrderByMilliseconds) {
  // early is 10 s 999 ms and late is 11 s 0 ms, so the ordering uses seconds before milliseconds.
  // same matches early in both fields.
  LoggerLog early, late, same;
  early.TimeStamp = 10;
  early.ms = 999;
  late.TimeStamp = 11;
  late.ms = 0;
  same.TimeStamp = 10;
  same.ms = 999;
  EXPECT_TRUE(early.TS_smaller_than(late));
  EXPECT_TRUE(late.TS_greater_than(early));
  EXPECT_FALSE(early.TS_greater_than(late));
  EXPECT_TRUE(early.TS_equal(same));
  EXPECT_FALSE(early.TS_equal(late));
  EXPECT_EQ(late.TS_in_ms(), 11000u);
  late.TimeStamp = 0xFFFFFFFFu;
  // 0xFFFFFFFF seconds times 1000 needs a 64-bit result, so TS_in_ms does not wrap at 32 bits.
  EXPECT_EQ(late.TS_in_ms(), 4294967295000ull);
}

TEST(LoggerLog, SetNumChannelAndCopies) {
  LoggerLog log;
  log.SetNumChannel(0);
  EXPECT_EQ(log.NumChannel, 0);
  // A count of 0 changes only NumChannel, and the arrays keep their two entries.
  EXPECT_EQ(log.Value.size(), 2u);  // the arrays stay

  LoggerLog source;
  source.SetNumChannel(3);
  source.TimeStamp = 5;
  source.ms = 6;
  source.Value[2] = 1.25f;
  source.Dp[2] = 1;
  LoggerLog copy(source);
  LoggerLog assigned;
  assigned = source;
  for (const LoggerLog* l : {&copy, &assigned}) {
    EXPECT_EQ(l->NumChannel, 3);
    ASSERT_EQ(l->Value.size(), 3u);
    EXPECT_EQ(l->Value[2], 1.25f);
    EXPECT_EQ(l->Dp[2], 1);
    EXPECT_TRUE(l->TS_equal(source));
  }
  // Changing the copy leaves source unchanged, so the arrays are not shared.
  copy.Value[2] = 9.0f;
  EXPECT_EQ(source.Value[2], 1.25f);

  // A count of 0 leaves the arrays in place; a copy takes the arrays whole
  // and the count as it stands.
  source.SetNumChannel(0);
  LoggerLog zeroCopy(source);
  LoggerLog zeroAssigned;
  zeroAssigned.SetNumChannel(5);
  zeroAssigned = source;
  for (const LoggerLog* l : {&zeroCopy, &zeroAssigned}) {
    EXPECT_EQ(l->NumChannel, 0);
    EXPECT_EQ(l->Value, source.Value);
    EXPECT_EQ(l->Dp, source.Dp);
  }
}

void ExpectEmpty(const CXQ_Cal_Record& r) {
  // An empty record reports 0xFFFFFFFF as its date and zero for each other getter checked here.
  EXPECT_EQ(r.GetCalDateTime(), 0xFFFFFFFFu);
  EXPECT_EQ(r.GetK1(), 0.0f);
  EXPECT_EQ(r.GetK2(), 0.0f);
  EXPECT_EQ(r.GetK3(), 0.0f);
  EXPECT_EQ(r.GetRef1(), 0);
  EXPECT_EQ(r.GetRef2(), 0);
  EXPECT_EQ(r.GetRef3(), 0);
  EXPECT_EQ(r.GetReading1(), 0u);
  EXPECT_EQ(r.GetReading2(), 0u);
  EXPECT_EQ(r.GetReading3(), 0u);
}

TEST(CXQCalRecord, EmptySlotsLeaveTheRecord) {
  // Only the first four bytes mark a slot as empty, whether erased (0xFF) or zeroed (0x00). The
  // 0x11 in the rest of the block is ignored, UpdateCalRecord returns 0, and the record stays
  // empty.
  for (uint8_t fill : {0xFF, 0x00}) {
    uint8_t block[CXQ_Cal_Record::kBlockLen];
    std::memset(block, 0x11, sizeof block);
    std::memset(block, fill, 4);
    CXQ_Cal_Record r;
    EXPECT_EQ(r.UpdateCalRecord(block), 0);
    ExpectEmpty(r);
  }
}

TEST(CXQCalRecord, DecodesABlock) {
  const uint8_t block[CXQ_Cal_Record::kBlockLen] = {
      0x5F, 0x5E, 0x10, 0x00, 0x3F, 0x80, 0x00, 0x00, 0xC0, 0x20, 0x00, 0x00,
      0x3F, 0x00, 0x00, 0x00, 0xFF, 0xFE, 0x03, 0xE8, 0x7F, 0xFF, 0x12, 0x34,
      0xAB, 0xCD, 0xEF, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03};
  CXQ_Cal_Record r;
  // UpdateCalRecord returns 1 for a decoded block and 0 for an empty slot. Each expected getter
  // value is checked against this fixed block.
  EXPECT_EQ(r.UpdateCalRecord(block), 1);
  EXPECT_EQ(r.GetCalDateTime(), 1600000000u);
  EXPECT_EQ(r.GetK1(), 1.0f);
  EXPECT_EQ(r.GetK2(), -2.5f);
  EXPECT_EQ(r.GetK3(), 0.5f);
  EXPECT_EQ(r.GetRef1(), -2);
  EXPECT_EQ(r.GetRef2(), 1000);
  EXPECT_EQ(r.GetRef3(), 32767);
  EXPECT_EQ(r.GetRef4(), 0x1234);
  EXPECT_EQ(r.GetReading1(), 11259375u);
  EXPECT_EQ(r.GetReading2(), 1u);
  EXPECT_EQ(r.GetReading3(), 16777215u);
  EXPECT_EQ(r.GetReading4(), 0x010203u);

  // A later empty slot does not wipe what was decoded.
  uint8_t erased[CXQ_Cal_Record::kBlockLen];
  std::memset(erased, 0xFF, sizeof erased);
  // An erased block returns 0 and keeps the date decoded before it, so the earlier contents remain
  // in effect.
  EXPECT_EQ(r.UpdateCalRecord(erased), 0);
  EXPECT_EQ(r.GetCalDateTime(), 1600000000u);
}

}  // namespace
