// The kept identity records: a record belongs to its device, whatever port
// it was kept on; what is written reads back as the same records, and a
// text that is not exactly that form is refused whole, never taken in part.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "apps/flashwright/KeptIdentities.h"

namespace {

struct_Info_FLASH_param Logger(uint32_t serial) {
  uint8_t block[kInfoBlockLen];
  for (size_t i = 0; i < sizeof block; ++i) block[i] = static_cast<uint8_t>(i * 7 + serial);
  struct_Info_FLASH_param info{};
  Info_FLASH_decoder(block, &info);
  info.Serial = serial;
  return info;
}

WQDR_FlashInfo Unit(uint32_t extra, float firmware, float bootLoader) {
  WQDR_FlashInfo unit{};
  unit.FW_Chksum = 0x89ABCDEF;
  unit.Block_Chksum = 0xBEEF;
  unit.BL_Chksum = 0x11223344;
  unit.HW_Ver = 1;
  unit.Type_Code = 29;
  unit.FW_Ver = firmware;
  unit.Serial = 0x00ABCDEF;
  unit.Extra = extra;
  unit.BL_Ver = bootLoader;
  return unit;
}

std::vector<uint8_t> Block(const struct_Info_FLASH_param& info) {
  std::vector<uint8_t> block(kInfoBlockLen);
  Info_FLASH_Encoder(&info, block.data());
  return block;
}

// The text line of a unit record kept on ttyUSB1:.
std::string UnitLineOf(const WQDR_FlashInfo& unit) {
  KeptIdentities one;
  one.Keep(wxString("ttyUSB1:"), unit);
  const std::string text = one.Text();
  return text.substr(text.find('\n') + 1);
}

// A port name that needs every escape: a space, a '%' and a non-ASCII letter.
const wxString kOddPort = wxString::FromUTF8("/dev/serial/by-id/usb-Ma\xC3\xA7on 100%-if00");

KeptIdentities Sample() {
  KeptIdentities kept;
  kept.Keep(wxString("ttyUSB0:"), Logger(0x123456));
  kept.Keep(kOddPort, Logger(0x000001));
  kept.Keep(wxString("ttyUSB0:"), Logger(0xFFFFFF));
  kept.Keep(wxString("ttyUSB1:"), Unit(0x01020304, 1.305f, 256.515f));
  kept.Keep(wxString("ttyUSB1:"), Unit(0xFFFFFFFF, 0.0f, 1.3f));
  return kept;
}

// Logger A kept on port 0, B on port 1, C on port 0, then A again on
// port 1 (its adapter back under another name): A's one record is the
// newest, on port 1. A device found erased on a port is offered that
// port's records first, then the others, each newest first; a record's own
// device holding it again drops it on every port.
TEST(KeptIdentities, ARecordFollowsItsDeviceAcrossPorts) {
  const wxString p0("ttyUSB0:"), p1("ttyUSB1:");
  KeptIdentities kept;
  kept.Keep(p0, Logger(0xA));
  kept.Keep(p1, Logger(0xB));
  kept.Keep(p0, Logger(0xC));
  struct_Info_FLASH_param again = Logger(0xA);
  again.FW_Major = 9;  // the firmware is not the device
  kept.Keep(p1, again);
  const auto offered = [&](const wxString& port) {
    std::string out;
    for (const auto& e : kept.OfferedOn<struct_Info_FLASH_param>(port))
      out += std::string(1, static_cast<char>('A' + e.record.Serial - 0xA)) + (e.port == p0 ? "0" : "1");
    return out;
  };
  EXPECT_EQ("C0A1B1", offered(p0));
  EXPECT_EQ("A1B1C0", offered(p1));
  EXPECT_EQ("A1C0B1", offered(wxString("ttyUSB2:")));
  EXPECT_EQ(9, kept.OfferedOn<struct_Info_FLASH_param>(p1)[0].record.FW_Major);

  EXPECT_TRUE(kept.Drop(p0, Logger(0xA)));
  EXPECT_FALSE(kept.Drop(p1, Logger(0xA)));
  EXPECT_EQ("C0B1", offered(p0));
  EXPECT_TRUE(kept.OfferedOn<WQDR_FlashInfo>(p0).empty());
}

// A handheld unit reports no serial number: alike units (hardware, type,
// extra value) give back the same three fields, so their entries are
// counted. Keeping an alike unit's adds one beside the one there; alike
// entries make one offer, named by the newest; a drop takes exactly the
// entry it names (port and every field) and never an alike one, which is
// another cut update's. A logger is its own by serial number, type and
// hardware, and its newest record takes the place of the one there.
TEST(KeptIdentities, AlikeUnitEntriesAreCountedAndADropTakesExactlyOne) {
  const wxString p0("ttyUSB0:"), p1("ttyUSB1:");
  const WQDR_FlashInfo u = Unit(0x01020304, 1.305f, 1.3f);
  const auto changed = [&u](const std::function<void(WQDR_FlashInfo&)>& change) {
    WQDR_FlashInfo other = u;
    change(other);
    return other;
  };
  const struct {
    const char* name;
    WQDR_FlashInfo other;
    bool alike;
  } units[] = {
      {"other firmware, boot loader, block sum and serial", changed([](WQDR_FlashInfo& r) {
         r.FW_Ver = 2.0f;
         r.FW_Chksum = 1;
         r.Block_Chksum = 2;
         r.Serial = 3;
         r.BL_Ver = 1.4f;
         r.BL_Chksum = 7;
       }), true},
      {"the same fields", u, true},
      {"another extra value", changed([](WQDR_FlashInfo& r) { r.Extra = 5; }), false},
      {"another hardware", changed([](WQDR_FlashInfo& r) { r.HW_Ver = 2; }), false},
      {"another type", changed([](WQDR_FlashInfo& r) { r.Type_Code = 30; }), false},
  };
  for (const auto& row : units) {
    SCOPED_TRACE(row.name);
    for (const wxString& otherPort : {p0, p1}) {
      SCOPED_TRACE(otherPort.ToStdString());
      KeptIdentities kept;
      kept.Keep(p0, u);
      kept.Keep(otherPort, row.other);
      ASSERT_EQ(2u, kept.All<WQDR_FlashInfo>().size());
      // Offered on a third port: the newest first, an alike older one not at all.
      const auto offered = kept.OfferedOn<WQDR_FlashInfo>(wxString("ttyUSB2:"));
      ASSERT_EQ(row.alike ? 1u : 2u, offered.size());
      EXPECT_EQ(otherPort, offered[0].port);
      EXPECT_EQ(row.other.FW_Chksum, offered[0].record.FW_Chksum);
      // Offered on the older one's port, an alike group is still named by its newest.
      EXPECT_EQ(row.alike ? otherPort : p0, kept.OfferedOn<WQDR_FlashInfo>(p0)[0].port);

      // An entry stands only as it was kept: its port and every field.
      EXPECT_TRUE(kept.Holds(otherPort, row.other));
      EXPECT_FALSE(kept.Holds(wxString("ttyUSB2:"), row.other));
      EXPECT_FALSE(kept.Drop(wxString("ttyUSB2:"), row.other)) << "no entry on that port";
      EXPECT_TRUE(kept.Drop(otherPort, row.other));
      ASSERT_EQ(1u, kept.All<WQDR_FlashInfo>().size());
      EXPECT_EQ(p0, kept.All<WQDR_FlashInfo>()[0].port);
      EXPECT_EQ(u.FW_Chksum, kept.All<WQDR_FlashInfo>()[0].record.FW_Chksum);
      // The one left is u's: only the very same entry goes for it.
      const bool identical = otherPort == p0 && std::string(row.name) == "the same fields";
      EXPECT_EQ(identical, kept.Holds(otherPort, row.other));
      EXPECT_EQ(identical, kept.Drop(otherPort, row.other));
      if (identical) continue;
      EXPECT_TRUE(kept.Drop(p0, u));
      EXPECT_TRUE(kept.Empty());
    }
  }

  struct_Info_FLASH_param firmware = Logger(0x123456);
  firmware.FW_Major ^= 1;
  firmware.FW_Chksum ^= 1;
  struct_Info_FLASH_param hardware = Logger(0x123456);
  hardware.HW_Rev ^= 1;
  struct_Info_FLASH_param type = Logger(0x123456);
  type.Type_Code ^= 1;
  struct_Info_FLASH_param serial = Logger(0x123456);
  serial.Serial ^= 1;
  const struct {
    const char* name;
    struct_Info_FLASH_param other;
    bool same;
  } loggers[] = {{"other firmware", firmware, true},
                 {"another serial number", serial, false},
                 {"another hardware", hardware, false},
                 {"another type", type, false}};
  for (const auto& row : loggers) {
    SCOPED_TRACE(row.name);
    KeptIdentities kept;
    kept.Keep(wxString("ttyUSB0:"), Logger(0x123456));
    kept.Keep(wxString("ttyUSB1:"), row.other);
    ASSERT_EQ(row.same ? 1u : 2u, kept.All<struct_Info_FLASH_param>().size());
    EXPECT_EQ(wxString(row.same ? "ttyUSB1:" : "ttyUSB0:"), kept.All<struct_Info_FLASH_param>()[0].port);
    KeptIdentities one;
    one.Keep(wxString("ttyUSB0:"), Logger(0x123456));
    // A logger's record stands as kept on any port, and only as kept.
    EXPECT_TRUE(one.Holds(wxString("ttyUSB2:"), Logger(0x123456)));
    EXPECT_FALSE(one.Holds(wxString("ttyUSB0:"), row.other));
    // A logger's record goes on whatever port its logger holds it again.
    EXPECT_EQ(row.same, one.Drop(wxString("ttyUSB2:"), row.other));
  }
}

TEST(KeptIdentities, TheTextReadsBackAsTheSameRecords) {
  const KeptIdentities written = Sample();
  const std::string text = written.Text();
  EXPECT_EQ(0u, text.find("wqii-kept-identities 1\nlogger port=ttyUSB0: block=")) << text;
  EXPECT_NE(std::string::npos, text.find(" port=/dev/serial/by-id/usb-Ma%C3%A7on%20100%25-if00 ")) << text;
  EXPECT_NE(std::string::npos,
            text.find("unit port=ttyUSB1: firmware_sum=89ABCDEF block_sum=BEEF bootloader_sum=11223344 hardware=1 "
                      "type=29 firmware=1.305 serial=00ABCDEF extra=01020304 bootloader=256.515\n"))
      << text;

  KeptIdentities read;
  ASSERT_EQ(0, KeptIdentities::Parse(text, &read));
  EXPECT_EQ(text, read.Text());
  for (const wxString& port : {wxString("ttyUSB0:"), kOddPort}) {
    const auto a = written.On<struct_Info_FLASH_param>(port);
    const auto b = read.On<struct_Info_FLASH_param>(port);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(Block(a[i]), Block(b[i]));
  }
  const auto units = read.On<WQDR_FlashInfo>(wxString("ttyUSB1:"));
  ASSERT_EQ(2u, units.size());
  EXPECT_EQ(0xFFFFFFFFu, units[0].Extra);  // newest first
  EXPECT_EQ(1.3f, units[0].BL_Ver);
  EXPECT_EQ(1.305f, units[1].FW_Ver);
  EXPECT_EQ(256.515f, units[1].BL_Ver);
  EXPECT_EQ(0x00ABCDEFu, units[1].Serial);
  EXPECT_EQ(0xBEEF, units[1].Block_Chksum);

  // Alike unit lines, even the very same line twice, are an entry each.
  const std::string twice = text + UnitLineOf(Unit(0x01020304, 1.305f, 256.515f));
  KeptIdentities counted;
  ASSERT_EQ(0, KeptIdentities::Parse(twice, &counted));
  EXPECT_EQ(3u, counted.All<WQDR_FlashInfo>().size());
  EXPECT_EQ(twice, counted.Text());

  KeptIdentities empty;
  ASSERT_EQ(0, KeptIdentities::Parse("wqii-kept-identities 1\n", &empty));
  EXPECT_TRUE(empty.Empty());
  // A unit record of an identity that reads erased (an earlier version kept
  // them) gives nothing back: read, left out, and so gone from the next
  // text written.
  WQDR_FlashInfo erased = Unit(0xFFFFFFFF, 1.305f, 256.515f);
  erased.HW_Ver = erased.Type_Code = 0xFF;
  std::string withErased = text;
  withErased.insert(withErased.find("unit port="), UnitLineOf(erased));
  KeptIdentities pruned;
  ASSERT_EQ(0, KeptIdentities::Parse(withErased, &pruned));
  EXPECT_EQ(text, pruned.Text());
}

TEST(KeptIdentities, ATextNotOfTheFormIsRefusedWhole) {
  const std::string good = Sample().Text();
  const std::string unitLine = good.substr(good.find("unit port=ttyUSB1: firmware_sum=89ABCDEF"));
  // `good` with its first `from` replaced by `to`.
  const auto with = [&good](const std::string& from, const std::string& to) {
    std::string text = good;
    const size_t at = text.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    return at == std::string::npos ? good : text.replace(at, from.size(), to);
  };
  const struct {
    const char* name;
    std::string text;
  } rows[] = {
      {"empty", ""},
      {"no header", good.substr(good.find('\n') + 1)},
      {"a later version", with("wqii-kept-identities 1", "wqii-kept-identities 2")},
      {"no end of line at the end", good.substr(0, good.size() - 1)},
      {"CR LF line ends", with("\n", "\r\n")},
      {"an empty line", with("\nlogger", "\n\nlogger")},
      {"an unknown kind", with("unit port", "sensor port")},
      {"a block one digit short", with("block=", "block=0")},
      {"a block in lower-case hex", with("block=", "block=a")},
      {"fields out of order", with("firmware_sum=89ABCDEF block_sum=BEEF", "block_sum=BEEF firmware_sum=89ABCDEF")},
      {"a field more", with("bootloader=256.515", "bootloader=256.515 more=1")},
      {"two spaces", with(" type=29", "  type=29")},
      {"a space at the end", with("bootloader=256.515\n", "bootloader=256.515 \n")},
      {"hardware out of range", with("hardware=1 ", "hardware=256 ")},
      {"hardware with a leading zero", with("hardware=1 ", "hardware=01 ")},
      {"a sum one digit short", with("block_sum=BEEF", "block_sum=BEE")},
      {"a version out of range", with("firmware=1.305", "firmware=257.5")},
      {"a negative version", with("firmware=1.305", "firmware=-0")},
      {"a version that is no number", with("firmware=1.305", "firmware=inf")},
      {"a version not written as written", with("firmware=1.305", "firmware=1.3050")},
      {"an escape cut short", with("usb-Ma%C3%A7on", "usb-Ma%C")},
      {"an escape not needed", with("port=ttyUSB0:", "port=tty%55SB0:")},
      {"a NUL byte in a port", with("port=ttyUSB0:", "port=tty%00")},
      {"a port that is no UTF-8", with("%C3%A7", "%C3")},
      {"an empty port", with("port=ttyUSB0:", "port=")},
      {"a good line, then a bad one", good + unitLine.substr(0, unitLine.size() - 2) + "\n"},
      {"more than a list of records", good + std::string(KeptIdentities::kMaxTextBytes, 'x') + "\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    KeptIdentities read = Sample();
    EXPECT_EQ(-440, KeptIdentities::Parse(row.text, &read)) << row.text.substr(0, 2000);
    EXPECT_TRUE(read.Empty());
  }
}

}  // namespace
