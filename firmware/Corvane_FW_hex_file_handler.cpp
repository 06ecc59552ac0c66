/*
 * Parses Intel-hex lines into HexRecord values and formats records back into text, keeping the
 * extended linear address in the process-wide UpperAddress so that each record's Address carries
 * its upper 16 bits. Every reader of the handler walks the loaded lines through Scan, which skips
 * blank lines, gives -440 for a damaged line or a checksum mismatch, and hands each record to a
 * visitor that may stop the walk. Since type-04 records change UpperAddress while they are parsed,
 * each walk from the first line starts with InitHexRecord. GetNextFW_Code instead resumes after
 * m_cursor, the line where the previous walk stopped, with UpperAddress as that walk left it.
 */
#include "firmware/Corvane_FW_hex_file_handler.h"

#include <cstdio>
#include <cstring>

#include "firmware/HexText.h"
#include "firmware/ImageIdentity.h"
#include "logger/CQ_Utility.h"

// Written by every type-04 record parsed and reset only by InitHexRecord, so it follows the walk
// that last ran.
uint32_t UpperAddress = 0;

namespace {
bool IsBlank(std::string_view line) {
  for (char c : line)
    if (c != ' ' && c != '\t') return false;
  return true;
}

// The longest record line: colon, length, offset, type, 255 data bytes and
// the checksum.
constexpr size_t kMaxRecordChars = 11 + 2 * 255;

// ConvertToHexRecord on a line of known length, which need not be
// terminated, so the readers parse their lines where they lie.
int ParseHexRecord(const unsigned char* line, size_t n, HexRecord* record) {
  // Trailing blanks and the line end are not counted. A record of 16 data bytes must then be
  // exactly 11 + 32 = 43 characters.
  n = hextext::TrimmedLength(line, n, 0);
  if (n < 11 || line[0] != ':' || n > kMaxRecordChars || (n - 1) % 2 != 0) return -440;
  // Room for the length, two offset bytes, the type, up to 255 data bytes and the checksum.
  uint8_t bytes[4 + 255 + 1];
  if (!hextext::DecodePairs(line + 1, (n - 1) / 2, bytes)) return -440;
  const unsigned length = bytes[0];
  if (n != 11 + 2 * static_cast<size_t>(length)) return -440;
  const unsigned type = bytes[3];
  // The first two data bytes as a big-endian word, which types 04 and 02 carry as their value.
  const unsigned word = length >= 2 ? static_cast<unsigned>(bytes[4] << 8 | bytes[5]) : 0;
  if (type == 4 && length != 2) return -440;
  // A segment address would move the data that follows; only segment 0
  // leaves it where the linear address puts it.
  if (type == 2 && (length != 2 || word != 0)) return -440;
  record->AddrLen = 4;
  record->Length = static_cast<uint8_t>(length);
  // This uses the UpperAddress from before this line, so a type-04 record keeps the old upper word
  // for itself. After a type-04 record holding 0x0001, offset 0x2000 gives 0x00012000.
  record->Address = UpperAddress << 16 | static_cast<uint32_t>(bytes[1] << 8 | bytes[2]);
  record->Type = static_cast<uint8_t>(type);
  std::memcpy(record->Data, bytes + 4, length);
  record->Chksum = bytes[4 + length];
  if (type == 4) UpperAddress = word;
  return 0;
}
}  // namespace

uint8_t HexRecordChecksum(const HexRecord& record) {
  // Only the low 16 bits of the address enter the sum, as only they appear on the line. Length 2,
  // offset 0, type 4 and data 00 01 sum to 7, which gives 0xF9; a sum ending in 0x00 gives 0.
  unsigned sum = record.Length + ((record.Address >> 8) & 0xFF) + (record.Address & 0xFF) + record.Type;
  for (unsigned i = 0; i < record.Length; ++i) sum += record.Data[i];
  return static_cast<uint8_t>(0x100 - (sum & 0xFF));
}

extern "C" int InitHexRecord(void) {
  UpperAddress = 0;
  return 0;
}

extern "C" int ConvertToHexRecord(char* line, HexRecord* record) {
  if (line == nullptr || record == nullptr) return -10;
  return ParseHexRecord(reinterpret_cast<const unsigned char*>(line), std::strlen(line), record);
}

extern "C" int CreateHexRecord(void* text, HexRecord* record) {
  if (text == nullptr || record == nullptr) return -10;
  record->Chksum = HexRecordChecksum(*record);
  char* out = static_cast<char*>(text);
  // Only the 16-bit offset is printed; no type-04 line is written for the upper word.
  int pos = std::sprintf(out, ":%.2X%.4X%.2X", record->Length, record->Address & 0xFFFF, record->Type);
  for (unsigned i = 0; i < record->Length; ++i) pos += std::sprintf(out + pos, "%.2X", record->Data[i]);
  std::sprintf(out + pos, "%.2X\r\n", record->Chksum);
  return 0;
}

extern "C" int CompressHexRecord(int record) { return record == 0 ? -10 : 0; }

int Corvane_FW_hex_file_handler::OpenhexFile(const wxString& path) {
  return LoadFile(std::string(path.fn_str()));
}

int Corvane_FW_hex_file_handler::OpenhexLines(const std::vector<std::string>& lines) { return LoadLines(lines); }

int Corvane_FW_hex_file_handler::OpenhexLines(ImageLines lines) { return LoadLines(std::move(lines)); }

template <class Visit>
int Corvane_FW_hex_file_handler::Scan(size_t from, Visit visit) {
  const ImageLines& lines = Lines();
  HexRecord record;
  for (size_t i = from; i < lines.size(); ++i) {
    // Set before the visitor runs, so a walk that stops leaves m_cursor on the record's line. A
    // walk that runs out leaves it at lines.size().
    m_cursor = i;
    const std::string_view line = lines.Line(i);
    if (IsBlank(line)) continue;
    if (ParseHexRecord(reinterpret_cast<const unsigned char*>(line.data()), line.size(), &record) != 0) return -440;
    if (!SkipChecksums() && HexRecordChecksum(record) != record.Chksum) return -440;
    if (visit(record)) return 0;
  }
  m_cursor = lines.size();
  return 0;
}

int Corvane_FW_hex_file_handler::GetLoggerInfo(struct_Info_FLASH_param* info) {
  if (info == nullptr) return -10;
  InitHexRecord();
  ImageIdentity id;
  id.Begin();
  // Only data records feed the identity, but every record's address is offered to SelectLayout.
  const int rc = Scan(0, [&](const HexRecord& r) {
    if (r.Type == 0) id.AddLogger(r.Address, r.Data, r.Length);
    id.SelectLayout(r.Address);
    return false;
  });
  if (rc != 0) return rc;
  return id.FillLoggerInfo(info, false);
}

int Corvane_FW_hex_file_handler::GetBL_Info(struct_BL_param* bl, struct_Info_FLASH_param* info) {
  if (bl == nullptr || info == nullptr) return -10;
  // An image loaded from a file is loaded again before it is read.
  if (!Path().empty()) {
    const int rc = LoadFile(std::string(Path()));
    if (rc != 0) return rc;
  }
  InitHexRecord();
  ImageIdentity id;
  id.BeginBootLoader(*info);
  const int rc = Scan(0, [&](const HexRecord& r) {
    if (r.Type == 0) id.AddBootLoader(r.Address, r.Data, r.Length);
    return false;
  });
  if (rc != 0) return rc;
  id.FillBootLoader(bl);
  return 0;
}

int Corvane_FW_hex_file_handler::NextCode(size_t from, unsigned* address, char* data, unsigned* length) {
  if (address == nullptr || data == nullptr || length == nullptr) return -10;
  *address = 0;
  *length = 0;
  return Scan(from, [&](const HexRecord& r) {
    // Records that are not data, or are empty, are passed over. At the end of the text *length
    // stays 0.
    if (r.Type != 0 || r.Length == 0) return false;
    *address = r.Address;
    std::memcpy(data, r.Data, r.Length);
    *length = r.Length;
    return true;
  });
}

int Corvane_FW_hex_file_handler::GetFirstFW_Code(unsigned* address, char* data, unsigned* length) {
  InitHexRecord();
  return NextCode(0, address, data, length);
}

int Corvane_FW_hex_file_handler::GetNextFW_Code(unsigned* address, char* data, unsigned* length) {
  // One past the last returned line. After the end, this starts past the last line and gives
  // length 0 again.
  return NextCode(m_cursor + 1, address, data, length);
}

int Corvane_FW_hex_file_handler::CheckEndRecord() {
  constexpr uint8_t kData = 0, kEndOfFile = 1;
  InitHexRecord();
  bool ended = false;
  const int rc = Scan(0, [&](const HexRecord& r) {
    // A data record after an end-of-file record clears the flag, so only an end record that
    // follows the last data record counts.
    if (r.Type == kData) ended = false;
    if (r.Type == kEndOfFile) ended = true;
    return false;
  });
  if (rc != 0) return rc;
  return ended ? 0 : -440;
}
