/*
 * Replaces the program's sleep with a hook that records, under one mutex, each requested wait and
 * the counter's value at that moment. The destructor removes the hook because the hook refers to
 * this object.
 */
#include "support/SleepRecorder.h"

#include <utility>

#include "platform/Time.h"

SleepRecorder::SleepRecorder(double scale) : m_scale(scale) {
  SetSleepHook([this](uint32_t ms) {
    // The counter is copied under the lock but called outside it, so the mutex is never held while
    // test code runs.
    std::function<size_t()> counter;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      counter = m_counter;
    }
    // With no counter set, each wait is paired with 0, which keeps m_counts as long as m_waits for
    // WaitsAt.
    const size_t count = counter ? counter() : 0;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_waits.push_back(ms);
      m_counts.push_back(count);
    }
    // Example: a scale of 0.1 sleeps 100 ms for a 1000 ms request.
    if (m_scale > 0.0) RealSleepMs(static_cast<uint32_t>(ms * m_scale));
  });
}

SleepRecorder::~SleepRecorder() { ClearSleepHook(); }

std::vector<uint32_t> SleepRecorder::Waits() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_waits;
}

uint64_t SleepRecorder::TotalMs() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  uint64_t total = 0;
  for (uint32_t w : m_waits) total += w;
  return total;
}

void SleepRecorder::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_waits.clear();
  m_counts.clear();
}

void SleepRecorder::CountWith(std::function<size_t()> counter) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_counter = std::move(counter);
}

std::vector<uint32_t> SleepRecorder::WaitsAt(size_t n) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<uint32_t> out;
  for (size_t i = 0; i < m_waits.size(); ++i)
    if (m_counts[i] == n) out.push_back(m_waits[i]);
  return out;
}
