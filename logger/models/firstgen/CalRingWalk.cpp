#include "logger/models/firstgen/CalRingWalk.h"

uint32_t CalRingWalk::StartAddress(const uint8_t* answer) {
  const uint32_t a = (uint32_t{answer[0]} << 24) | (uint32_t{answer[1]} << 16) |
                     (uint32_t{answer[2]} << 8) | answer[3];
  if (a < kRingStart || a > kRingLast || (a - kRingStart) % kSlotSize != 0) return kRingStart;
  return a;
}

void CalRingWalk::Begin(const uint8_t* answer) {
  m_address = StartAddress(answer);
  m_read = 0;
}

void CalRingWalk::Finish() { m_read = kSlotCount; }

int CalRingWalk::SlotRead(bool found) {
  m_address = m_address == kRingLast ? kRingStart : m_address + kSlotSize;
  ++m_read;
  if (!found) return kEmpty;
  // The first step always has more to come; a record in the last slot ends it.
  return m_read >= kSlotCount ? kDone : kMore;
}
