/*
 * Routes every fixed wait through an optional process-wide hook and measures time on the monotonic
 * clock.
 */
#include "platform/Time.h"

#include <cerrno>
#include <ctime>
#include <mutex>

namespace {
std::mutex g_hookMutex;
SleepHook g_hook;
}  // namespace

void RealSleepMs(uint32_t ms) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(ms / 1000);
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  // nanosleep writes the remaining time back into ts, so each restart after a signal waits only
  // for what is left.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

void SleepMs(uint32_t ms) {
  SleepHook hook;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    // The hook is copied under the lock and called outside it, so a hook may call SetSleepHook
    // itself without a deadlock.
    hook = g_hook;
  }
  if (hook) {
    hook(ms);
    return;
  }
  RealSleepMs(ms);
}

uint32_t TickMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u +
                      static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

void SetSleepHook(SleepHook hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_hook = std::move(hook);
}

void ClearSleepHook() { SetSleepHook(nullptr); }
