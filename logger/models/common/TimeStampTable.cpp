#include "logger/models/common/TimeStampTable.h"

#include <algorithm>

#include "logger/models/common/TenMsStampClock.h"

namespace {

// Position on the time line: whole seconds and the milliseconds of the
// current second, advanced with the excess carried into the next second.
struct Clock {
  uint64_t sec;
  uint32_t ms = 0;

  void Advance(uint64_t intervalMs) {
    sec += intervalMs / 1000;
    ms += static_cast<uint32_t>(intervalMs % 1000);
    if (ms >= 1000) {
      sec += 1;
      ms -= 1000;
    }
  }
  TimeStamp Stamp() const { return {static_cast<uint32_t>(sec), static_cast<uint16_t>(ms)}; }
};

bool IsPause(const TimingEntry& e) { return e.rate == LevelTiming::kPauseRate; }

uint64_t StartInterval(uint32_t rate, bool rule125) {
  return rule125 ? TimeStampTable::ScheduleInterval(rate) : uint64_t{rate} * 10;
}

// Walks a schedule record by record. Once no further entry can be entered the
// schedule has ended and the last interval goes on for the rest of the log.
class ScheduleWalk {
 public:
  ScheduleWalk(const LevelTiming& t, Clock* clock) : m_t(t), m_count(std::min(t.count, LevelTiming::kMaxEntries)), m_clock(clock) {
    const int first = m_t.schedule != nullptr ? FirstEntry() : -1;
    if (m_t.mode != LevelTiming::Mode::kSchedule || first < 0) {
      m_interval = StartInterval(m_t.rate, m_t.rule125AtStart);
      m_ended = true;
      return;
    }
    // Leading pauses delay the first record; the first entry that records
    // sets the interval and the time it runs.
    for (int i = 0; i < first; ++i) m_clock->sec += m_t.schedule[i].duration;
    m_index = static_cast<unsigned>(first);
    m_interval = StartInterval(m_t.schedule[first].rate, m_t.rule125AtStart);
    m_remaining = uint64_t{m_t.schedule[first].duration} * 1000;
  }

  // Moves the clock from one record to the next.
  void Step() {
    if (m_ended || m_remaining >= m_interval) {
      m_clock->Advance(m_interval);
      if (!m_ended) m_remaining -= m_interval;
      return;
    }
    // The entry runs out: its whole seconds pass, then the next entry that
    // records is entered, past any pauses (whose time passes too).
    m_clock->sec += m_remaining / 1000;
    bool pausePassed = false;
    const int next = NextEntry(&pausePassed);
    if (next < 0) {
      m_ended = true;
      m_clock->Advance(m_interval);
      return;
    }
    m_index = static_cast<unsigned>(next);
    m_interval = TimeStampTable::ScheduleInterval(m_t.schedule[next].rate);
    m_remaining = uint64_t{m_t.schedule[next].duration} * 1000;
    // The first record after a pause falls at the pause's end; otherwise one
    // interval after the previous entry's end.
    if (!pausePassed) {
      m_clock->Advance(m_interval);
      m_remaining = m_remaining >= m_interval ? m_remaining - m_interval : 0;
    }
  }

 private:
  int FirstEntry() const {
    for (unsigned i = 0; i < m_count; ++i)
      if (!IsPause(m_t.schedule[i])) return static_cast<int>(i);
    return -1;
  }

  // Looks at most at every entry in use once; entries beyond the count are
  // left from an earlier log and never read.
  int NextEntry(bool* pausePassed) {
    unsigned f = m_index;
    for (unsigned tries = 0; tries < m_count; ++tries) {
      ++f;
      if (f >= m_count) {
        if (!m_t.repeat) return -1;
        f = 0;
      }
      if (!IsPause(m_t.schedule[f])) return static_cast<int>(f);
      m_clock->sec += m_t.schedule[f].duration;
      *pausePassed = true;
    }
    return -1;
  }

  const LevelTiming& m_t;
  unsigned m_count;
  Clock* m_clock;
  unsigned m_index = 0;
  uint64_t m_interval = 0;
  uint64_t m_remaining = 0;
  bool m_ended = false;
};

}  // namespace

void TimeStampTable::Clear() {
  m_entries.clear();
  m_entries.shrink_to_fit();
  m_filled = false;
}

bool TimeStampTable::Allocate(uint32_t n) {
  Clear();
  if (n == 0 || n > m_limit) return false;
  m_entries.assign(n, TimeStamp{});
  return true;
}

bool TimeStampTable::GenerateLevel(const LevelTiming& timing, uint32_t n) {
  if (!Allocate(n)) return false;
  if (timing.mode == LevelTiming::Mode::kEvent) return true;
  Clock clock{timing.start};
  ScheduleWalk walk(timing, &clock);
  for (uint32_t k = 0; k < n; ++k) {
    m_entries[k] = clock.Stamp();
    walk.Step();
  }
  m_filled = true;
  return true;
}

bool TimeStampTable::GenerateTenMs(const LevelTiming& timing, uint32_t n) {
  if (timing.mode == LevelTiming::Mode::kEvent) {
    Clear();
    return false;
  }
  if (!Allocate(n)) return false;
  TenMsStampClock clock =
      timing.mode == LevelTiming::Mode::kSchedule
          ? TenMsStampClock::Schedule(timing.start, timing.schedule, timing.count, timing.rate)
          : TenMsStampClock::Fixed(timing.start, timing.rate);
  for (uint32_t k = 0; k < n; ++k) clock.Next(&m_entries[k].sec, &m_entries[k].ms);
  m_filled = true;
  return true;
}

bool TimeStampTable::Get(uint32_t i, TimeStamp* out) const {
  if (i >= m_entries.size() || out == nullptr) return false;
  *out = m_entries[i];
  return true;
}

int TimeStampTable::Find(uint32_t sec, uint16_t ms) const {
  if (!m_filled) return -1;
  for (size_t i = 0; i < m_entries.size(); ++i)
    if (m_entries[i].sec == sec && m_entries[i].ms == ms) return static_cast<int>(i);
  return -1;
}

uint64_t TimeStampTable::ScheduleInterval(uint32_t rate) { return rate > 13 ? uint64_t{rate} * 10 : 125; }

TimeStamp TimeStampTable::EventTime(uint32_t baseSec, uint64_t intervalCount, uint32_t rate) {
  const uint64_t t = intervalCount * rate;  // 10 ms units; 2^32 × 2^32 fits
  return {static_cast<uint32_t>(t / 100 + baseSec), static_cast<uint16_t>((t % 100) * 10)};
}
