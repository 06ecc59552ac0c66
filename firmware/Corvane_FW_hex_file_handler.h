#pragma once
// Reader of Intel-hex firmware images: the logger identity, the boot-loader
// identity and the code records one at a time, as the S-record reader gives
// them. Handheld unit images are S-records only.
#include <cstdint>
#include <string>
#include <vector>

#include <wx/string.h>

#include "firmware/FirmwareImageText.h"
#include "logger/WQ_func.h"

extern "C" {

// One parsed Intel-hex line. The checksum sits directly behind the data.
struct HexRecord {
  uint8_t Type;
  uint8_t Length;    // data bytes
  uint32_t Address;  // UpperAddress << 16 | the line's offset
  uint32_t AddrLen;  // 4 offset digits
  uint8_t Data[255];
  uint8_t Chksum;
};

// The extended linear address of the last type-04 record parsed. One word
// for the process: two images cannot be iterated at the same time.
extern uint32_t UpperAddress;

// Sets UpperAddress to 0; 0.
int InitHexRecord(void);
// Parses one NUL-terminated line. -10 for a missing argument; -440 unless
// the line is ':' and hexadecimal digits only, exactly 11 + 2 x length
// characters long (line end and trailing blanks not counted), a type 04
// holds 2 bytes and a type 02 holds segment 0000. The checksum is stored,
// not compared. A type-04 line sets UpperAddress after its own address was
// taken.
int ConvertToHexRecord(char* line, HexRecord* record);
// Formats the record with CR LF into `text` (room for 530 bytes) and stores
// its checksum. -10 for a missing argument, else 0.
int CreateHexRecord(void* text, HexRecord* record);
// Changes nothing: -10 for 0, else 0.
int CompressHexRecord(int record);

}  // extern "C"

// The checksum the record's fields call for (two's complement of the sum).
uint8_t HexRecordChecksum(const HexRecord& record);

class Corvane_FW_hex_file_handler : public FirmwareImageText {
 public:
  Corvane_FW_hex_file_handler() = default;

  // 0, or -400 when the file cannot be read.
  int OpenhexFile(const wxString& path);
  // The lines of a deciphered container. 0, or -400 for too large a text.
  int OpenhexLines(const std::vector<std::string>& lines);
  int OpenhexLines(ImageLines lines);
  void ClosehexWFile() { Clear(); }

  // 0, -240 (no layout address) or -440.
  int GetLoggerInfo(struct_Info_FLASH_param* info);
  // `info` holds the image's identity, which places the block. An image
  // opened from a file is read again from it. 0, -400 or -440.
  int GetBL_Info(struct_BL_param* bl, struct_Info_FLASH_param* info);
  // The data records in file order; `data` holds 255 bytes. A length of 0
  // (the end of the text) ends the iteration. 0 or -440.
  int GetFirstFW_Code(unsigned* address, char* data, unsigned* length);
  int GetNextFW_Code(unsigned* address, char* data, unsigned* length);
  // Whether the image is whole: 0 when an end-of-file record (type 01)
  // follows its last data record, -440 when none does (a text cut at a line
  // boundary reads as an image that simply ends) or a line is damaged.
  int CheckEndRecord();

 private:
  template <class Visit>
  int Scan(size_t from, Visit visit);
  int NextCode(size_t from, unsigned* address, char* data, unsigned* length);
};
