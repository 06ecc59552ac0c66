#pragma once
// The walk over the conductivity logger's calibration history: 16 slots of 64
// bytes in a ring at 0x3FC00, read from the slot the logger names as its
// newest onward, each slot once. This class holds where the walk is and what
// each step answers; the model does the reads.
#include <cstddef>
#include <cstdint>

class CalRingWalk {
 public:
  static constexpr uint32_t kRingStart = 0x3FC00;
  static constexpr uint32_t kSlotSize = 64;
  static constexpr uint32_t kSlotCount = 16;
  static constexpr uint32_t kRingLast = kRingStart + kSlotSize * (kSlotCount - 1);  // 0x3FFC0
  // Bytes of a slot that hold the calibration block.
  static constexpr size_t kBlockSize = 36;

  // Step results.
  static constexpr int kMore = 10;   // a record was decoded, more slots follow
  static constexpr int kEmpty = 20;  // the slot held no record
  static constexpr int kDone = 0;    // the walk is over

  // Begins a walk at the slot the logger's 4-byte big-endian answer names. An
  // answer that is not a slot of the ring (zero among them) starts at the
  // first slot, so the walk never reads outside the ring.
  void Begin(const uint8_t* answer);

  // Ends the walk: the next step answers 0 without a read.
  void Finish();

  bool Finished() const { return m_read >= kSlotCount; }
  uint32_t Address() const { return m_address; }
  uint32_t SlotsRead() const { return m_read; }

  // The slot at Address() was read; found tells whether it held a record.
  // Moves to the next slot and gives the step's result.
  int SlotRead(bool found);

  static uint32_t StartAddress(const uint8_t* answer);

 private:
  uint32_t m_address = kRingStart;
  uint32_t m_read = kSlotCount;
};
