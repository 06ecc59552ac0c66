#pragma once
// The identity records kept for devices whose identity update left their
// block erased or unread, each with the port it was kept on: a logger's
// record and the handheld unit's, each the only copy of what the device
// held. A record belongs to its device, not to the port: an adapter comes
// back under another name, a unit goes into another cradle.
//
// A logger is told apart by its serial number: its record stays until its
// own logger holds it again, on whatever port, and an update of the same
// logger replaces it. A unit reports no serial number, so nothing tells two
// units alike in hardware, type and extra value apart: their records give
// back the same three fields, one entry serves them all, and it is dropped
// only by the procedure that kept it or took it (see Keep).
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

  template <class Record>
  struct Entry {
    wxString port;  // the port it was kept on
    Record record;
  };

  // `record`, kept on `port`, as the newest; whether it was added. A
  // logger's takes the place of every record of the same logger on any
  // port. A unit's is added only when no record of a unit alike (hardware,
  // type, extra value) is there, since that one gives back the same fields.
  template <class Record>
  bool Keep(const wxString& port, const Record& record);
  // Drops every record of the device `record` is of, or of a unit alike,
  // on any port; whether there was one.
  template <class Record>
  bool Drop(const Record& record);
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
  // A unit record whose hardware and type read erased gives nothing back:
  // it is read and left out, so the next write of the list drops it.
  static int Parse(const std::string& text, KeptIdentities* out);

 private:
  template <class Record>
  std::vector<Entry<Record>>& List();

  std::vector<Entry<struct_Info_FLASH_param>> m_loggers;
  std::vector<Entry<WQDR_FlashInfo>> m_units;
};
