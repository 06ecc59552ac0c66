#include "firmware/Corvane_FW_hex_file_handler.h"

#include <cstdio>
#include <cstring>

#include "firmware/ImageIdentity.h"
#include "logger/CQ_Utility.h"

uint32_t UpperAddress = 0;

namespace {
bool IsHexDigit(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

unsigned Hex(const char* p, int digits) { return static_cast<unsigned>(ConvertHexToINT32(p, digits)); }

bool IsBlank(const std::string& line) {
  for (char c : line)
    if (c != ' ' && c != '\t') return false;
  return true;
}
}  // namespace

uint8_t HexRecordChecksum(const HexRecord& record) {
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
  size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n' || line[n - 1] == ' ' || line[n - 1] == '\t')) --n;
  if (n < 11 || line[0] != ':') return -440;
  for (size_t i = 1; i < n; ++i)
    if (!IsHexDigit(static_cast<unsigned char>(line[i]))) return -440;
  const unsigned length = Hex(line + 1, 2);
  if (n != 11 + 2 * static_cast<size_t>(length)) return -440;
  const unsigned type = Hex(line + 7, 2);
  if (type == 4 && length != 2) return -440;
  // A segment address would move the data that follows; only segment 0
  // leaves it where the linear address puts it.
  if (type == 2 && (length != 2 || Hex(line + 9, 4) != 0)) return -440;
  record->AddrLen = 4;
  record->Length = static_cast<uint8_t>(length);
  record->Address = UpperAddress << 16 | Hex(line + 3, 4);
  record->Type = static_cast<uint8_t>(type);
  for (unsigned i = 0; i < length; ++i) record->Data[i] = static_cast<uint8_t>(Hex(line + 9 + 2 * i, 2));
  record->Chksum = static_cast<uint8_t>(Hex(line + 9 + 2 * length, 2));
  if (type == 4) UpperAddress = Hex(line + 9, 4);
  return 0;
}

extern "C" int CreateHexRecord(void* text, HexRecord* record) {
  if (text == nullptr || record == nullptr) return -10;
  record->Chksum = HexRecordChecksum(*record);
  char* out = static_cast<char*>(text);
  int pos = std::sprintf(out, ":%.2X%.4X%.2X", record->Length, record->Address & 0xFFFF, record->Type);
  for (unsigned i = 0; i < record->Length; ++i) pos += std::sprintf(out + pos, "%.2X", record->Data[i]);
  std::sprintf(out + pos, "%.2X\r\n", record->Chksum);
  return 0;
}

extern "C" int CompressHexRecord(int record) { return record == 0 ? -10 : 0; }

int Corvane_FW_hex_file_handler::OpenhexFile(const wxString& path) {
  return LoadFile(std::string(path.fn_str()));
}

int Corvane_FW_hex_file_handler::OpenhexLines(std::vector<std::string> lines) {
  return LoadLines(std::move(lines));
}

template <class Visit>
int Corvane_FW_hex_file_handler::Scan(size_t from, Visit visit) {
  const std::vector<std::string>& lines = Lines();
  std::string line;
  HexRecord record;
  for (size_t i = from; i < lines.size(); ++i) {
    m_cursor = i;
    if (IsBlank(lines[i])) continue;
    line = lines[i];
    if (ConvertToHexRecord(&line[0], &record) != 0) return -440;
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
  return NextCode(m_cursor + 1, address, data, length);
}
