#pragma once
// The identity records kept for devices whose identity update left their
// block erased or unread, each with the port it was kept on: a logger's
// record and the handheld unit's, each the only copy of what the device
// held. A record belongs to its device, not to the port: an adapter comes
// back under another name, a unit goes into another cradle. It stays until
// its own device holds it again, on whatever port; an update of another
// device keeps its record beside it, one of the same device replaces it.
//
// The text form, one record to a line after a versioned first line, the
// loggers' then the units', each oldest first:
//
//   wqii-kept-identities 1
//   logger port=ttyUSB0: block=<the 256-byte information block, 512 hex digits>
//   unit port=ttyUSB0: firmware_sum=<8 hex> block_sum=<4 hex> bootloader_sum=<8 hex> hardware=<0-255>
//        type=<0-255> firmware=<version> serial=<8 hex> extra=<8 hex> bootloader=<version>   (one line)
//
// Hex digits are upper case; a version is a decimal number from 0 to 257
// (a major byte and up to 1.515 of minor code); a port is its UTF-8 bytes,
// every byte outside '!' to '~' and every '%' written as %XX. The parser
// takes exactly this form: fields in this order, single spaces, each line
// ended by '\n', every field in its range; anything else is refused whole.
#include <cstddef>
#include <string>
#include <vector>

#include <wx/string.h>

#include "logger/WQ_func.h"

class KeptIdentities {
 public:
  // More than a file of this size is not a list of kept records: the file
  // is read only up to it, and a list that would pass it is not written.
  static constexpr size_t kMaxTextBytes = 1 << 20;

  // What tells one handheld unit from another is what an upgrade does not
  // write: hardware, type, extra value, and the boot loader's version and
  // checksum unless the upgrade at hand replaced them. Its firmware fields,
  // block sum and serial field are written from the image. A logger is its
  // own device by serial number, type and hardware, whatever this says.
  enum class BootLoader { Counts, Replaced };

  template <class Record>
  struct Entry {
    wxString port;  // the port it was kept on
    Record record;
  };

  // `record`, kept on `port`, as the newest, in place of every record of the
  // same device on any port.
  template <class Record>
  void Keep(const wxString& port, const Record& record, BootLoader bootLoader = BootLoader::Counts);
  // Drops every record of the device `record` is of, on any port; whether
  // there was one.
  template <class Record>
  bool Drop(const Record& record, BootLoader bootLoader = BootLoader::Counts);
  // The records of this kind kept on `port`, newest first.
  template <class Record>
  std::vector<Record> On(const wxString& port) const;
  // The records of this kind to offer a device found erased on `port`: those
  // kept on it, newest first, then those kept on other ports, newest first.
  template <class Record>
  std::vector<Entry<Record>> OfferedOn(const wxString& port) const;
  // Every record of this kind, oldest first.
  template <class Record>
  const std::vector<Entry<Record>>& All() const;

  bool Empty() const { return m_loggers.empty() && m_units.empty(); }

  std::string Text() const;
  // 0, or -440 for a text not of the form above (*out then holds nothing).
  static int Parse(const std::string& text, KeptIdentities* out);

 private:
  template <class Record>
  std::vector<Entry<Record>>& List();

  std::vector<Entry<struct_Info_FLASH_param>> m_loggers;
  std::vector<Entry<WQDR_FlashInfo>> m_units;
};
