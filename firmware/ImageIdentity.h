#pragma once
// The identities a firmware image carries, gathered record by record while a
// reader walks the image: the logger's 256-byte information block at
// 0x1000, the handheld unit's at 0x11F0000, and the 6-byte boot-loader
// block. Every byte of a record that overlaps a window lands at its offset;
// bytes no record supplies read 0xFF, as in erased flash.
#include <cstddef>
#include <cstdint>

#include "logger/WQ_func.h"

class ImageIdentity {
 public:
  static constexpr uint32_t kLoggerBase = 0x1000;
  static constexpr uint32_t kHandheldBase = 0x11F0000;
  static constexpr size_t kWindowSize = 256;
  static constexpr size_t kBootLoaderSize = 6;

  // The boot-loader block of level and rain loggers of the second
  // generation sits higher than that of every other image.
  static uint32_t BootLoaderBase(const struct_Info_FLASH_param& info);

  // Starts a scan: windows erased, layout undecided, no handheld identity.
  void Begin();
  // Starts a boot-loader scan for the image whose identity is `info`.
  void BeginBootLoader(const struct_Info_FLASH_param& info);

  // The first record at exactly 0x3100 selects the compact layout, the
  // first at 0x2500 or 0x8000 the full one.
  void SelectLayout(uint32_t address);
  void AddLogger(uint32_t address, const uint8_t* data, size_t n);
  // Also notes the handheld identity for any record above 0x11EFFFF or
  // reaching into the window.
  void AddHandheld(uint32_t address, const uint8_t* data, size_t n);
  void AddBootLoader(uint32_t address, const uint8_t* data, size_t n);

  bool HasHandheld() const { return m_handheld; }

  // 0, or -240 when no layout was selected and (with handheldFallback) no
  // handheld identity was seen; nothing is written then.
  int FillLoggerInfo(struct_Info_FLASH_param* info, bool handheldFallback) const;
  // 0, or -240 without a handheld identity.
  int FillLoaderInfo(WQDR_FlashInfo* info) const;
  void FillBootLoader(struct_BL_param* bl) const;

 private:
  enum class Layout { Undecided, Full, Compact };
  static void Overlay(uint8_t* window, uint64_t base, size_t size, uint64_t address, const uint8_t* data,
                      size_t n);

  uint8_t m_logger[kWindowSize];
  uint8_t m_handheldWindow[kWindowSize];
  uint8_t m_bootLoader[kBootLoaderSize];
  uint32_t m_bootLoaderBase = 0;
  Layout m_layout = Layout::Undecided;
  bool m_handheld = false;
};
