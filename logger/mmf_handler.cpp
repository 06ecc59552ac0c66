/*
 * Keeps a fixed-size byte store on a mapped temporary file. CreateMMF releases any earlier store,
 * builds the name from the temp folder and a pattern, and passes the name and size to
 * m_file.Create. MMF_Read and MMF_Write check that the store is open and the range fits, then
 * copy. CloseMMF closes the file and clears the name, so CreateMMF must come before any read or
 * write.
 */
#include "logger/mmf_handler.h"

#include <cstring>
#include <string>

namespace {
constexpr int kNoStore = -10;
constexpr int kReadOutside = -420;
constexpr int kWriteOutside = -410;
const char kNamePattern[] = "/MFXXXXXX";

bool Inside(uint32_t offset, uint32_t n, uint32_t size) {
  // Widened to 64 bits so offset + n cannot wrap: offset 0xFFFFFF00 with n 0x200 fails here
  // instead of passing as 0x100.
  return static_cast<uint64_t>(offset) + n <= size;
}
}  // namespace

MMF_Handler::MMF_Handler() : MMF_Handler(kDefaultSize) {}

MMF_Handler::MMF_Handler(uint32_t size) : m_TempFileName{}, m_size(size) {}

MMF_Handler::~MMF_Handler() {
  CloseMMF();
  m_size = 0;
}

int MMF_Handler::CreateMMF() {
  CloseMMF();
  if (m_size == 0) return kNoStore;
  const std::string name = MappedTempFile::TempFolder() + kNamePattern;
  // The name plus its terminator must fit the 260-byte buffer, or no store is made.
  if (name.size() + 1 > sizeof m_TempFileName) return kNoStore;
  std::memcpy(m_TempFileName, name.c_str(), name.size() + 1);
  if (m_file.Create(m_TempFileName, m_size) != 0) {
    m_TempFileName[0] = '\0';
    return kNoStore;
  }
  return 0;
}

int MMF_Handler::MMF_Read(uint32_t offset, void* destination, uint32_t n) {
  if (!m_file.IsOpen()) return kNoStore;
  if (!Inside(offset, n, m_size)) return kReadOutside;
  if (n > 0) std::memcpy(destination, m_file.Data() + offset, n);
  return 0;
}

int MMF_Handler::MMF_Write(uint32_t offset, const void* source, uint32_t n) {
  if (!m_file.IsOpen()) return kNoStore;
  if (!Inside(offset, n, m_size)) return kWriteOutside;
  if (n > 0) std::memcpy(m_file.Data() + offset, source, n);
  return 0;
}

int MMF_Handler::CloseMMF() {
  m_file.Close();
  m_TempFileName[0] = '\0';
  return 0;
}
