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
// units alike in hardware, type and extra value apart: their entries give
// back the same three fields, so any one of them serves any unit they fit.
// They are counted: every cut update keeps an entry of its own, and a
// procedure removes exactly one, the one it kept or the one it took, so
// that one unit's success never takes the entry another erased unit relies
// on. Alike unit lines may repeat in the text; each is one entry.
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
#include <type_traits>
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

  // Whether records of this kind are counted entries (a unit's): a drop
  // then takes exactly one, from wherever it stands.
  template <class Record>
  static constexpr bool Counted() {
    return std::is_same_v<Record, WQDR_FlashInfo>;
  }

  // `record`, kept on `port`, as the newest. A logger's takes the place of
  // every record of the same logger on any port. A unit's is one more
  // entry, beside those of units alike.
  template <class Record>
  void Keep(const wxString& port, const Record& record);
  // What a procedure that kept or took `record` on `port` gives up once its
  // device holds its identity again: a logger's every record of that
  // logger, on any port; a unit's exactly one entry equal to it, port and
  // every field, and no other (an alike one is another cut update's).
  // Whether there was one.
  template <class Record>
  bool Drop(const wxString& port, const Record& record);
  // Whether `record`, kept on `port`, stands here as it was kept: a unit's
  // entry equal to it in port and every field; a logger's record equal to
  // it in every field, on any port (a logger's record follows its logger).
  template <class Record>
  bool Holds(const wxString& port, const Record& record) const;
  // The records of this kind kept on `port`, newest first.
  template <class Record>
  std::vector<Record> On(const wxString& port) const;
  // The records of this kind to offer a device found erased on `port`: those
  // kept on it, newest first, then those kept on other ports, newest first.
  // Alike unit entries make one offer, the newest of them.
  template <class Record>
  std::vector<Entry<Record>> OfferedOn(const wxString& port) const;
  // Every record of this kind, oldest first.
  template <class Record>
  const std::vector<Entry<Record>>& All() const;

  bool Empty() const { return m_loggers.empty() && m_units.empty(); }

  std::string Text() const;
  // The record lines of Text(), without the first line and the line ends.
  std::vector<std::string> Lines() const;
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
