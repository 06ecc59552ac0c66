/*
 * Fuzz entry points for S-record text, Intel hex text and the encrypted firmware container. Each
 * text check first makes every parsable line go through format and parse again unchanged. It then
 * opens the lines twice, once checking and once skipping checksums, and drives the identity,
 * boot-loader and code scans. Finally it rebuilds lines from the delivered records and demands
 * that a fresh reader delivers the same records. Input the readers refuse returns true; false
 * marks a broken round trip or an impossible record.
 */
#include "firmware/fuzz/FirmwareFuzzHarness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "firmware/Corvane_FW_hex_file_handler.h"
#include "firmware/Corvane_s19_file_handler.h"
#include "firmware/FirmwareFixtures.h"
#include "firmware/corvane_firmware.h"
#include "support/ScratchFile.h"

namespace {
// The readers with their checksum switch in reach.
struct S19Reader : Corvane_s19_file_handler {
  using Corvane_s19_file_handler::SetSkipChecksums;
};
struct HexReader : Corvane_FW_hex_file_handler {
  using Corvane_FW_hex_file_handler::SetSkipChecksums;
};

// Stops at the first nonzero return or zero length; an error ends the walk without failing it.
// Returns false on a length above the 255-byte buffer, or on more records than lines, which would
// mean iteration never ends.
template <class Reader>
bool Iterate(Reader& r, std::vector<CodeRecord>* out) {
  out->clear();
  unsigned address = 0, length = 0;
  char data[255];
  int rc = r.GetFirstFW_Code(&address, data, &length);
  while (rc == 0 && length != 0) {
    if (length > 255 || out->size() > r.GetLineCount()) return false;
    out->push_back({address, std::string(data, length)});
    rc = r.GetNextFW_Code(&address, data, &length);
  }
  return true;
}

// The reader delivers exactly `codes`.
template <class Reader>
bool DeliversSame(Reader& r, const std::vector<CodeRecord>& codes) {
  std::vector<CodeRecord> back;
  if (!Iterate(r, &back) || back.size() != codes.size()) return false;
  for (size_t i = 0; i < codes.size(); ++i)
    if (back[i].address != codes[i].address || back[i].data != codes[i].data) return false;
  return true;
}

template <class Reader>
bool Drive(Reader& r, std::vector<CodeRecord>* codes) {
  struct_Info_FLASH_param info;
  std::memset(&info, 0, sizeof info);
  r.GetLoggerInfo(&info);
  struct_BL_param bl;
  r.GetBL_Info(&bl, &info);
  return Iterate(r, codes);
}

bool SameS19(const SRecord& a, const SRecord& b) {
  // Only the first n data bytes are compared. a's recomputed checksum must equal the checksum b
  // parsed from the reformatted line.
  const unsigned n = SRecordDataCount(a);
  return a.Type == b.Type && a.Count == b.Count && a.Address == b.Address && a.AddrLen == b.AddrLen &&
         std::memcmp(a.Data, b.Data, n) == 0 && SRecordChecksum(a) == b.Chksum;
}

// Every record line that parses is formatted and parsed again.
bool S19LinesReformat(const std::vector<std::string>& lines) {
  for (const std::string& text : lines) {
    std::string line = text;
    SRecord a;
    if (ConvertToSRecord(reinterpret_cast<unsigned char*>(&line[0]), &a) != 0) continue;
    // S0 is skipped, and so are S7 and S8, which CreateSRecord refuses.
    if (a.Type == 0 || a.Type == 7 || a.Type == 8) continue;
    char out[520];
    SRecord copy = a;
    if (CreateSRecord(out, &copy) != 0) return false;
    SRecord b;
    if (ConvertToSRecord(reinterpret_cast<unsigned char*>(out), &b) != 0 || !SameS19(a, b)) return false;
  }
  return true;
}

bool HexLinesReformat(const std::vector<std::string>& lines) {
  InitHexRecord();
  for (const std::string& text : lines) {
    std::string line = text;
    // Parsing may change the shared UpperAddress. Restoring its value from before the first parse
    // makes the reparse start from the same state, and it must then end at the same value.
    const uint32_t upper = UpperAddress;
    HexRecord a;
    if (ConvertToHexRecord(&line[0], &a) != 0) continue;
    const uint32_t after = UpperAddress;
    char out[530];
    HexRecord copy = a;
    if (CreateHexRecord(out, &copy) != 0) return false;
    UpperAddress = upper;
    HexRecord b;
    if (ConvertToHexRecord(out, &b) != 0 || UpperAddress != after) return false;
    if (a.Type != b.Type || a.Length != b.Length || a.Address != b.Address ||
        std::memcmp(a.Data, b.Data, a.Length) != 0 || HexRecordChecksum(a) != b.Chksum)
      return false;
  }
  return true;
}

std::vector<std::string> Split(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  FirmwareImageText::SplitLines(std::string(reinterpret_cast<const char*>(data), size), &lines);
  return lines;
}
}  // namespace

bool FuzzS19Lines(const std::vector<std::string>& lines) {
  if (!S19LinesReformat(lines)) return false;
  for (bool skip : {false, true}) {
    S19Reader r;
    // Refused input is not a finding; it ends both passes.
    if (r.OpenS19Lines(lines) != 0) return true;
    r.SetSkipChecksums(skip);
    WQDR_FlashInfo unit;
    r.GetLoaderInfo(&unit);
    std::vector<CodeRecord> codes;
    if (!Drive(r, &codes)) return false;
    // The delivered records, written as S3 lines, deliver themselves again.
    std::vector<std::string> rebuilt;
    for (const CodeRecord& c : codes) {
      // The narrowest address that holds the record, so that the longest
      // records (252 data bytes at a 16-bit address) still fit the count.
      SRecord rec;
      // Count is the data length plus address width plus the checksum byte: Type+2 is 3, 4 and 5
      // for 2-, 3- and 4-byte addresses.
      rec.Type = c.address <= 0xFFFF ? 1 : c.address <= 0xFFFFFF ? 2 : 3;
      rec.Address = c.address;
      rec.Count = static_cast<uint8_t>(c.data.size() + rec.Type + 2);
      std::memcpy(rec.Data, c.data.data(), c.data.size());
      char out[520];
      if (CreateSRecord(out, &rec) != 0) return false;
      // Drops the CR LF that CreateSRecord appends.
      rebuilt.emplace_back(out, std::strlen(out) - 2);
    }
    S19Reader again;
    if (again.OpenS19Lines(rebuilt) != 0 || !DeliversSame(again, codes)) return false;
  }
  return true;
}

bool FuzzHexLines(const std::vector<std::string>& lines) {
  if (!HexLinesReformat(lines)) return false;
  for (bool skip : {false, true}) {
    HexReader r;
    if (r.OpenhexLines(lines) != 0) return true;
    r.SetSkipChecksums(skip);
    std::vector<CodeRecord> codes;
    if (!Drive(r, &codes)) return false;
    std::vector<std::string> rebuilt;
    uint32_t upper = 0;
    char out[530];
    HexRecord rec;
    for (const CodeRecord& c : codes) {
      // Emits a type-4 record carrying the upper 16 address bits, high byte first, whenever they
      // change. Because upper starts at 0, records below 0x10000 need none.
      if (c.address >> 16 != upper) {
        upper = c.address >> 16;
        rec.Type = 4;
        rec.Length = 2;
        rec.Address = 0;
        rec.Data[0] = static_cast<uint8_t>(upper >> 8);
        rec.Data[1] = static_cast<uint8_t>(upper);
        CreateHexRecord(out, &rec);
        rebuilt.emplace_back(out, std::strlen(out) - 2);
      }
      rec.Type = 0;
      rec.Length = static_cast<uint8_t>(c.data.size());
      rec.Address = c.address & 0xFFFF;
      std::memcpy(rec.Data, c.data.data(), c.data.size());
      CreateHexRecord(out, &rec);
      rebuilt.emplace_back(out, std::strlen(out) - 2);
    }
    HexReader again;
    if (again.OpenhexLines(rebuilt) != 0 || !DeliversSame(again, codes)) return false;
  }
  return true;
}

bool FuzzS19Text(const uint8_t* data, size_t size) { return FuzzS19Lines(Split(data, size)); }

bool FuzzHexText(const uint8_t* data, size_t size) { return FuzzHexLines(Split(data, size)); }

bool FuzzContainer(const uint8_t* data, size_t size) {
  // Static objects, so the phrase store and the scratch file persist across fuzz calls.
  static TestPhraseStore phrases;
  static ScratchFile scratch(".ixf");
  if (!scratch.Write(data, size)) return true;
  CFW_file_handler c;
  std::vector<std::string> lines;
  if (c.OpenCFWFile(scratch.Path()) != 0 || c.ReadFileHeader() != 0 || c.DecryptLines(&lines) != 0) return true;
  if (lines.size() > (size / 8)) return false;  // every line came from a block of at least 8 bytes
  // Lines that IstxtFileS19 marks with 1 are fuzzed as S-records; any other result sends them
  // through the hex path.
  return CFW_file_handler::IstxtFileS19(lines) == 1 ? FuzzS19Lines(lines) : FuzzHexLines(lines);
}
