/*
 * Reads and writes a binary image file through one FILE*. Writes are a header built from m_desc
 * followed by data, each flushed at once. Reads go by address, shifted past the header when the
 * file starts with the "QHEX" magic. LoadHead caches the file's first bytes in m_head, m_headValid
 * tells whether that cache still matches the file, and every write clears it. DecodeHead fills
 * m_desc from the cache.
 */
#include "datafiles/hex_file_handler.h"

#include <cmath>
#include <cstring>

#include "platform/RegularFile.h"

namespace {
constexpr int kOk = 0;
constexpr int kWriteFailed = -410;
constexpr int kReadFailed = -420;
constexpr int kCannotOpen = -430;
constexpr char kMagic[4] = {'Q', 'H', 'E', 'X'};
// Fill byte for buffer bytes that could not be read.
constexpr uint8_t kErased = 0xFF;

// Firmware version as the two header bytes: the integer part and the
// thousandths, each kept to its low 8 bits. Rounded to the nearest thousandth,
// so a float just below its decimal value (2.001 is 2.000999927...) keeps its
// last digit; the reader computes byte 6 + byte 7 / 1000 as it always did.
void EncodeVersion(float fw, uint8_t* major, uint8_t* minor) {
  *major = 0;
  *minor = 0;
  const double v = static_cast<double>(fw);
  // NaN, infinity and values outside 0 up to below 256 leave both bytes 0.
  if (!std::isfinite(v) || v < 0.0 || v >= 256.0) return;
  // 2.001f times 1000 rounds to 2001, giving bytes 2 and 1, where truncation would give 2000. A
  // thousandths part of 300 keeps its low byte, 44.
  const long r = std::lround(v * 1000.0);
  *major = static_cast<uint8_t>((r / 1000) & 0xFF);
  *minor = static_cast<uint8_t>((r % 1000) & 0xFF);
}
}  // namespace

hex_file_handler::~hex_file_handler() { ClosehexFile(); }

int hex_file_handler::OpenWith(const wxString& path, FILE* (*opener)(const char*)) {
  // Reopening closes any open file first and drops the cached head and the last read count.
  ClosehexFile();
  m_headValid = false;
  m_lastRead = 0;
  const wxCharBuffer name = path.fn_str();
  if (name.data() == nullptr || name.length() == 0) return kCannotOpen;
  m_file = opener(name.data());
  return m_file != nullptr ? kOk : kCannotOpen;
}

int hex_file_handler::CreatehexFile(const wxString& path) { return OpenWith(path, CreateRegularFile); }

int hex_file_handler::CreateNewhexFile(const wxString& path) {
  return OpenWith(path, CreateNewRegularFile);
}

int hex_file_handler::OpenhexFile(const wxString& path) {
  const int rc = OpenWith(path, OpenRegularFileForReading);
  if (rc != kOk) return rc;
  // The head is cached right after opening, and the rewind leaves reading at byte 0.
  LoadHead();
  if (fseeko(m_file, 0, SEEK_SET) != 0) {
    ClosehexFile();
    return kCannotOpen;
  }
  return kOk;
}

int hex_file_handler::ClosehexFile() {
  if (m_file == nullptr) return kOk;
  const int rc = fclose(m_file);
  m_file = nullptr;
  m_headValid = false;
  return rc == 0 ? kOk : kWriteFailed;
}

void hex_file_handler::SetHexHdr(const HexFileDesc* desc) {
  // A null descriptor keeps the current one.
  if (desc != nullptr) m_desc = *desc;
}

void hex_file_handler::EncodeHeader(const HexFileDesc& desc, uint8_t out[kHeaderSize]) {
  // Bytes past the serial number stay 0.
  std::memset(out, 0, kHeaderSize);
  std::memcpy(out, desc.magic, sizeof desc.magic);
  out[4] = desc.hw_ver;
  out[5] = desc.type_code;
  EncodeVersion(desc.fw_ver, &out[6], &out[7]);
  // The serial is stored big-endian in 24 bits, so 0x012345 gives 01 23 45 and any higher bits are
  // dropped.
  out[8] = static_cast<uint8_t>(desc.serial_no >> 16);
  out[9] = static_cast<uint8_t>(desc.serial_no >> 8);
  out[10] = static_cast<uint8_t>(desc.serial_no);
}

int hex_file_handler::WritehexHdr() {
  if (m_file == nullptr) return kWriteFailed;
  uint8_t hdr[kHeaderSize];
  EncodeHeader(m_desc, hdr);
  // The header always goes to offset 0, even after data, and leaves the stream just past it.
  if (fseeko(m_file, 0, SEEK_SET) != 0) return kWriteFailed;
  return WriteAll(hdr, kHeaderSize);
}

int hex_file_handler::WritehexData(const uint8_t* data, uint32_t len) {
  if (m_file == nullptr || (data == nullptr && len != 0)) return kWriteFailed;
  return WriteAll(data, len);
}

int hex_file_handler::WriteAll(const uint8_t* data, uint32_t len) {
  // Any write may change the first bytes, so the cached head is dropped.
  m_headValid = false;
  if (len != 0 && fwrite(data, 1, len, m_file) != len) {
    // Clears the error flag so later calls on the stream start clean.
    clearerr(m_file);
    return kWriteFailed;
  }
  // Through to the file now: a full disk or a size limit must fail this call,
  // not a later one or the close.
  if (fflush(m_file) != 0) {
    clearerr(m_file);
    return kWriteFailed;
  }
  return kOk;
}

int hex_file_handler::ReadhexData(uint8_t* buf, uint32_t len) {
  m_lastRead = 0;
  // A null buffer fails unless the length is 0.
  if (buf == nullptr) return len == 0 ? kOk : kReadFailed;
  if (m_file == nullptr) {
    std::memset(buf, kErased, len);
    return len == 0 ? kOk : kReadFailed;
  }
  const size_t got = fread(buf, 1, len, m_file);
  if (got < len) {
    clearerr(m_file);
    // A short read fills the rest with the fill byte; m_lastRead still reports how many bytes were
    // real.
    std::memset(buf + got, kErased, len - got);
  }
  m_lastRead = static_cast<uint32_t>(got);
  return got == len ? kOk : kReadFailed;
}

bool hex_file_handler::LoadHead() {
  std::memset(m_head, 0, sizeof m_head);
  m_headValid = false;
  if (m_file == nullptr || fseeko(m_file, 0, SEEK_SET) != 0) return false;
  const size_t got = fread(m_head, 1, sizeof m_head, m_file);
  // A file shorter than the cache leaves the rest zero from the memset, and the head still counts
  // as loaded.
  if (got < sizeof m_head) clearerr(m_file);
  m_headValid = true;
  return true;
}

bool hex_file_handler::DecodeHead() {
  // m_desc is overwritten from the cache on every call, so values set by SetHexHdr do not survive
  // a read.
  m_hasHdr = std::memcmp(m_head, kMagic, sizeof kMagic) == 0;
  std::memcpy(m_desc.magic, m_head, sizeof m_desc.magic);
  if (m_hasHdr) {
    m_desc.hw_ver = m_head[4];
    m_desc.type_code = m_head[5];
    m_desc.fw_ver = static_cast<float>(m_head[6] + m_head[7] / 1000.0);
    // Bytes 6 and 7 give, for example, 2 + 1/1000 = 2.001, and bytes 8 to 10 rebuild the 24-bit
    // serial.
    m_desc.serial_no = (static_cast<uint32_t>(m_head[8]) << 16) |
                       (static_cast<uint32_t>(m_head[9]) << 8) | m_head[10];
  } else {
    // Without the magic, only the type code comes from the file; the other fields take fixed
    // defaults.
    m_desc.hw_ver = 1;
    m_desc.type_code = m_head[kHeaderlessTypeAddr];
    m_desc.fw_ver = 0.0f;
    m_desc.serial_no = 0;
  }
  return m_hasHdr;
}

bool hex_file_handler::HasHexHdr() {
  // Reloading moves the stream to where the head read stopped, not to byte 0.
  LoadHead();
  return DecodeHead();
}

int hex_file_handler::ReadAt(uint64_t offset, uint8_t* buf, uint32_t len) {
  m_lastRead = 0;
  // A failed seek fills the buffer with the fill byte and reads nothing.
  if (m_file == nullptr || fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) != 0) {
    if (buf != nullptr) std::memset(buf, kErased, len);
    return len == 0 ? kOk : kReadFailed;
  }
  return ReadhexData(buf, len);
}

int hex_file_handler::ReadAddrhexData(uint32_t addr, uint8_t* buf, uint32_t len) {
  // The head is reloaded only when a write or a close has made the cache stale.
  if (!m_headValid) LoadHead();
  DecodeHead();
  // Address 0 reads from offset kHeaderSize in a file with a header, and from offset 0 without
  // one.
  const uint64_t offset = static_cast<uint64_t>(addr) + (m_hasHdr ? kHeaderSize : 0u);
  return ReadAt(offset, buf, len);
}
