#pragma once
// Memory-image files: a byte-for-byte copy of a logger's memory from device
// address 0 upward, optionally behind a 32-byte header that names the logger:
//
//   0  "QHEX"            4  hardware revision   5  type code
//   6  firmware major    7  firmware thousandths (low 8 bits)
//   8  serial number, 24-bit big-endian         11..31 zero
//   32 onward            device address k at file offset 32 + k
//
// Without the header, device address k sits at file offset k. The first four
// bytes alone decide whether a header is present.
//
// The file is plain C stdio with 64-bit offsets: the programs call this in the
// middle of device tasks, and failures must come back as results, never as a
// message box. Writes go straight through, so the call that fails is the one
// that reports it (-410); a read that cannot deliver every byte asked fills
// the rest with 0xFF (erased memory) and answers -420.
#include <cstdint>
#include <cstdio>

#include <wx/string.h>

#include "datafiles/HexFileDesc.h"

class hex_file_handler {
 public:
  static constexpr uint32_t kHeaderSize = 32;
  // A header-less image names its type code at device address 41.
  static constexpr uint32_t kHeaderlessTypeAddr = 41;

  hex_file_handler() = default;
  ~hex_file_handler();
  hex_file_handler(const hex_file_handler&) = delete;
  hex_file_handler& operator=(const hex_file_handler&) = delete;

  // Creates (or truncates) the file for writing: 0, or -430.
  int CreatehexFile(const wxString& path);
  // Creates the file for writing only when nothing of that name exists (a
  // link that leads nowhere counts as existing): 0, or -430.
  int CreateNewhexFile(const wxString& path);
  // Opens a regular file for reading at offset 0: 0, or -430 (also for a
  // FIFO, a device or a folder).
  int OpenhexFile(const wxString& path);
  // 0, or -410 when buffered data could not be flushed; 0 when nothing is open.
  int ClosehexFile();
  bool IsOpen() const { return m_file != nullptr; }

  // Copies the caller's identity for WritehexHdr; writes nothing.
  void SetHexHdr(const HexFileDesc* desc);
  // Writes the 32-byte header at offset 0, leaving the position at 32: 0 or -410.
  int WritehexHdr();
  // Writes at the current position: 0 or -410.
  int WritehexData(const uint8_t* data, uint32_t len);
  // Reads at the current position: 0 when all len bytes came, else -420 with
  // the bytes not read set to 0xFF.
  int ReadhexData(uint8_t* buf, uint32_t len);

  // Reads the file's first bytes, fills the descriptor from them and returns
  // whether the file begins with "QHEX". Without a header: magic = the first
  // four image bytes, hardware 1, type = image byte 41 (0 for a shorter
  // image), firmware 0, serial 0.
  bool HasHexHdr();
  HexFileDesc* GetHexHdr() { return &m_desc; }

  // Reads len bytes of the image at a device address: 0, or -420 with the
  // unread tail set to 0xFF. Refreshes the descriptor and the header flag from
  // the file's first bytes, which are read once per open.
  int ReadAddrhexData(uint32_t addr, uint8_t* buf, uint32_t len);

  // Bytes the last ReadhexData or ReadAddrhexData delivered from the file.
  uint32_t LastReadCount() const { return m_lastRead; }

  // Header bytes for a descriptor, as WritehexHdr writes them.
  static void EncodeHeader(const HexFileDesc& desc, uint8_t out[kHeaderSize]);

 private:
  static constexpr uint32_t kHeadBytes = kHeaderlessTypeAddr + 1;

  int OpenWith(const wxString& path, FILE* (*opener)(const char*));
  bool LoadHead();
  bool DecodeHead();
  int ReadAt(uint64_t offset, uint8_t* buf, uint32_t len);
  int WriteAll(const uint8_t* data, uint32_t len);

  FILE* m_file = nullptr;
  bool m_hasHdr = false;
  HexFileDesc m_desc{};
  // The file's first bytes, zero past its end; valid until the next write.
  uint8_t m_head[kHeadBytes] = {};
  bool m_headValid = false;
  uint32_t m_lastRead = 0;
};
