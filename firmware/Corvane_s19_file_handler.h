#pragma once
// Reader of Motorola S-record firmware images: the identity the image
// carries for the logger's or the handheld unit's information memory, the
// boot-loader identity, and the code records one at a time.
#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

#include "firmware/FirmwareImageText.h"
#include "logger/WQ_func.h"

extern "C" {

// One parsed S-record line. The checksum sits directly behind the data, so
// a formatter may treat it as data byte 255.
struct SRecord {
  uint8_t Type;      // 0, 1, 2, 3, 7, 8 or 9
  uint8_t Count;     // the count field: address bytes + data bytes + 1
  uint32_t Address;
  uint32_t AddrLen;  // address bytes once parsed
  uint8_t Data[255];
  uint8_t Chksum;
};

// Parses one NUL-terminated line. -10 for a missing argument; -460 when the
// line is no record (S4, S5, S6, lower case, blank), the record untouched;
// -440 for a record line whose length (line end and trailing blanks not
// counted) is not 4 + 2 x count, whose count leaves no room for address and
// checksum, or that holds a character other than a hexadecimal digit; else 0.
// An S0 line sets only the type; its body is not examined.
int ConvertToSRecord(unsigned char* line, SRecord* record);
// Formats S0, S1, S2, S3 or S9 with CR LF into `text` (room for 520 bytes)
// and stores the checksum in the record. -10 for a missing argument, -460
// for another type or a count too small for the address.
int CreateSRecord(void* text, SRecord* record);
// Drops the trailing 0xFF data bytes of an S1, S2 or S3 record and
// recomputes its checksum. -10 for a missing record, else 0.
int CompressSRecord(unsigned char* record);

}  // extern "C"

// Data bytes of a parsed record.
unsigned SRecordDataCount(const SRecord& record);
// The checksum the record's fields call for.
uint8_t SRecordChecksum(const SRecord& record);

class Corvane_s19_file_handler : public FirmwareImageText {
 public:
  Corvane_s19_file_handler() = default;

  // 0, or -400 when the file cannot be read.
  int OpenS19File(const wxString& path);
  // The lines of a deciphered container. 0, or -400 for too large a text.
  int OpenS19Lines(const std::vector<std::string>& lines);
  int OpenS19Lines(ImageLines lines);
  void CloseS19WFile() { Clear(); }

  // 0, -240 (no identity) or -440.
  int GetLoggerInfo(struct_Info_FLASH_param* info);
  // 0, -240 (no handheld identity) or -440.
  int GetLoaderInfo(WQDR_FlashInfo* info);
  // `info` holds the image's identity, which places the block. 0 or -440.
  int GetBL_Info(struct_BL_param* bl, struct_Info_FLASH_param* info);
  // The code records in file order; `data` holds 255 bytes. A length of 0
  // ends (a termination record, whose start address is delivered, or the
  // end of the text). 0 or -440.
  int GetFirstFW_Code(unsigned* address, char* data, unsigned* length);
  int GetNextFW_Code(unsigned* address, char* data, unsigned* length);
  // Whether the image is whole: 0 when a termination record (S7, S8 or S9)
  // follows its last data record, -440 when none does (a text cut at a line
  // boundary reads as an image that simply ends) or a record is damaged.
  // Records of the handheld identity block (from 0x11F0000) are no data
  // here: one after the termination record leaves the image whole.
  int CheckEndRecord();
  // Inserts the handheld identity record for `version` ("B1.300": boot
  // loader 1.300, any other first letter: firmware) before the last line,
  // or, when that line is blank, before the last termination record, and
  // writes the image back through a new file renamed over it. 0, -440
  // (no number, damaged record, no record at all) or -410 (the write
  // failed; the image is unchanged).
  int SetLoaderInfo(const wxString& version);

 private:
  // Walks the lines from `from`: skips non-records and S0, checks each
  // record's checksum and hands it to `visit`, which answers true to stop
  // there (the cursor stays on that line). 0 or -440.
  template <class Visit>
  int Scan(size_t from, Visit visit);
  int NextCode(size_t from, unsigned* address, char* data, unsigned* length);
};
