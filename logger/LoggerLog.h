#pragma once
// One converted sample: a time stamp and one value per channel.
#include <cstdint>
#include <vector>

class LoggerLog {
 public:
  LoggerLog();
  LoggerLog(const LoggerLog& other);
  LoggerLog& operator=(const LoggerLog& other);
  ~LoggerLog();

  // For n > 0 resizes both arrays to n, values 0.0 and 3 decimal places;
  // n = 0 sets the count only.
  void SetNumChannel(int n);

  bool TS_equal(const LoggerLog& other) const;
  bool TS_greater_than(const LoggerLog& other) const;
  bool TS_smaller_than(const LoggerLog& other) const;
  // Seconds * 1000 + milliseconds.
  uint64_t TS_in_ms() const;

  uint32_t TimeStamp;  // seconds since 1970-01-01
  uint32_t ms;
  uint8_t NumChannel;
  std::vector<float> Value;
  std::vector<uint8_t> Dp;
};
