#pragma once
// Per-record time stamps of one log: seconds since 1970 and milliseconds,
// built from a data header's start time, rate and schedule. Owned by the
// model object; the limit is the model's capacity in records.
//
//   TimeStampTable table(30000);
//   LevelTiming t;                         // from the data header
//   t.mode = LevelTiming::Mode::kSchedule; t.start = T; t.rate = r;
//   t.schedule = entries; t.count = c; t.repeat = flag;
//   t.rule125AtStart = false;              // first generation; true for the next
//   table.GenerateLevel(t, n);             // false: no table (n = 0 or above the limit)
//   table.Find(sec, ms);                   // first matching record or -1
//   TimeStampTable::EventTime(base, count, rate);
//
// The generator works in 64-bit milliseconds, carries the sub-second excess
// of every interval, and marks the end of a schedule explicitly, so long
// entries, long logs and schedules of pauses stay well-defined.
#include <cstdint>
#include <vector>

struct TimeStamp {
  uint32_t sec = 0;
  uint16_t ms = 0;
};

// One schedule entry as the loggers store it: rate in 10 ms units (0xFFFFFFFF
// marks a pause) and duration in seconds.
struct TimingEntry {
  uint32_t rate = 0;
  uint32_t duration = 0;
};

struct LevelTiming {
  enum class Mode { kFixed, kSchedule, kEvent };
  static constexpr uint32_t kPauseRate = 0xFFFFFFFFu;
  static constexpr unsigned kMaxEntries = 30;

  Mode mode = Mode::kFixed;
  uint32_t start = 0;                  // seconds since 1970
  uint32_t rate = 0;                   // fixed interval, 10 ms units
  const TimingEntry* schedule = nullptr;
  unsigned count = 0;                  // entries in use; above kMaxEntries reads as kMaxEntries
  bool repeat = false;
  // Whether the interval the log starts with follows the rule that rates of
  // 13 and below step by 125 ms. Schedule switches always follow it.
  bool rule125AtStart = false;
};

class TimeStampTable {
 public:
  explicit TimeStampTable(uint32_t limit) : m_limit(limit) {}

  uint32_t Limit() const { return m_limit; }
  uint32_t Size() const { return static_cast<uint32_t>(m_entries.size()); }
  bool Empty() const { return m_entries.empty(); }
  // True when the entries hold time stamps (an event log's table is sized but unfilled).
  bool Filled() const { return m_filled; }
  const TimeStamp* Data() const { return m_entries.empty() ? nullptr : m_entries.data(); }

  void Clear();
  // n entries of zero, unfilled; false and no table for n = 0 or n above the limit.
  bool Allocate(uint32_t n);
  // Fills the table for n records of a level log; false and no table for
  // n = 0 or above the limit. An event log gets n unfilled entries.
  bool GenerateLevel(const LevelTiming& timing, uint32_t n);
  // Fills the table for n records of a conductivity or first-generation rain
  // log, whose firmware steps in 10 ms units and keeps schedule entries to
  // whole seconds (TenMsStampClock); repeat and rule125AtStart play no part.
  // These loggers write no event logs: false and no table for kEvent, n = 0
  // or n above the limit.
  bool GenerateTenMs(const LevelTiming& timing, uint32_t n);

  // Entry i; false when there is none.
  bool Get(uint32_t i, TimeStamp* out) const;
  // First record with these seconds and milliseconds; -1 when none or unfilled.
  int Find(uint32_t sec, uint16_t ms) const;

  // Interval of a schedule entry's rate: 10 ms units, 125 ms for rates of 13 and below.
  static uint64_t ScheduleInterval(uint32_t rate);
  // Time of an event record: the sum of its intervals times the rate (10 ms
  // units) after the base, in 64 bits.
  static TimeStamp EventTime(uint32_t baseSec, uint64_t intervalCount, uint32_t rate);

 private:
  uint32_t m_limit;
  std::vector<TimeStamp> m_entries;
  bool m_filled = false;
};
