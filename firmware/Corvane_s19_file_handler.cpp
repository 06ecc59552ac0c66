#include "firmware/Corvane_s19_file_handler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "datafiles/AtomicFileWrite.h"
#include "firmware/HexText.h"
#include "firmware/ImageIdentity.h"
#include "logger/CQ_Utility.h"

namespace {
int AddressBytes(uint8_t type) {
  switch (type) {
    case 1: case 9: return 2;
    case 2: case 8: return 3;
    case 3: case 7: return 4;
    default: return 0;
  }
}

// The longest record line: type, count and 255 bytes of address, data and
// checksum.
constexpr size_t kMaxRecordChars = 4 + 2 * 255;

// ConvertToSRecord on a line of known length, which need not be terminated,
// so the readers parse their lines where they lie.
int ParseSRecord(const unsigned char* line, size_t n, SRecord* record) {
  if (n < 2 || line[0] != 'S') return -460;
  const int type = line[1] - '0';
  if (type == 0) {
    record->Type = 0;
    return 0;
  }
  const int ab = (type >= 1 && type <= 9) ? AddressBytes(static_cast<uint8_t>(type)) : 0;
  if (ab == 0) return -460;
  n = hextext::TrimmedLength(line, n, 2);
  // Everything after the type digit must be hexadecimal: damaged digits are
  // refused here, before they could be read as 0.
  if (n < 4 || n > kMaxRecordChars || (n - 2) % 2 != 0) return -440;
  uint8_t bytes[256];
  if (!hextext::DecodePairs(line + 2, (n - 2) / 2, bytes)) return -440;
  const unsigned count = bytes[0];
  if (n != 4 + 2 * static_cast<size_t>(count) || count < static_cast<unsigned>(ab) + 1) return -440;
  record->Type = static_cast<uint8_t>(type);
  record->Count = static_cast<uint8_t>(count);
  uint32_t address = 0;
  for (int i = 0; i < ab; ++i) address = address << 8 | bytes[1 + i];
  record->Address = address;
  record->AddrLen = static_cast<uint32_t>(ab);
  const unsigned dataCount = count - static_cast<unsigned>(ab) - 1;
  std::memcpy(record->Data, bytes + 1 + ab, dataCount);
  record->Chksum = bytes[count];
  return 0;
}
}  // namespace

unsigned SRecordDataCount(const SRecord& record) {
  const int n = static_cast<int>(record.Count) - AddressBytes(record.Type) - 1;
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

uint8_t SRecordChecksum(const SRecord& record) {
  uint8_t bytes[1 + 4 + 255];
  const int ab = AddressBytes(record.Type);
  const unsigned n = SRecordDataCount(record);
  bytes[0] = record.Count;
  for (int i = 0; i < ab; ++i) bytes[1 + i] = static_cast<uint8_t>(record.Address >> (8 * (ab - 1 - i)));
  std::memcpy(bytes + 1 + ab, record.Data, n);
  return GenerateOneCompChksum(bytes, static_cast<uint32_t>(1 + ab + n));
}

extern "C" int ConvertToSRecord(unsigned char* line, SRecord* record) {
  if (line == nullptr || record == nullptr) return -10;
  return ParseSRecord(line, std::strlen(reinterpret_cast<const char*>(line)), record);
}

extern "C" int CreateSRecord(void* text, SRecord* record) {
  if (text == nullptr || record == nullptr) return -10;
  if (record->Type != 0 && record->Type != 1 && record->Type != 2 && record->Type != 3 && record->Type != 9)
    return -460;
  const int ab = record->Type == 0 ? 2 : AddressBytes(record->Type);
  if (record->Count < ab + 1) return -460;
  const unsigned n = static_cast<unsigned>(record->Count) - static_cast<unsigned>(ab) - 1;
  // Only the address bytes of the type are printed, so that the line and
  // its checksum describe the same address.
  const uint32_t address = ab == 4 ? record->Address : record->Address & ((1u << (8 * ab)) - 1);
  uint8_t bytes[1 + 4 + 255];
  bytes[0] = record->Count;
  for (int i = 0; i < ab; ++i) bytes[1 + i] = static_cast<uint8_t>(address >> (8 * (ab - 1 - i)));
  std::memcpy(bytes + 1 + ab, record->Data, n);
  record->Chksum = GenerateOneCompChksum(bytes, static_cast<uint32_t>(1 + ab + n));
  char* out = static_cast<char*>(text);
  int pos = std::sprintf(out, "S%u%.2X%.*X", static_cast<unsigned>(record->Type), record->Count, 2 * ab, address);
  for (unsigned i = 0; i < n; ++i) pos += std::sprintf(out + pos, "%.2X", record->Data[i]);
  std::sprintf(out + pos, "%.2X\r\n", record->Chksum);
  return 0;
}

extern "C" int CompressSRecord(unsigned char* bytes) {
  if (bytes == nullptr) return -10;
  SRecord* record = reinterpret_cast<SRecord*>(bytes);
  if (record->Type != 1 && record->Type != 2 && record->Type != 3) return 0;
  unsigned n = SRecordDataCount(*record);
  if (n == 0) return 0;
  while (n > 0 && record->Data[n - 1] == 0xFF) --n;
  record->Count = static_cast<uint8_t>(n + static_cast<unsigned>(AddressBytes(record->Type)) + 1);
  record->Chksum = SRecordChecksum(*record);
  return 0;
}

int Corvane_s19_file_handler::OpenS19File(const wxString& path) {
  return LoadFile(std::string(path.fn_str()));
}

int Corvane_s19_file_handler::OpenS19Lines(const std::vector<std::string>& lines) { return LoadLines(lines); }

int Corvane_s19_file_handler::OpenS19Lines(ImageLines lines) { return LoadLines(std::move(lines)); }

template <class Visit>
int Corvane_s19_file_handler::Scan(size_t from, Visit visit) {
  const ImageLines& lines = Lines();
  SRecord record;
  for (size_t i = from; i < lines.size(); ++i) {
    m_cursor = i;
    const std::string_view line = lines.Line(i);
    if (line.size() < 2 || line[0] != 'S') continue;
    const int rc = ParseSRecord(reinterpret_cast<const unsigned char*>(line.data()), line.size(), &record);
    if (rc == -460 || (rc == 0 && record.Type == 0)) continue;
    if (rc != 0) return -440;
    if (!SkipChecksums() && SRecordChecksum(record) != record.Chksum) return -440;
    if (visit(record, SRecordDataCount(record))) return 0;
  }
  m_cursor = lines.size();
  return 0;
}

int Corvane_s19_file_handler::GetLoggerInfo(struct_Info_FLASH_param* info) {
  if (info == nullptr) return -10;
  ImageIdentity id;
  id.Begin();
  const int rc = Scan(0, [&](const SRecord& r, unsigned n) {
    id.AddLogger(r.Address, r.Data, n);
    id.AddHandheld(r.Address, r.Data, n);
    id.SelectLayout(r.Address);
    return false;
  });
  if (rc != 0) return rc;
  return id.FillLoggerInfo(info, true);
}

int Corvane_s19_file_handler::GetLoaderInfo(WQDR_FlashInfo* info) {
  if (info == nullptr) return -10;
  ImageIdentity id;
  id.Begin();
  const int rc = Scan(0, [&](const SRecord& r, unsigned n) {
    id.AddHandheld(r.Address, r.Data, n);
    return false;
  });
  if (rc != 0) return rc;
  return id.FillLoaderInfo(info);
}

int Corvane_s19_file_handler::GetBL_Info(struct_BL_param* bl, struct_Info_FLASH_param* info) {
  if (bl == nullptr || info == nullptr) return -10;
  ImageIdentity id;
  id.BeginBootLoader(*info);
  const int rc = Scan(0, [&](const SRecord& r, unsigned n) {
    id.AddBootLoader(r.Address, r.Data, n);
    return false;
  });
  if (rc != 0) return rc;
  id.FillBootLoader(bl);
  return 0;
}

int Corvane_s19_file_handler::NextCode(size_t from, unsigned* address, char* data, unsigned* length) {
  if (address == nullptr || data == nullptr || length == nullptr) return -10;
  *address = 0;
  *length = 0;
  return Scan(from, [&](const SRecord& r, unsigned n) {
    if (r.Type >= 7) {  // termination: its start address, no data
      *address = r.Address;
      return true;
    }
    if (n == 0) return false;  // a data record without data is no reason to stop
    *address = r.Address;
    std::memcpy(data, r.Data, n);
    *length = n;
    return true;
  });
}

int Corvane_s19_file_handler::GetFirstFW_Code(unsigned* address, char* data, unsigned* length) {
  return NextCode(0, address, data, length);
}

int Corvane_s19_file_handler::GetNextFW_Code(unsigned* address, char* data, unsigned* length) {
  return NextCode(m_cursor + 1, address, data, length);
}

int Corvane_s19_file_handler::CheckEndRecord() {
  bool ended = false;
  const int rc = Scan(0, [&](const SRecord& r, unsigned) {
    // Data clears it, a termination sets it; a header or a count record
    // after the end leaves the image whole, and so does the unit's identity
    // record, which is no code and which the writer used to put after the
    // termination record of a text ending in a blank line.
    if (r.Type >= 1 && r.Type <= 3 && r.Address < ImageIdentity::kHandheldBase) ended = false;
    if (r.Type >= 7) ended = true;
    return false;
  });
  if (rc != 0) return rc;
  return ended ? 0 : -440;
}

namespace {
// "V1.305" or "B1.300": the first character is the marker, the rest a
// decimal number. The minor code packs the tenths digit t in the high
// nibble and the low four bits of r = (first three fraction digits) - 100 t
// in the low one; taking the digits from the text is what truncating the
// exact decimal value gives, where binary floating point would misread
// "1.305" as 1.30499...
bool ParseVersion(const std::string& text, uint8_t* major, uint8_t* code) {
  if (text.size() < 2) return false;
  size_t i = 1;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && text[i] == '+') ++i;
  unsigned whole = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    whole = whole * 10 + static_cast<unsigned>(text[i] - '0');
    digits = true;
    if (whole > 255) return false;
  }
  int frac[3] = {0, 0, 0};
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (int k = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++k) {
      if (k < 3) frac[k] = text[i] - '0';
      digits = true;
    }
  }
  if (!digits) return false;
  const int t = frac[0];
  const int r = frac[0] * 100 + frac[1] * 10 + frac[2] - 100 * t;
  *major = static_cast<uint8_t>(whole);
  *code = static_cast<uint8_t>((t << 4) | (r & 0x0F));
  return true;
}

// Replaces the image as a whole, so that a failed write leaves it as it was;
// the image must still be there.
bool ReplaceFile(const std::string& path, const std::string& text) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  return WriteFileAtomically(path, text) == 0;
}
}  // namespace

int Corvane_s19_file_handler::SetLoaderInfo(const wxString& version) {
  const wxCharBuffer v = version.To8BitData();
  uint8_t major = 0, code = 0;
  const std::string text(v.data(), v.length());
  if (!ParseVersion(text, &major, &code)) return -440;
  const bool bootLoader = text[0] == 'B' || text[0] == 'b';

  // The byte sum of a 256 KiB memory whose unprogrammed bytes read 0xFF.
  uint32_t sum = 0x3FC0000;
  uint32_t lastAddrLen = 0;
  size_t endLine = GetLineCount();  // the last termination record's line
  const int rc = Scan(0, [&](const SRecord& r, unsigned n) {
    for (unsigned i = 0; i < n; ++i) sum += static_cast<uint32_t>(r.Data[i]) - 0xFF;
    lastAddrLen = r.AddrLen;
    if (r.Type >= 7) endLine = m_cursor;
    return false;
  });
  if (rc != 0) return rc;
  if (lastAddrLen == 0 || GetLineCount() == 0) return -440;

  uint8_t block[312];
  std::memset(block, 0xFF, sizeof block);
  const int sumAt = bootLoader ? 6 : 0;
  for (int i = 0; i < 4; ++i) block[sumAt + i] = static_cast<uint8_t>(sum >> (8 * (3 - i)));
  block[14] = 1;
  block[15] = 29;
  block[bootLoader ? 26 : 16] = major;
  block[bootLoader ? 27 : 17] = code;

  SRecord record;
  record.Type = 3;
  record.Count = static_cast<uint8_t>(34 + lastAddrLen);
  record.Address = ImageIdentity::kHandheldBase;
  std::memcpy(record.Data, block, SRecordDataCount(record));
  char formatted[520];
  if (CreateSRecord(formatted, &record) != 0) return -440;
  std::string line(formatted);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();

  // In front of the last line, which is the termination record; but where
  // the text ends in a blank line, in front of the termination record, so
  // that no record follows it.
  ImageLines updated = Lines();
  size_t at = updated.size() - 1;
  const std::string_view last = updated.Line(at);
  if (last.find_first_not_of(" \t") == std::string_view::npos && endLine < at) at = endLine;
  updated.Insert(at, line, "\n");
  if (!Path().empty() && !ReplaceFile(Path(), updated.Joined())) return -410;
  MutableLines() = std::move(updated);
  m_cursor = Lines().size();
  return 0;
}
