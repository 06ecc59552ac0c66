#pragma once
#include <cstdint>

// Where a family keeps its blocks: the settings block at 0x40000 (read
// together with what follows it up to settingsSpan), data header n at
// blockSize × n, backup header n at backupBase + 28 n; a handheld store holds
// the settings span, the log's backup header, its data header and the data.
struct FirstGenMap {
  uint32_t blockSize;
  uint32_t settingsSpan;
  uint32_t backupBase;
  uint32_t StoreBackup() const { return settingsSpan == blockSize ? blockSize : settingsSpan - 28; }
  uint32_t StoreHeader() const { return StoreBackup() + 28; }
  uint32_t StoreData() const { return StoreHeader() + blockSize; }
};
