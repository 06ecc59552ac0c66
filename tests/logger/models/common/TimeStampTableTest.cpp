/*
 * Checks TimeStampTable::GenerateLevel, which fills a table with one second-and-millisecond stamp
 * per record from a LevelTiming. The timing is either a fixed rate or a schedule of rate and
 * duration entries, which may hold pause entries, repeat, or apply the 125 ms rule at the start.
 * Rates are in 10 ms units (6000 is 60 s, 50 is 500 ms) and durations in seconds. Worked examples,
 * long and random schedules, EventTime, the record limit and Find are covered, each reading the
 * table back as milliseconds after T.
 */
#include "logger/models/common/TimeStampTable.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

constexpr uint32_t T = 1700000000;
// An entry with this rate records nothing for its duration.
constexpr uint32_t P = LevelTiming::kPauseRate;

// Stamps as milliseconds after T, the form the worked examples use.
std::vector<int64_t> Offsets(const TimeStampTable& t) {
  std::vector<int64_t> out;
  for (uint32_t i = 0; i < t.Size(); ++i) {
    TimeStamp s;
    t.Get(i, &s);
    out.push_back((int64_t{s.sec} - T) * 1000 + s.ms);
  }
  return out;
}

struct Case {
  const char* name;
  LevelTiming::Mode mode;
  uint32_t rate;
  std::vector<TimingEntry> schedule;
  bool repeat;
  bool rule125;
  std::vector<int64_t> expected;  // ms after T
};

// Builds the timing from a case and asks for as many records as the case expects, within a table
// limit of 30000 unless given.
std::vector<int64_t> Generate(const Case& c, uint32_t limit = 30000) {
  LevelTiming t;
  t.mode = c.mode;
  t.start = T;
  t.rate = c.rate;
  t.schedule = c.schedule.data();
  t.count = static_cast<unsigned>(c.schedule.size());
  t.repeat = c.repeat;
  t.rule125AtStart = c.rule125;
  TimeStampTable table(limit);
  EXPECT_TRUE(table.GenerateLevel(t, static_cast<uint32_t>(c.expected.size())));
  return Offsets(table);
}

using M = LevelTiming::Mode;

// "schedule ended": 1 s steps for 2 s give 0, 1000 and 2000, the 2 s entry ends at 4000, and then
// its 2 s interval goes on at 6000 and 8000. "schedule repeats": 1000 ends the first entry, 500 ms
// steps reach 2000, then the schedule starts over at 3000 and 3500. A rate of 10 steps by 125 ms
// after a switch, but by 100 ms as a fixed rate without the start rule.
TEST(LevelTimeStamps, WorkedExamples) {
  const Case cases[] = {
      {"fixed 60 s", M::kFixed, 6000, {}, false, false, {0, 60000, 120000}},
      {"fixed 500 ms", M::kFixed, 50, {}, false, false, {0, 500, 1000}},
      {"fixed rate 10 without the start rule", M::kFixed, 10, {}, false, false, {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000}},
      {"pause in the schedule", M::kSchedule, 0, {{100, 3}, {P, 10}, {200, 100}}, false, false,
       {0, 1000, 2000, 3000, 13000, 15000, 17000}},
      {"switch to a 125 ms entry", M::kSchedule, 0, {{100, 2}, {10, 1}}, false, false, {0, 1000, 2000, 2125, 2250}},
      // The sub-second excess is carried.
      {"fixed 1500 ms", M::kFixed, 150, {}, false, false, {0, 1500, 3000}},
      {"fixed 300 ms", M::kFixed, 30, {}, false, false, {0, 300, 600, 900, 1200, 1500}},
      // Leading pauses: the first record falls at their end, then the entry's own steps.
      {"leading pause", M::kSchedule, 0, {{P, 10}, {100, 3}}, false, false, {10000, 11000, 12000, 13000, 14000}},
      // Without repeat the last interval goes on once the schedule has ended.
      {"schedule ended", M::kSchedule, 0, {{100, 2}, {200, 2}}, false, false, {0, 1000, 2000, 4000, 6000, 8000}},
      {"schedule repeats", M::kSchedule, 0, {{100, 1}, {50, 1}}, true, false, {0, 1000, 1500, 2000, 3000, 3500}},
      // No entry that records, or none at all: the header's fixed rate.
      {"schedule of pauses", M::kSchedule, 200, {{P, 5}, {P, 5}}, true, false, {0, 2000, 4000}},
      {"empty schedule", M::kSchedule, 100, {}, true, false, {0, 1000, 2000}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, Generate(c)) << c.name;
}

// With rule125AtStart a fixed rate of 10 steps by 125 ms, 60 s is unchanged, and a schedule that
// opens at rate 12 keeps 125 ms steps for its one second before the 1 s entry.
TEST(LevelTimeStamps, StartRuleOfTheNextGeneration) {
  const Case cases[] = {
      {"fixed rate 10", M::kFixed, 10, {}, false, true, {0, 125, 250, 375, 500, 625, 750, 875, 1000}},
      {"fixed 60 s", M::kFixed, 6000, {}, false, true, {0, 60000, 120000}},
      {"pause in the schedule", M::kSchedule, 0, {{100, 3}, {P, 10}, {200, 100}}, false, true,
       {0, 1000, 2000, 3000, 13000, 15000, 17000}},
      {"schedule starting at rate 12", M::kSchedule, 0, {{12, 1}, {100, 5}}, false, true,
       {0, 125, 250, 375, 500, 625, 750, 875, 1000, 2000}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, Generate(c)) << c.name;
}

TEST(LevelTimeStamps, EntriesBeyondTheCountAreIgnored) {
  // A pause left from an earlier log behind the single entry in use.
  const TimingEntry stale[] = {{100, 2}, {P, 100}};
  // With a count of 1 the pause is never read, and the 1 s interval goes on past the 2 s entry.
  LevelTiming t;
  t.mode = M::kSchedule;
  t.start = T;
  t.schedule = stale;
  t.count = 1;
  TimeStampTable table(100);
  ASSERT_TRUE(table.GenerateLevel(t, 5));
  EXPECT_EQ((std::vector<int64_t>{0, 1000, 2000, 3000, 4000}), Offsets(table));
}

TEST(LevelTimeStamps, LongEntriesKeepRising) {
  // An entry of 60 days at one record an hour, then 1 s steps.
  const uint32_t sixtyDays = 60u * 86400u;
  // 3600 s steps over 60 days give 1440 records, the last one hour before the entry's end; record
  // 1440 falls at the end, and the 1 s entry follows.
  const TimingEntry sched[] = {{360000, sixtyDays}, {100, 10}};
  LevelTiming t;
  t.mode = M::kSchedule;
  t.start = T;
  t.schedule = sched;
  t.count = 2;
  TimeStampTable table(30000);
  ASSERT_TRUE(table.GenerateLevel(t, 1443));
  const std::vector<int64_t> s = Offsets(table);
  EXPECT_EQ(int64_t{sixtyDays} * 1000 - 3600000, s[1439]);
  EXPECT_EQ(int64_t{sixtyDays} * 1000, s[1440]);
  EXPECT_EQ(int64_t{sixtyDays} * 1000 + 1000, s[1441]);
  EXPECT_EQ(int64_t{sixtyDays} * 1000 + 2000, s[1442]);
}

TEST(LevelTimeStamps, EventTimeCountsPastFiveHundredDays) {
  // 3 intervals of 500 ms make 1.5 s.
  const TimeStamp a = TimeStampTable::EventTime(T, 3, 50);
  EXPECT_EQ(T + 1, a.sec);
  EXPECT_EQ(500, a.ms);
  // 501 days of one-minute intervals: beyond 2^32 units of 10 ms.
  const uint64_t count = 501ull * 24 * 60;
  // 721440 minutes of 6000 units each are 4328640000 units, past 2^32, yet the seconds come out
  // whole.
  const TimeStamp b = TimeStampTable::EventTime(T, count, 6000);
  EXPECT_EQ(T + 501u * 86400u, b.sec);
  EXPECT_EQ(0, b.ms);
}

TEST(LevelTimeStamps, RandomSchedulesRiseAndEnd) {
  // A fixed seed makes the 300 rounds the same on every run.
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    std::vector<TimingEntry> sched(rng() % 31);
    for (TimingEntry& e : sched) {
      // Kind 0 is a pause, kind 1 a rate below 14, and the rest any rate below 100000; kind 4
      // takes a full 32-bit duration, the others under 50 s.
      const uint32_t kind = rng() % 5;
      e.rate = kind == 0 ? P : kind == 1 ? rng() % 14 : rng() % 100000;
      e.duration = kind == 4 ? rng() : rng() % 50;
    }
    LevelTiming t;
    t.mode = M::kSchedule;
    t.start = T;
    t.rate = rng() % 1000;
    t.schedule = sched.data();
    t.count = static_cast<unsigned>(sched.size());
    t.repeat = rng() % 2 == 0;
    t.rule125AtStart = rng() % 2 == 0;
    TimeStampTable table(3000);
    // Each schedule, from no entries up to 30, must give a full table of 3000 records whose stamps
    // never fall and whose milliseconds stay below 1000.
    ASSERT_TRUE(table.GenerateLevel(t, 3000));
    uint64_t last = 0;
    for (uint32_t i = 0; i < table.Size(); ++i) {
      TimeStamp s;
      table.Get(i, &s);
      ASSERT_LT(s.ms, 1000);
      // Seconds past 2106 would wrap; the random durations stay far below.
      const uint64_t now = uint64_t{s.sec} * 1000 + s.ms;
      ASSERT_GE(now, last) << "round " << round << " record " << i;
      last = now;
    }
  }
}

// A count of 0, or one above the limit, is refused and leaves the table empty; exactly the limit
// is accepted, and Get refuses an index equal to the size.
TEST(TimeStampTableLimits, NoTableOutsideTheLimit) {
  LevelTiming t;
  t.rate = 100;
  TimeStampTable table(30000);
  EXPECT_FALSE(table.GenerateLevel(t, 0));
  EXPECT_TRUE(table.Empty());
  EXPECT_FALSE(table.GenerateLevel(t, 30001));
  EXPECT_TRUE(table.Empty());
  EXPECT_TRUE(table.GenerateLevel(t, 30000));
  EXPECT_EQ(30000u, table.Size());
  TimeStamp s;
  EXPECT_FALSE(table.Get(30000, &s));
}

TEST(TimeStampTableLimits, FindAnswersTheFirstMatch) {
  LevelTiming t;
  t.start = T;
  t.rate = 50;
  TimeStampTable table(100);
  ASSERT_TRUE(table.GenerateLevel(t, 10));
  // Rate 50 steps by 500 ms, so T + 1.5 s is record 3 and T + 1.25 s matches none.
  EXPECT_EQ(3, table.Find(T + 1, 500));
  EXPECT_EQ(-1, table.Find(T + 1, 250));
  // In event mode GenerateLevel still answers true but fills nothing, so Find finds nothing.
  t.mode = M::kEvent;
  ASSERT_TRUE(table.GenerateLevel(t, 10));
  EXPECT_FALSE(table.Filled());
  EXPECT_EQ(-1, table.Find(T, 0));
}

}  // namespace
