#pragma once
// Installs a sleep hook for the lifetime of the object: every SleepMs request
// is recorded and returns at once, or waits ms * scale for real.
#include <cstddef>
#include <cstdint>
#include <functional>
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

  // From now on each wait is recorded with the counter's value when it
  // began: with a simulated device's request count, a test sees which waits
  // fell between two requests.
  void CountWith(std::function<size_t()> counter);
  // The waits made while the counter stood at n (after request n - 1 and
  // before request n), in order.
  std::vector<uint32_t> WaitsAt(size_t n) const;

 private:
  double m_scale;
  mutable std::mutex m_mutex;
  std::vector<uint32_t> m_waits;
  std::function<size_t()> m_counter;
  std::vector<size_t> m_counts;  // beside m_waits, while a counter is set
};
