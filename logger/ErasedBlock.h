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

// Every one of the n bytes reads 0xFF.
bool ReadsErased(const uint8_t* bytes, size_t n);

// The write that follows an erase that gave `erased`. After a clean erase,
// write() at once. After an error, readBack(&blank) first, which reads the
// block back and sets blank when every byte of it reads erased; write()
// only then. The erase's error stays the result, so the update is done again.
template <typename ReadBack, typename Write>
int WriteAfterErase(int erased, ReadBack readBack, Write write) {
  if (erased == 0) return write();
  bool blank = false;
  if (readBack(&blank) != 0 || !blank) return erased;
  write();
  return erased;
}
