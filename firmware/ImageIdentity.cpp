/*
 * Gathers the identity windows from the records as a reader walks an image, and decodes them into
 * the logger's structures. Begin erases the logger and handheld windows; each record then passes
 * through SelectLayout and the Add calls, which copy the part of it that overlaps a window through
 * Overlay. FillLoggerInfo reads the logger window by the chosen layout or falls back to the
 * handheld window, while FillLoaderInfo and FillBootLoader decode the other two. BeginBootLoader
 * needs the image's identity, so a boot-loader scan follows a finished identity scan.
 */
#include "firmware/ImageIdentity.h"

#include <algorithm>
#include <cstring>

namespace {
// Most significant byte first: bytes 01 02 03 give 0x010203.
uint32_t BigEndian(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// An erased type byte of 0xFF reads as type 0.
uint8_t TypeCode(uint8_t raw) { return raw == 0xFF ? 0 : raw; }
}  // namespace

uint32_t ImageIdentity::BootLoaderBase(const struct_Info_FLASH_param& info) {
  // Type 0 or 30 with a hardware revision above 2 gives 0xFBFA; type 30 at revision 2 still gives
  // 0xF7FA.
  return (info.Type_Code == 0 || info.Type_Code == 30) && info.HW_Rev > 2 ? 0xFBFA : 0xF7FA;
}

void ImageIdentity::Begin() {
  std::memset(m_logger, 0xFF, sizeof m_logger);
  std::memset(m_handheldWindow, 0xFF, sizeof m_handheldWindow);
  m_layout = Layout::Undecided;
  m_handheld = false;
}

void ImageIdentity::BeginBootLoader(const struct_Info_FLASH_param& info) {
  std::memset(m_bootLoader, 0xFF, sizeof m_bootLoader);
  // The base is fixed here, because every later AddBootLoader call places its bytes relative to
  // it.
  m_bootLoaderBase = BootLoaderBase(info);
}

void ImageIdentity::Overlay(uint8_t* window, uint64_t base, size_t size, uint64_t address,
                            const uint8_t* data, size_t n) {
  // In 64 bits, so that a record near the top of the address space cannot
  // wrap around into a window.
  const uint64_t start = std::max(address, base);
  // Example: base 0x1000, size 256, and 32 bytes at 0x0FF0 give start 0x1000 and end 0x1010, so
  // data bytes 16 to 31 land at window offsets 0 to 15.
  const uint64_t end = std::min(address + n, base + size);
  if (start >= end) return;
  std::memcpy(window + (start - base), data + (start - address), static_cast<size_t>(end - start));
}

void ImageIdentity::SelectLayout(uint32_t address) {
  // Only the first matching address decides the layout; records at other addresses leave it
  // undecided.
  if (m_layout != Layout::Undecided) return;
  if (address == 0x3100)
    m_layout = Layout::Compact;
  else if (address == 0x2500 || address == 0x8000)
    m_layout = Layout::Full;
}

void ImageIdentity::AddLogger(uint32_t address, const uint8_t* data, size_t n) {
  Overlay(m_logger, kLoggerBase, kWindowSize, address, data, n);
}

void ImageIdentity::AddHandheld(uint32_t address, const uint8_t* data, size_t n) {
  // The second test catches a record that starts below the base and reaches into it, such as 16
  // bytes at 0x11EFFF8.
  if (address >= kHandheldBase || static_cast<uint64_t>(address) + n > kHandheldBase) m_handheld = true;
  Overlay(m_handheldWindow, kHandheldBase, kWindowSize, address, data, n);
}

void ImageIdentity::AddBootLoader(uint32_t address, const uint8_t* data, size_t n) {
  Overlay(m_bootLoader, m_bootLoaderBase, kBootLoaderSize, address, data, n);
}

int ImageIdentity::FillLoggerInfo(struct_Info_FLASH_param* info, bool handheldFallback) const {
  const uint8_t* w = m_logger;
  switch (m_layout) {
    case Layout::Full:
      info->FW_Chksum = BigEndian(w, 4);
      info->Block_Chksum = static_cast<uint16_t>(BigEndian(w + 4, 2));
      std::memcpy(info->Model, w + 6, 8);
      info->HW_Rev = w[14];
      info->Type_Code = TypeCode(w[15]);
      info->FW_Major = w[16];
      info->FW_Minor = w[17];
      info->Serial = BigEndian(w + 18, 3);
      info->Trailing = BigEndian(w + 22, 4);
      std::memcpy(info->Rest, w + 26, sizeof info->Rest);
      return 0;
    case Layout::Compact:
      // Block_Chksum and Rest are not written in the compact layout, so they keep whatever the
      // caller put there.
      info->FW_Chksum = BigEndian(w, 4);
      info->FW_Major = w[4];
      info->FW_Minor = w[5];
      info->Serial = BigEndian(w + 64, 3);
      std::memcpy(info->Model, w + 68, 8);
      info->HW_Rev = w[76];
      info->Type_Code = TypeCode(w[77]);
      info->Trailing = BigEndian(w + 78, 4);
      return 0;
    case Layout::Undecided:
      break;
  }
  // Without handheldFallback, an undecided layout gives -240 even when a handheld identity was
  // seen.
  if (!handheldFallback || !m_handheld) return -240;
  // A handheld image: its own identity block stands in, with the model text
  // marked as the unit's and the bytes taken as they stand.
  const uint8_t* h = m_handheldWindow;
  info->FW_Chksum = BigEndian(h, 4);
  std::memcpy(info->Model, "WQDR", 4);
  info->HW_Rev = h[14];
  // A type byte of 0xFF stays 0xFF here, where both logger layouts read it as 0.
  info->Type_Code = h[15];
  info->FW_Major = h[16];
  info->FW_Minor = h[17];
  info->Serial = BigEndian(h + 18, 3);
  info->Trailing = BigEndian(h + 22, 4);
  return 0;
}

int ImageIdentity::FillLoaderInfo(WQDR_FlashInfo* info) const {
  if (!m_handheld) return -240;
  const uint8_t* h = m_handheldWindow;
  WQDR_FlashInfo_decoder(h, info);
  // Only an image carries the serial number.
  info->Serial = BigEndian(h + 18, 3);
  return 0;
}

void ImageIdentity::FillBootLoader(struct_BL_param* bl) const {
  // The major and minor bytes are signed: 0x01 and 0x2C (44) give 1.044, and an erased block of FF
  // FF gives -1.001.
  bl->Version = static_cast<float>(static_cast<int8_t>(m_bootLoader[0])) +
                static_cast<float>(static_cast<int8_t>(m_bootLoader[1])) / 1000.0f;
  bl->Chksum = BigEndian(m_bootLoader + 2, 4);
}
