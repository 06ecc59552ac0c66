#include "support/SleepRecorder.h"

#include "platform/Time.h"

SleepRecorder::SleepRecorder(double scale) : m_scale(scale) {
  SetSleepHook([this](uint32_t ms) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_waits.push_back(ms);
    }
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
}
