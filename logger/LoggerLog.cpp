#include "logger/LoggerLog.h"

#include <cstddef>

namespace {
constexpr int kMaxCount = 255;  // the count field is 8-bit
constexpr uint8_t kDefaultDp = 3;
}  // namespace

LoggerLog::LoggerLog() : TimeStamp(0), ms(0), NumChannel(0) { SetNumChannel(2); }

// Copies straight from the other: building the two default channels first
// would only allocate arrays that the copy throws away.
LoggerLog::LoggerLog(const LoggerLog& other)
    : TimeStamp(other.TimeStamp), ms(other.ms), NumChannel(other.NumChannel), Value(other.Value), Dp(other.Dp) {}

LoggerLog& LoggerLog::operator=(const LoggerLog& other) {
  if (this == &other) return *this;
  // The arrays govern, not the count: after SetNumChannel(0) the other keeps
  // its values, and the copy takes all of them with the count as it stands.
  NumChannel = other.NumChannel;
  TimeStamp = other.TimeStamp;
  ms = other.ms;
  Value = other.Value;
  Dp = other.Dp;
  return *this;
}

LoggerLog::~LoggerLog() = default;

void LoggerLog::SetNumChannel(int n) {
  if (n < 0) n = 0;
  if (n > kMaxCount) n = kMaxCount;
  NumChannel = static_cast<uint8_t>(n);
  if (n == 0) return;
  Value.assign(static_cast<size_t>(n), 0.0f);
  Dp.assign(static_cast<size_t>(n), kDefaultDp);
}

bool LoggerLog::TS_equal(const LoggerLog& other) const { return TimeStamp == other.TimeStamp && ms == other.ms; }

bool LoggerLog::TS_greater_than(const LoggerLog& other) const { return TS_in_ms() > other.TS_in_ms(); }

bool LoggerLog::TS_smaller_than(const LoggerLog& other) const { return TS_in_ms() < other.TS_in_ms(); }

uint64_t LoggerLog::TS_in_ms() const { return static_cast<uint64_t>(TimeStamp) * 1000u + ms; }
