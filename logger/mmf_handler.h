#pragma once
// A byte store of fixed size on a memory-mapped temporary file, so large
// downloads stay out of the heap and read back at any offset.
#include <cstdint>

#include "platform/MappedTempFile.h"

class MMF_Handler {
 public:
  static constexpr uint32_t kDefaultSize = 1048576;
  static constexpr int kNameSize = 260;

  MMF_Handler();
  explicit MMF_Handler(uint32_t size);
  ~MMF_Handler();
  MMF_Handler(const MMF_Handler&) = delete;
  MMF_Handler& operator=(const MMF_Handler&) = delete;

  // Creates the temporary file "MF..." in $TMPDIR (else /tmp) and maps it;
  // a store created before is released first. 0 or -10.
  int CreateMMF();
  // 0; -10 before CreateMMF; -420 when offset + n passes the size.
  int MMF_Read(uint32_t offset, void* destination, uint32_t n);
  // 0; -10 before CreateMMF; -410 when offset + n passes the size.
  int MMF_Write(uint32_t offset, const void* source, uint32_t n);
  // Unmaps, closes and deletes the temporary file. 0.
  int CloseMMF();

  uint32_t Size() const { return m_size; }
  bool IsCreated() const { return m_file.IsOpen(); }

 private:
  MappedTempFile m_file;  // mapping and file handle
  char m_TempFileName[kNameSize];
  uint32_t m_size;
};
