#pragma once
// Installs a sleep hook for the lifetime of the object: every SleepMs request
// is recorded and returns at once, or waits ms * scale for real.
#include <cstdint>
#include <mutex>
#include <vector>

class SleepRecorder {
 public:
  explicit SleepRecorder(double scale = 0.0);
  ~SleepRecorder();
  SleepRecorder(const SleepRecorder&) = delete;
  SleepRecorder& operator=(const SleepRecorder&) = delete;

  std::vector<uint32_t> Waits() const;
  uint64_t TotalMs() const;
  void Clear();

 private:
  double m_scale;
  mutable std::mutex m_mutex;
  std::vector<uint32_t> m_waits;
};
