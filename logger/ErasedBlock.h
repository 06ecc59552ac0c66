#pragma once
// Flash cells take a write as an AND with what they hold, so a record
// written over a block that is not wholly erased leaves neither the old
// record nor the new one in it. An erase whose reply reports a failure may
// have been carried out (its reply lost) or not, and a block whose identity
// bytes read erased may be erased only in part: a record goes in only where
// the block reads back erased throughout, and otherwise the cells keep what
// they hold.
#include <cstddef>
#include <cstdint>

#include "platform/Time.h"

// Every one of the n bytes reads 0xFF.
bool ReadsErased(const uint8_t* bytes, size_t n);

// The write that follows an erase that gave `erased`. After a clean erase,
// write() at once. After an error, readBack(&blank) first, which reads the
// block back and sets blank when every byte of it reads erased; write()
// only then. The line that lost the erase's reply may lose the next one
// too, and an erased block left unwritten leaves the device without an
// identity, which only a record kept by the running program can make good:
// a read-back that fails is tried once more, after pauseMs, before the write
// is given up. A record that went in is read back, after pauseMs (the
// device is still programming the cells it wrote), through
// readsWritten(&same), which sets same when the block holds what was
// written: the identity is whole, and so is the update (0). Otherwise the
// erase's error stays the result, so the update is done again.
template <typename ReadBack, typename Write, typename ReadsWritten>
int WriteAfterErase(int erased, uint32_t pauseMs, ReadBack readBack, Write write, ReadsWritten readsWritten) {
  if (erased == 0) return write();
  bool blank = false;
  int read = readBack(&blank);
  if (read != 0) {
    SleepMs(pauseMs);
    read = readBack(&blank);
  }
  if (read != 0 || !blank || write() != 0) return erased;
  SleepMs(pauseMs);
  bool same = false;
  return readsWritten(&same) == 0 && same ? 0 : erased;
}
