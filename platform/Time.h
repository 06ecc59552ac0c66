#pragma once
// Time services of the platform layer: every fixed wait in the system goes
// through SleepMs, and every elapsed-time measurement through TickMs.
#include <cstdint>
#include <functional>

// Waits ms milliseconds, or hands the wait to the installed hook.
void SleepMs(uint32_t ms);

// Milliseconds on the monotonic clock; wraps after 2^32 ms like the tick
// counter the link code was written against.
uint32_t TickMs();

// A hook receives every SleepMs request instead of the real sleep. Tests use
// it to record the waits a device task makes and to return at once (or to
// wait a scaled time). Read deadlines never go through it.
using SleepHook = std::function<void(uint32_t ms)>;
void SetSleepHook(SleepHook hook);
void ClearSleepHook();

// The real sleep, for hooks that wait a scaled time.
void RealSleepMs(uint32_t ms);
