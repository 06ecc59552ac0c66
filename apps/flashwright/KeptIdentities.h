#pragma once
// The identity records kept for devices whose identity update left their
// block erased or unread, by port: a logger's record and the handheld
// unit's, each the only copy of what the device held. A record stays until
// its own device holds it again; an update of another device on the port
// keeps its record beside it, one of the same device replaces it.
//
// The text form, one record to a line after a versioned first line, port
// by port oldest first:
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
  // More than a file of this size is not a list of kept records.
  static constexpr size_t kMaxTextBytes = 1 << 20;

  // `record` as the newest on `port`, in place of every record there of the
  // same device: for a logger the same serial number, type and hardware;
  // for the handheld unit, which reports no serial number, the same record.
  template <class Record>
  void Keep(const wxString& port, const Record& record);
  // Drops every record on `port` of the device `record` is of; whether
  // there was one.
  template <class Record>
  bool Drop(const wxString& port, const Record& record);
  // The records of this kind on `port`, newest first.
  template <class Record>
  std::vector<Record> On(const wxString& port) const;

  bool Empty() const { return m_loggers.empty() && m_units.empty(); }

  std::string Text() const;
  // 0, or -440 for a text not of the form above (*out then holds nothing).
  static int Parse(const std::string& text, KeptIdentities* out);

 private:
  template <class Record>
  struct Entry {
    wxString port;
    Record record;
  };
  template <class Record>
  std::vector<Entry<Record>>& List();
  template <class Record>
  const std::vector<Entry<Record>>& List() const;

  std::vector<Entry<struct_Info_FLASH_param>> m_loggers;
  std::vector<Entry<WQDR_FlashInfo>> m_units;
};
