#include "logger/models/common/TenMsStampClock.h"

#include <algorithm>

namespace {
// The firmware samples at 125 ms for every rate of 130 ms and below.
constexpr uint32_t kFastRateLimit = 13;
constexpr uint32_t kFastStepMs = 125;
// Below half a second the firmware drops the sub-second part of an entry's
// remaining time, so the entry ends on a whole second.
constexpr uint32_t kRemainderRateLimit = 49;
constexpr uint32_t kUnitsPerSecond = 100;
}  // namespace

TenMsStampClock::TenMsStampClock(uint32_t start, uint32_t interval)
    : m_seconds(start), m_interval(interval) {}

TenMsStampClock TenMsStampClock::Fixed(uint32_t start, uint32_t rate) {
  return TenMsStampClock(start, rate);
}

TenMsStampClock TenMsStampClock::Schedule(uint32_t start, const Entry* entries, size_t count,
                                          uint32_t fallbackRate) {
  count = std::min(count, kMaxEntries);
  const bool sampling =
      entries != nullptr &&
      std::any_of(entries, entries + count, [](const Entry& e) { return e.rate != kPauseRate; });
  if (!sampling) return Fixed(start, fallbackRate);
  // The logger records nothing while it pauses: leading pauses delay the
  // first record, which opens the first sampling entry.
  size_t first = 0;
  uint64_t paused = 0;
  while (entries[first].rate == kPauseRate) paused += entries[first++].duration;
  TenMsStampClock clock(start, entries[first].rate);
  std::copy(entries, entries + count, clock.m_entries.begin());
  clock.m_seconds += paused;
  clock.m_index = first;
  clock.m_count = count;
  clock.m_ended = false;
  clock.m_remaining = uint64_t{entries[first].duration} * kUnitsPerSecond;
  return clock;
}

bool TenMsStampClock::CurrentIsPause() const {
  return m_entries[m_index].rate == kPauseRate;
}

void TenMsStampClock::Next(uint32_t* seconds, uint16_t* milliseconds) {
  *seconds = static_cast<uint32_t>(m_seconds);
  *milliseconds = static_cast<uint16_t>(m_ms);
  if (m_ended) {
    Advance();
    return;
  }
  // A step either advances within the entry or, when the entry has less time
  // left than one interval, moves to the next entry without adding one: the
  // first record of an entry repeats the previous entry's end time.
  if (CurrentIsPause() || m_remaining < m_interval) {
    SwitchEntry();
    return;
  }
  Advance();
  const uint64_t part = m_remaining % kUnitsPerSecond;
  if (m_interval <= kRemainderRateLimit && part != 0 && part < m_interval)
    m_remaining -= part;
  else
    m_remaining -= m_interval;
}

void TenMsStampClock::Advance() {
  if (m_interval <= kFastRateLimit) {
    m_ms += kFastStepMs;
  } else {
    m_seconds += m_interval / kUnitsPerSecond;
    m_ms += (m_interval % kUnitsPerSecond) * 10;
  }
  if (m_ms >= 1000) {
    m_seconds += 1;
    m_ms -= 1000;
  }
}

void TenMsStampClock::SwitchEntry() {
  size_t next = m_index + 1;
  uint64_t paused = 0;
  while (next < m_count && m_entries[next].rate == kPauseRate) {
    paused += m_entries[next].duration;
    ++next;
  }
  if (next >= m_count && next == m_index + 1) {
    // The last entry has run out: its interval goes on for the rest of the log.
    m_ended = true;
    Advance();
    return;
  }
  // The entry ends on a whole second: after a sub-second entry the next one
  // starts with the next second.
  if (m_interval < kUnitsPerSecond) {
    m_seconds += 1;
    m_ms = 0;
  } else {
    m_seconds += m_remaining / kUnitsPerSecond;
  }
  m_seconds += paused;
  m_index = next;
  if (next >= m_count) {
    // Only pauses were left: the record after them falls at their end, and
    // the last sampling interval goes on.
    m_ended = true;
    return;
  }
  m_interval = m_entries[next].rate;
  m_remaining = uint64_t{m_entries[next].duration} * kUnitsPerSecond;
}
