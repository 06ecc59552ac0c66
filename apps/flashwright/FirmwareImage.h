#pragma once
// One firmware image opened for an upgrade: the reader that its file name
// calls for, the identity it carries and its code records. An enciphered
// container is deciphered in memory and its lines handed to the reader, so
// no plain text reaches the disk.
#include <cstddef>
#include <memory>

#include <wx/string.h>

#include "firmware/Corvane_FW_hex_file_handler.h"
#include "firmware/Corvane_s19_file_handler.h"
#include "logger/WQ_func.h"

class FirmwareImage {
 public:
  // How the file is read.
  enum class Format {
    Container,  // enciphered; its text is S-records or Intel hex
    SRecord,
    IntelHex,
  };
  // Whose image it is: a logger's image may be Intel hex, the handheld
  // unit's is S-records only (a container's text included).
  enum class Road { Logger, Handheld };

  // The format a path's extension (compared with case) gives: logger "ixf"
  // or "cqf" a container, "s19" S-records, anything else Intel hex;
  // handheld "ixf" a container, anything else S-records.
  static Format FormatOf(const wxString& path, Road road);

  FirmwareImage() = default;
  ~FirmwareImage();
  FirmwareImage(const FirmwareImage&) = delete;
  FirmwareImage& operator=(const FirmwareImage&) = delete;

  // Opens `path` as `format` for `road`. 0, or the code of the container
  // (-430, -420, -460, -400) or of the reader (-400).
  int Open(const wxString& path, Format format, Road road);
  void Close();
  bool IsHex() const { return m_hex != nullptr; }

  // The logger identity and the boot-loader identity it places. 0, -240 or -440.
  int LoggerIdentity(struct_Info_FLASH_param* info, struct_BL_param* bl);
  // The handheld identity. 0, -240 (none, an Intel-hex image among them) or -440.
  int LoaderIdentity(WQDR_FlashInfo* info);

  // The code records in file order; `data` holds 255 bytes; a length of 0
  // ends. 0 or -440.
  int FirstCode(unsigned* address, char* data, unsigned* length);
  int NextCode(unsigned* address, char* data, unsigned* length);
  size_t LineCount() const;

  // Whether the text is whole: 0 when an end record (S7, S8 or S9; Intel
  // hex 01) follows the last data record (the handheld identity record is
  // none), -440 when none does.
  int CheckEndRecord();

  // What the handheld unit takes of the code records, each passed to it
  // `offset` above its image address: its firmware memory, by the rule
  // Loader::FirmwarePart gives the programming; a record wholly outside it
  // (the identity block among them) is skipped, as the programming skips it.
  enum class LoaderCode { Fits, Straddles, None };
  // Fits when at least one record lies in the firmware memory and none runs
  // across its bounds; None when no record lies in it. 0, or -440 for a
  // damaged record.
  int CheckLoaderCode(unsigned offset, LoaderCode* verdict);

 private:
  int OpenContainer(const wxString& path, Road road);

  std::unique_ptr<Corvane_s19_file_handler> m_s19;
  std::unique_ptr<Corvane_FW_hex_file_handler> m_hex;
};
