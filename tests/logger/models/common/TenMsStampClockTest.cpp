#include "logger/models/common/TenMsStampClock.h"
#include "logger/models/common/TimeStampTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t T = 1352663040;
constexpr uint32_t P = TenMsStampClock::kPauseRate;

// A stamp written as milliseconds after T.
std::vector<int64_t> Stamps(TenMsStampClock clock, size_t n) {
  std::vector<int64_t> out;
  for (size_t k = 0; k < n; ++k) {
    uint32_t s = 0;
    uint16_t ms = 0;
    clock.Next(&s, &ms);
    out.push_back((int64_t{s} - T) * 1000 + ms);
  }
  return out;
}

struct FixedCase {
  std::string name;
  uint32_t rate;
  std::vector<int64_t> expected;
};

class TenMsFixedRate : public ::testing::TestWithParam<FixedCase> {};

TEST_P(TenMsFixedRate, Steps) {
  const FixedCase& c = GetParam();
  EXPECT_EQ(Stamps(TenMsStampClock::Fixed(T, c.rate), c.expected.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    TenMs, TenMsFixedRate,
    ::testing::Values(
        // Rates up to 130 ms sample every 125 ms, eight records a second.
        FixedCase{"Rate12", 12, {0, 125, 250, 375, 500, 625, 750, 875, 1000, 1125}},
        FixedCase{"Rate1", 1, {0, 125, 250}},
        FixedCase{"Rate20", 20, {0, 200, 400, 600, 800, 1000}},
        FixedCase{"Rate25", 25, {0, 250, 500, 750, 1000}},
        FixedCase{"Rate50", 50, {0, 500, 1000, 1500}},
        FixedCase{"Rate6000", 6000, {0, 60000, 120000}},
        // Whole seconds are kept above one second and the excess over a
        // second is carried.
        FixedCase{"Rate150", 150, {0, 1500, 3000, 4500}},
        FixedCase{"Rate30", 30, {0, 300, 600, 900, 1200, 1500}},
        FixedCase{"Rate105", 105, {0, 1050, 2100}},
        FixedCase{"Rate99", 99, {0, 990, 1980, 2970}}),
    [](const auto& info) { return info.param.name; });

struct ScheduleCase {
  std::string name;
  std::vector<TenMsStampClock::Entry> entries;
  std::vector<int64_t> expected;
};

class TenMsSchedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(TenMsSchedule, Steps) {
  const ScheduleCase& c = GetParam();
  auto clock = TenMsStampClock::Schedule(T, c.entries.data(), c.entries.size(), 6000);
  EXPECT_EQ(Stamps(clock, c.expected.size()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    TenMs, TenMsSchedule,
    ::testing::Values(
        // The first record of an entry repeats the previous entry's end time.
        ScheduleCase{"EntrySwitchRepeatsEnd", {{100, 2}, {200, 10}}, {0, 1000, 2000, 2000, 4000}},
        // The record after a pause falls at the pause's end.
        ScheduleCase{"Pause",
                     {{100, 3}, {P, 10}, {200, 100}},
                     {0, 1000, 2000, 3000, 13000, 15000, 17000}},
        // Leading pauses: nothing is recorded while the logger pauses, so
        // the first record falls at their end, with the first sampling
        // entry's own steps (the pauses are counted once).
        ScheduleCase{"LeadingPause", {{P, 10}, {100, 3}}, {10000, 11000, 12000, 13000, 14000}},
        ScheduleCase{"LeadingPauses", {{P, 10}, {P, 5}, {200, 4}, {P, 6}, {100, 2}},
                     {15000, 17000, 19000, 25000, 26000, 27000}},
        // After the last entry its interval goes on.
        ScheduleCase{"LastEntryGoesOn", {{100, 2}}, {0, 1000, 2000, 3000, 4000}},
        ScheduleCase{"TrailingPauseThenLastInterval",
                     {{100, 2}, {P, 10}},
                     {0, 1000, 2000, 12000, 13000, 14000}},
        // A sub-second entry hands over at the next whole second.
        ScheduleCase{"SubSecondEntryStartsNextSecond",
                     {{50, 1}, {100, 5}},
                     {0, 500, 1000, 2000, 3000}},
        // An entry without time hands over at once.
        ScheduleCase{"ZeroDurationEntry", {{30, 0}, {100, 5}}, {0, 1000, 2000}},
        // Below half a second the entry's sub-second remainder is dropped in
        // place of an interval, so the entry keeps to whole seconds: 2 s at
        // 300 ms count down 200, 170, 140, 110 -> 100, 70, 40, 10 and yield
        // eight records before the hand-over (seven without the rule).
        ScheduleCase{"RemainderRule",
                     {{30, 2}, {100, 5}},
                     {0, 300, 600, 900, 1200, 1500, 1800, 2100, 3000, 4000}},
        // A schedule with no sampling entry keeps the fixed interval.
        ScheduleCase{"OnlyPauses", {{P, 10}, {P, 5}}, {0, 60000, 120000}},
        ScheduleCase{"NoEntries", {}, {0, 60000}}),
    [](const auto& info) { return info.param.name; });

TEST(TenMsStampClock, NeverReadsBeyondTheCount) {
  // Entries past the count hold whatever the previous log left: a rate of 0
  // there would freeze the stamps.
  const TenMsStampClock::Entry sch[] = {{100, 2}, {0, 100}, {P, 50}};
  auto clock = TenMsStampClock::Schedule(T, sch, 1, 6000);
  EXPECT_EQ(Stamps(clock, 5), (std::vector<int64_t>{0, 1000, 2000, 3000, 4000}));
}

TEST(TenMsStampClock, FullScheduleOutlivedByItsLog) {
  std::vector<TenMsStampClock::Entry> sch(30, TenMsStampClock::Entry{100, 1});
  auto clock = TenMsStampClock::Schedule(T, sch.data(), sch.size(), 6000);
  const auto stamps = Stamps(clock, 200);
  for (size_t k = 1; k < stamps.size(); ++k) ASSERT_LE(stamps[k - 1], stamps[k]) << k;
  EXPECT_EQ(stamps.back() - stamps[stamps.size() - 2], 1000);
}

TEST(TenMsStampClock, LongEntriesDoNotWrap) {
  // 600 days in 10 ms units exceed 32 bits: a 32-bit remaining time would end
  // the entry after 102 days.
  constexpr uint32_t kDay = 86400;
  const TenMsStampClock::Entry sch[] = {{kDay * 100, 600 * kDay}, {100, 10}};
  auto clock = TenMsStampClock::Schedule(T, sch, 2, 6000);
  const auto stamps = Stamps(clock, 603);
  EXPECT_EQ(stamps[102], int64_t{102} * kDay * 1000);
  EXPECT_EQ(stamps[103], int64_t{103} * kDay * 1000);
  EXPECT_EQ(stamps[600], int64_t{600} * kDay * 1000);
  EXPECT_EQ(stamps[601], int64_t{600} * kDay * 1000);
  EXPECT_EQ(stamps[602], int64_t{600} * kDay * 1000 + 1000);
}

}  // namespace

namespace {

TEST(TenMsTable, FillsScheduleAndRefusesWhatHasNoTable) {
  const TimingEntry sch[] = {{100, 2}, {200, 10}};
  LevelTiming t;
  t.mode = LevelTiming::Mode::kSchedule;
  t.start = T;
  t.rate = 6000;
  t.schedule = sch;
  t.count = 2;
  TimeStampTable table(14000);
  ASSERT_TRUE(table.GenerateTenMs(t, 5));
  std::vector<int64_t> got;
  for (uint32_t k = 0; k < table.Size(); ++k) {
    TimeStamp ts;
    ASSERT_TRUE(table.Get(k, &ts));
    got.push_back((int64_t{ts.sec} - T) * 1000 + ts.ms);
  }
  EXPECT_EQ(got, (std::vector<int64_t>{0, 1000, 2000, 2000, 4000}));
  EXPECT_EQ(table.Find(T + 2, 0), 2);

  EXPECT_FALSE(table.GenerateTenMs(t, 0));
  EXPECT_FALSE(table.GenerateTenMs(t, 14001));
  EXPECT_TRUE(table.Empty());
  t.mode = LevelTiming::Mode::kEvent;
  EXPECT_FALSE(table.GenerateTenMs(t, 10));
  EXPECT_TRUE(table.Empty());
  EXPECT_EQ(table.Find(T, 0), -1);
}

}  // namespace
