/*
 * Keeps two lists of identity records, loggers' and units', each entry paired with the port it was
 * kept on, and turns them to and from a line-based text. Keep, Drop, Holds, On and OfferedOn reach
 * the right list through the List and All specializations. They compare records with the
 * SameDevice, SameEntry and DropFrom overloads, which the record type selects. Text writes the
 * header line and then Lines. Parse reverses it through SplitLine and the field parsers, and each
 * parser takes a field only if writing its value back reproduces the field exactly.
 */
#include "apps/flashwright/KeptIdentities.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <system_error>

#include "apps/flashwright/UpgradeRules.h"

namespace {

// Parse compares the whole first line with this.
constexpr char kHeader[] = "wqii-kept-identities 1";
constexpr char kLoggerKind[] = "logger";
constexpr char kUnitKind[] = "unit";
constexpr int kErrParse = -440;
// ParsePort refuses a port whose decoded bytes pass this count.
constexpr size_t kMaxPortBytes = 4096;
// A handheld version is a major byte and at most 1.515 of minor code.
constexpr float kMaxVersion = 257.0f;
// Upper case only: ParseHex takes a digit's value from its position here, so lower-case digits are
// refused.
constexpr char kHexDigits[] = "0123456789ABCDEF";
// PortText writes only bytes in this range as they are; space lies below '!', so it is escaped and
// a port never splits a line's fields.
constexpr char kFirstPlain = '!';
constexpr char kLastPlain = '~';

// A logger's identity is its serial, type code and hardware revision; Keep and Drop use this to
// replace and remove every record of one logger, whatever its other fields.
bool SameDevice(const struct_Info_FLASH_param& a, const struct_Info_FLASH_param& b) {
  return a.Serial == b.Serial && a.Type_Code == b.Type_Code && a.HW_Rev == b.HW_Rev;
}

// What a unit's record gives back: the fields neither image carries.
bool SameDevice(const WQDR_FlashInfo& a, const WQDR_FlashInfo& b) {
  return a.HW_Ver == b.HW_Ver && a.Type_Code == b.Type_Code && a.Extra == b.Extra;
}

// The same entry: a unit's port and every field of its line.
bool SameEntry(const wxString& port, const WQDR_FlashInfo& r, const KeptIdentities::Entry<WQDR_FlashInfo>& e) {
  const WQDR_FlashInfo& k = e.record;
  return e.port == port && k.FW_Chksum == r.FW_Chksum && k.Block_Chksum == r.Block_Chksum &&
         k.BL_Chksum == r.BL_Chksum && k.HW_Ver == r.HW_Ver && k.Type_Code == r.Type_Code && k.FW_Ver == r.FW_Ver &&
         k.Serial == r.Serial && k.Extra == r.Extra && k.BL_Ver == r.BL_Ver;
}

// A logger's record as kept, on any port: its every field, as the file
// holds them.
bool SameEntry(const wxString&, const struct_Info_FLASH_param& r,
               const KeptIdentities::Entry<struct_Info_FLASH_param>& e) {
  // Both records go through Info_FLASH_Encoder, so they match when they encode to the same bytes,
  // which are exactly what a logger line holds; the port is ignored.
  uint8_t kept[kInfoBlockLen];
  uint8_t asked[kInfoBlockLen];
  Info_FLASH_Encoder(&e.record, kept);
  Info_FLASH_Encoder(&r, asked);
  return std::memcmp(kept, asked, kInfoBlockLen) == 0;
}

// A logger's records: every one of that logger goes.
template <class List>
bool DropFrom(List& list, const wxString&, const struct_Info_FLASH_param& record) {
  // remove_if moves the remaining entries forward in order and erase cuts the tail; the size
  // change tells whether any went.
  const size_t before = list.size();
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e) { return SameDevice(e.record, record); }),
             list.end());
  return list.size() != before;
}

// A unit's entries are counted: exactly the one named goes.
template <class List>
bool DropFrom(List& list, const wxString& port, const WQDR_FlashInfo& record) {
  // Searching from the end takes the newest equal entry, so of two equal entries the later one
  // goes and the earlier one stays.
  const auto at = std::find_if(list.rbegin(), list.rend(), [&](const auto& e) { return SameEntry(port, record, e); });
  if (at == list.rend()) return false;
  // A reverse iterator's base points one past its element, so std::next(at).base() is the forward
  // iterator at the found entry itself.
  list.erase(std::next(at).base());
  return true;
}

// ---------------------------------------------------------------- field texts
//
// Each field has one text: the parser turns a field into its value and
// takes it only when the value's text is the field again, so a field out
// of range, with a sign, a leading zero, lower-case hex or an escape not
// needed is refused by the same comparison.

std::string HexText(uint32_t value, size_t digits) {
  std::string text(digits, '0');
  // Fills from the right, four bits a digit: HexText(0x1A, 4) gives "001A", and bits above
  // digits*4 are dropped, so HexText(0xABC, 2) gives "BC".
  for (size_t i = digits; i-- > 0; value >>= 4) text[i] = kHexDigits[value & 0xF];
  return text;
}

bool ParseHex(const std::string& text, size_t digits, uint32_t* value) {
  if (text.size() != digits) return false;
  uint32_t v = 0;
  for (const char c : text) {
    // strchr also finds the string's closing '\0', so the NUL check below keeps a zero byte from
    // reading as digit 16.
    const char* at = std::strchr(kHexDigits, c);
    if (c == '\0' || at == nullptr) return false;
    v = (v << 4) | static_cast<uint32_t>(at - kHexDigits);
  }
  *value = v;
  return true;
}

std::string ByteText(uint8_t value) { return std::to_string(value); }

bool ParseByte(const std::string& text, uint8_t* value) {
  unsigned v = 0;
  // from_chars for unsigned takes no sign, so "-1" and "+1" fail here; "007" parses as 7 and then
  // fails the comparison with "7".
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v > UINT8_MAX) return false;
  *value = static_cast<uint8_t>(v);
  return ByteText(*value) == text;
}

// The shortest decimal that reads back as the same float.
std::string VersionText(float value) {
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  return ec == std::errc() ? std::string(text, end) : std::string();
}

bool ParseVersion(const std::string& text, float* value) {
  float v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  // Fixed format refuses exponents; also refused are infinities, NaN, negatives including "-0" and
  // values past kMaxVersion. "1.50" reads as 1.5 but writes as "1.5", so it fails the final
  // comparison.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v) || std::signbit(v) || v > kMaxVersion)
    return false;
  *value = v;
  return VersionText(v) == text;
}

std::string PortText(const wxString& port) {
  // Works on UTF-8 bytes, so "é" becomes "%C3%A9", "COM 3" becomes "COM%203" and "%" becomes
  // "%25".
  const wxScopedCharBuffer bytes = port.utf8_str();
  std::string text;
  for (size_t i = 0; i < bytes.length(); ++i) {
    const char c = bytes.data()[i];
    if (c >= kFirstPlain && c <= kLastPlain && c != '%') {
      text += c;
    } else {
      const auto b = static_cast<uint8_t>(c);
      text += '%';
      text += kHexDigits[b >> 4];
      text += kHexDigits[b & 0xF];
    }
  }
  return text;
}

bool ParsePort(const std::string& text, wxString* port) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t b = static_cast<uint8_t>(text[i]);
    // A '%' needs two more characters: with "%4" at the end, i + 2 equals the size and the text is
    // refused. The two digits must be upper-case hex.
    if (text[i] == '%' && (i + 2 >= text.size() || !ParseHex(text.substr(i + 1, 2), 2, &b))) return false;
    if (text[i] == '%') i += 2;
    // A zero byte is refused whether plain or written as %00, and so is an empty decoded port.
    if (b == 0) return false;
    bytes += static_cast<char>(b);
  }
  if (bytes.empty() || bytes.size() > kMaxPortBytes) return false;
  *port = wxString::FromUTF8(bytes.data(), bytes.size());
  // Bytes that are no UTF-8 read as an empty or another text.
  return PortText(*port) == text;
}

// ---------------------------------------------------------------- lines

// The fields of a line split at single spaces: `kind`, then one
// "key=value" for each of `keys` in order.
bool SplitLine(const std::string& line, const char* kind, const std::vector<const char*>& keys,
               std::vector<std::string>* values) {
  std::vector<std::string> fields;
  size_t from = 0;
  for (;;) {
    // Each single space ends a field, so a double space makes an empty field and a trailing space
    // an empty last field; either fails the count or the key check below.
    const size_t space = line.find(' ', from);
    fields.push_back(line.substr(from, space == std::string::npos ? std::string::npos : space - from));
    if (space == std::string::npos) break;
    from = space + 1;
  }
  if (fields.size() != keys.size() + 1 || fields[0] != kind) return false;
  values->clear();
  for (size_t i = 0; i < keys.size(); ++i) {
    // The prefix includes '=', so "port" cannot match "portx=". The value may be empty here, and
    // its field parser then refuses it.
    const std::string key = std::string(keys[i]) + "=";
    if (fields[i + 1].compare(0, key.size(), key) != 0) return false;
    values->push_back(fields[i + 1].substr(key.size()));
  }
  return true;
}

// These orders are the orders each line is written in and must be read in; UnitLine pairs
// kUnitKeys[i] with values[i] by index.
const std::vector<const char*> kLoggerKeys = {"port", "block"};
const std::vector<const char*> kUnitKeys = {"port",     "firmware_sum", "block_sum", "bootloader_sum", "hardware",
                                            "type",     "firmware",     "serial",    "extra",          "bootloader"};

std::string LoggerLine(const wxString& port, const struct_Info_FLASH_param& record) {
  uint8_t block[kInfoBlockLen];
  Info_FLASH_Encoder(&record, block);
  std::string hex;
  // Two digits per byte, so the block field is 2 * kInfoBlockLen characters, the length
  // ParseLoggerLine checks before decoding.
  for (const uint8_t b : block) hex += HexText(b, 2);
  return std::string(kLoggerKind) + " port=" + PortText(port) + " block=" + hex;
}

bool ParseLoggerLine(const std::string& line, wxString* port, struct_Info_FLASH_param* record) {
  std::vector<std::string> v;
  if (!SplitLine(line, kLoggerKind, kLoggerKeys, &v) || !ParsePort(v[0], port) || v[1].size() != 2 * kInfoBlockLen)
    return false;
  uint8_t block[kInfoBlockLen];
  for (size_t i = 0; i < kInfoBlockLen; ++i) {
    uint32_t b = 0;
    if (!ParseHex(v[1].substr(2 * i, 2), 2, &b)) return false;
    block[i] = static_cast<uint8_t>(b);
  }
  *record = {};
  Info_FLASH_decoder(block, record);
  return true;
}

std::string UnitLine(const wxString& port, const WQDR_FlashInfo& r) {
  // Block_Chksum gets four hex digits; the other sums, serial and extra get eight each; hardware
  // and type are decimal bytes.
  const std::vector<std::string> values = {PortText(port),      HexText(r.FW_Chksum, 8), HexText(r.Block_Chksum, 4),
                                           HexText(r.BL_Chksum, 8), ByteText(r.HW_Ver),   ByteText(r.Type_Code),
                                           VersionText(r.FW_Ver),   HexText(r.Serial, 8),  HexText(r.Extra, 8),
                                           VersionText(r.BL_Ver)};
  std::string line = kUnitKind;
  for (size_t i = 0; i < values.size(); ++i) line += std::string(" ") + kUnitKeys[i] + "=" + values[i];
  return line;
}

bool ParseUnitLine(const std::string& line, wxString* port, WQDR_FlashInfo* r) {
  std::vector<std::string> v;
  uint32_t blockSum = 0;
  *r = {};
  if (!SplitLine(line, kUnitKind, kUnitKeys, &v)) return false;
  if (!ParsePort(v[0], port) || !ParseHex(v[1], 8, &r->FW_Chksum) || !ParseHex(v[2], 4, &blockSum) ||
      !ParseHex(v[3], 8, &r->BL_Chksum) || !ParseByte(v[4], &r->HW_Ver) || !ParseByte(v[5], &r->Type_Code) ||
      !ParseVersion(v[6], &r->FW_Ver) || !ParseHex(v[7], 8, &r->Serial) || !ParseHex(v[8], 8, &r->Extra) ||
      !ParseVersion(v[9], &r->BL_Ver))
    return false;
  // The block sum parses into a 32-bit temporary, and four hex digits keep it below 0x10000, so
  // the cast loses nothing.
  r->Block_Chksum = static_cast<uint16_t>(blockSum);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- the lists

template <>
std::vector<KeptIdentities::Entry<struct_Info_FLASH_param>>& KeptIdentities::List<struct_Info_FLASH_param>() {
  // List and All map a record type to its vector; only these two record types have one.
  return m_loggers;
}
template <>
std::vector<KeptIdentities::Entry<WQDR_FlashInfo>>& KeptIdentities::List<WQDR_FlashInfo>() {
  return m_units;
}
template <>
const std::vector<KeptIdentities::Entry<struct_Info_FLASH_param>>& KeptIdentities::All<struct_Info_FLASH_param>()
    const {
  return m_loggers;
}
template <>
const std::vector<KeptIdentities::Entry<WQDR_FlashInfo>>& KeptIdentities::All<WQDR_FlashInfo>() const {
  return m_units;
}

template <class Record>
void KeptIdentities::Keep(const wxString& port, const Record& record) {
  // For a logger, Drop first removes every record of the same logger on any port, so Keep leaves
  // it exactly one record, the newest. A unit skips this and adds one more counted entry.
  if (!Counted<Record>()) Drop(port, record);
  List<Record>().push_back({port, record});
}

template <class Record>
bool KeptIdentities::Drop(const wxString& port, const Record& record) {
  return DropFrom(List<Record>(), port, record);
}

template <class Record>
bool KeptIdentities::Holds(const wxString& port, const Record& record) const {
  const auto& list = All<Record>();
  // A logger's port is ignored here and only its encoded block counts, while a unit's entry must
  // match in port as well.
  return std::any_of(list.begin(), list.end(), [&](const auto& e) { return SameEntry(port, record, e); });
}

template <class Record>
std::vector<Record> KeptIdentities::On(const wxString& port) const {
  std::vector<Record> out;
  const auto& list = All<Record>();
  // Keep appends, so walking backwards gives newest first.
  for (auto e = list.rbegin(); e != list.rend(); ++e)
    if (e->port == port) out.push_back(e->record);
  return out;
}

template <class Record>
std::vector<KeptIdentities::Entry<Record>> KeptIdentities::OfferedOn(const wxString& port) const {
  // Newest first; alike unit entries give back the same fields, so the
  // newest of them stands for them all.
  std::vector<Entry<Record>> newest;
  const auto& list = All<Record>();
  for (auto e = list.rbegin(); e != list.rend(); ++e) {
    // Loggers are all taken. A unit entry alike in hardware, type and extra to one already taken
    // is skipped, so the newest of them on any port stands for the group.
    const auto alike = [&](const Entry<Record>& n) { return SameDevice(n.record, e->record); };
    if (!Counted<Record>() || std::none_of(newest.begin(), newest.end(), alike)) newest.push_back(*e);
  }
  // Entries on `port` move to the front, each group keeping newest-first order. Example: kept A on
  // X, B on Y, C on X, oldest first; asking for X gives C, A, B. An alike group whose newest entry
  // is on another port falls in the second group.
  std::stable_partition(newest.begin(), newest.end(), [&](const Entry<Record>& e) { return e.port == port; });
  return newest;
}

// The templates are defined only in this file, so these instantiations, one per record kind, are
// what other files link against.
template void KeptIdentities::Keep(const wxString&, const struct_Info_FLASH_param&);
template void KeptIdentities::Keep(const wxString&, const WQDR_FlashInfo&);
template bool KeptIdentities::Drop(const wxString&, const struct_Info_FLASH_param&);
template bool KeptIdentities::Drop(const wxString&, const WQDR_FlashInfo&);
template bool KeptIdentities::Holds(const wxString&, const struct_Info_FLASH_param&) const;
template bool KeptIdentities::Holds(const wxString&, const WQDR_FlashInfo&) const;
template std::vector<struct_Info_FLASH_param> KeptIdentities::On(const wxString&) const;
template std::vector<WQDR_FlashInfo> KeptIdentities::On(const wxString&) const;
template std::vector<KeptIdentities::Entry<struct_Info_FLASH_param>> KeptIdentities::OfferedOn(
    const wxString&) const;
template std::vector<KeptIdentities::Entry<WQDR_FlashInfo>> KeptIdentities::OfferedOn(const wxString&) const;

std::vector<std::string> KeptIdentities::Lines() const {
  std::vector<std::string> lines;
  // Logger lines come first, then unit lines, each in list order, oldest first; Parse appends in
  // read order, so a read and rewrite keeps the order of what it kept.
  lines.reserve(m_loggers.size() + m_units.size());
  for (const auto& e : m_loggers) lines.push_back(LoggerLine(e.port, e.record));
  for (const auto& e : m_units) lines.push_back(UnitLine(e.port, e.record));
  return lines;
}

std::string KeptIdentities::Text() const {
  std::string text = std::string(kHeader) + "\n";
  for (const std::string& line : Lines()) text += line + "\n";
  return text;
}

int KeptIdentities::Parse(const std::string& text, KeptIdentities* out) {
  *out = KeptIdentities();
  KeptIdentities read;
  // A text ending in '\n' makes every find below succeed, and a last line without its end is
  // refused here. A text holding only the header line gives an empty list.
  if (text.size() > kMaxTextBytes || text.empty() || text.back() != '\n') return kErrParse;
  size_t from = 0;
  bool first = true;
  while (from < text.size()) {
    const size_t end = text.find('\n', from);
    const std::string line = text.substr(from, end - from);
    from = end + 1;
    if (first) {
      if (line != kHeader) return kErrParse;
      first = false;
      continue;
    }
    wxString port;
    struct_Info_FLASH_param logger{};
    WQDR_FlashInfo unit{};
    // A line that is neither kind, an empty line included, refuses the whole text.
    if (ParseLoggerLine(line, &port, &logger)) {
      read.m_loggers.push_back({port, logger});
    } else if (ParseUnitLine(line, &port, &unit)) {
      // A well-formed unit line whose type and hardware IdentityErased reports erased is read but
      // not kept.
      if (!IdentityErased(unit.Type_Code, unit.HW_Ver)) read.m_units.push_back({port, unit});
    } else {
      return kErrParse;
    }
  }
  *out = std::move(read);
  return 0;
}
