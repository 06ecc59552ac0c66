/*
 * Tests LoggerData, a set of samples tied to a LoggerSettings record. The tests cover the flag the
 * set derives from the model text, the settings pointers it keeps, the copies AddData makes and
 * the emptying SetLoggerSettings does. The static asserts keep the set from being copied.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "datafiles/LoggerData.h"

namespace {

static_assert(!std::is_copy_constructible<LoggerData>::value, "the set owns its samples");
static_assert(!std::is_copy_assignable<LoggerData>::value, "the set owns its samples");

// Zeroes the model field and copies at most its size, so a model as long as the field has no
// terminating NUL.
LoggerSettings WithModel(const std::string& model) {
  LoggerSettings s;
  std::memset(s.ModelNum, 0, sizeof s.ModelNum);
  std::memcpy(s.ModelNum, model.data(), std::min(model.size(), sizeof s.ModelNum));
  return s;
}

TEST(LoggerData, BarometricFlagFromTheFirstFourCharactersOfTheModel) {
  struct Case {
    const char* model;
    bool baro;
  };
  // Only a model whose first four characters are Z1.5 sets the flag; an empty model or another
  // prefix does not.
  const Case cases[] = {{"Z1.5xxxx", true}, {"Z1.5", true}, {"", false}, {"Z1.4", false}, {"1.5zzzzz", false}};
  for (const Case& c : cases) {
    LoggerSettings s = WithModel(c.model);
    LoggerData fromCtor(&s);
    EXPECT_EQ(fromCtor.IsGustMarker(), c.baro) << c.model;
    LoggerData fromSetter;
    EXPECT_FALSE(fromSetter.IsGustMarker());
    // A set built empty gets the same flag once its settings are set.
    fromSetter.SetLoggerSettings(&s);
    EXPECT_EQ(fromSetter.IsGustMarker(), c.baro) << c.model;
    EXPECT_EQ(fromSetter.GetLoggerSettings(), &s);
  }
}

TEST(LoggerData, DefaultSetHoldsNothing) {
  LoggerData set;
  EXPECT_EQ(set.GetLoggerSettings(), nullptr);
  EXPECT_EQ(set.GetComSettings(), nullptr);
  EXPECT_EQ(set.GetBaroSettings(), nullptr);
  EXPECT_EQ(set.GetNumData(), 0u);
  EXPECT_EQ(set.GetData(0), nullptr);
  LoggerSettings com, baro;
  set.SetComSettings(&com);
  set.SetBaroSettings(&baro);
  EXPECT_EQ(set.GetComSettings(), &com);
  EXPECT_EQ(set.GetBaroSettings(), &baro);
}

TEST(LoggerData, AddDataKeepsIndependentCopies) {
  LoggerSettings s;
  LoggerData set(&s);
  LoggerLog log;
  log.TimeStamp = 1000;
  log.Value[0] = 1.5f;
  set.AddData(&log);
  set.AddData(&log);
  ASSERT_EQ(set.GetNumData(), 2u);
  // Each AddData stores its own copy, so a later change to one stored sample or to the source
  // touches nothing else.
  ASSERT_NE(set.GetData(0), set.GetData(1));
  set.GetData(0)->Value[0] = 9.0f;
  set.GetData(0)->TimeStamp = 2000;
  EXPECT_EQ(set.GetData(1)->Value[0], 1.5f);
  EXPECT_EQ(set.GetData(1)->TimeStamp, 1000u);
  EXPECT_EQ(log.Value[0], 1.5f);
  log.Value[1] = 4.0f;
  EXPECT_EQ(set.GetData(1)->Value[1], 0.0f);
  // Any index at or past the count, up to the largest uint32, gives null.
  EXPECT_EQ(set.GetData(2), nullptr);
  EXPECT_EQ(set.GetData(0xFFFFFFFFu), nullptr);
}

TEST(LoggerData, RecordCountOnlyReservesRoom) {
  // 0 starts empty; a count from a damaged file must neither fail to
  // allocate nor make samples.
  for (uint32_t count : {0u, 3u, 4294967295u}) {
    LoggerSettings s;
    s.NumLogs = count;
    LoggerData set(&s);
    EXPECT_EQ(set.GetNumData(), 0u) << count;
    LoggerLog log;
    for (int i = 0; i < 5; ++i) set.AddData(&log);
    EXPECT_EQ(set.GetNumData(), 5u) << count;
    // Setting the same settings again still empties the set.
    set.SetLoggerSettings(&s);
    EXPECT_EQ(set.GetNumData(), 0u) << count;
  }
}

TEST(LoggerData, SetLoggerSettingsEmptiesTheSetAndKeepsTheOthers) {
  LoggerSettings first, second, com;
  LoggerData set(&first);
  set.SetComSettings(&com);
  LoggerLog log;
  set.AddData(&log);
  // Replacing the logger settings drops the samples but keeps the com settings pointer.
  set.SetLoggerSettings(&second);
  EXPECT_EQ(set.GetNumData(), 0u);
  EXPECT_EQ(set.GetData(0), nullptr);
  EXPECT_EQ(set.GetLoggerSettings(), &second);
  EXPECT_EQ(set.GetComSettings(), &com);
}

}  // namespace
