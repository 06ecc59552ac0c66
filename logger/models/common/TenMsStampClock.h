#pragma once
// Time stamps of the conductivity and first-generation rain loggers: their
// firmware counts sample rates and schedule steps in units of 10 ms and keeps
// each schedule entry to whole seconds. One clock yields the stamp of each
// record in turn, so a table of any length is built in one pass.
#include <array>
#include <cstddef>
#include <cstdint>

#include "logger/models/common/TimeStampTable.h"

class TenMsStampClock {
 public:
  // A schedule entry whose rate is this value is a pause: its duration counts,
  // it yields no record.
  static constexpr uint32_t kPauseRate = 0xFFFFFFFFu;
  static constexpr size_t kMaxEntries = 30;

  // Rate in 10 ms units, duration in seconds.
  using Entry = TimingEntry;

  // Fixed interval: every record follows the previous one by rate.
  static TenMsStampClock Fixed(uint32_t start, uint32_t rate);

  // Schedule of count entries (at most 30 are used). Entries at or beyond the
  // count are never read. A schedule that holds no sampling entry falls back
  // to the fixed interval of fallbackRate.
  static TenMsStampClock Schedule(uint32_t start, const Entry* entries, size_t count,
                                  uint32_t fallbackRate);

  // The stamp of the next record; the clock then moves on to the record after.
  void Next(uint32_t* seconds, uint16_t* milliseconds);

 private:
  TenMsStampClock(uint32_t start, uint32_t interval);
  void Advance();
  void SwitchEntry();
  bool CurrentIsPause() const;

  uint64_t m_seconds;
  uint32_t m_ms = 0;
  uint32_t m_interval;
  uint64_t m_remaining = 0;  // 10 ms units left in the current entry
  bool m_ended = true;       // fixed interval, or the schedule has run out
  size_t m_index = 0;
  size_t m_count = 0;
  std::array<Entry, kMaxEntries> m_entries{};
};
