// The handheld unit's upgrade against the simulated unit.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>
#include <wx/choice.h>

#include "FlashwrightTest.h"
#include "ScopedPortList.h"
#include "UiSeams.h"
#include "firmware/Corvane_s19_file_handler.h"
#include "devices/LoaderManager.h"
#include "firmware/corvane_firmware.h"
#include "sim/HandheldUnit.h"
#include "support/LockHolder.h"
#include "support/StandardErrorFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The image address of the unit's firmware (0x10000 below where it lands)
// and the unit address it lands at.
constexpr uint32_t kFirmwareAt = 0x01000000;
constexpr uint32_t kFirmwareSectors = 0x01010000;
constexpr uint32_t kFirmwareSectorsSize = 0x1F0000;
constexpr char kStoppedLine[] =
    "Upgrade stopped before anything was written to the IXA Field Console: its identity stays as it reads";
// The last line of a run the user stopped: no failure of the unit.
constexpr char kStoppedByUser[] = "Firmware Update Stopped: the user answered No";
constexpr char kRestoredLine[] = "IXA Field Console identity restored from the previous attempt";

// An erased unit's run the user stopped at a question: no box, the line
// that says so, and nothing erased or written; the unit locked again, its
// block still erased.
void ExpectStoppedWithNothingWritten(const std::vector<std::string>& lines, const ErrorBoxRecorder& boxes,
                                     const HandheldUnit& unit) {
  EXPECT_TRUE(boxes.Boxes().empty());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(kStoppedLine, lines[lines.size() - 2]);
  EXPECT_EQ(kStoppedByUser, lines.back());
  EXPECT_TRUE(unit.Erases().empty());
  EXPECT_TRUE(unit.Writes().empty());
  EXPECT_TRUE(unit.Locked());
  EXPECT_EQ(std::vector<uint8_t>(256, 0xFF), unit.PeekInfo());
}

// The code of every test image.
std::string Code() {
  std::string body(0x180, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 11 + 3);
  return body;
}

// The unit's firmware sectors after programming `code` into them.
Bytes Programmed(const std::string& code) {
  Bytes sectors(kFirmwareSectorsSize, 0xFF);
  std::copy(code.begin(), code.end(), sectors.begin());
  return sectors;
}

// An identity block: hardware 1, type 29, firmware 1.100, boot loader
// 1.<bootMinor> (the minor byte packed: 0x30 is .300) with checksum 0x11223344.
Bytes UnitInfo(uint32_t extra, uint8_t bootMinor = 0x30) {
  Bytes info(256, 0xFF);
  const Bytes head = {0xAA, 0xBB, 0xCC, 0xDD, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44};
  std::copy(head.begin(), head.end(), info.begin());
  info[14] = 1;
  info[15] = 29;
  info[16] = 1;
  info[17] = 0x10;
  for (int i = 0; i < 4; ++i) info[22 + i] = static_cast<uint8_t>(extra >> (24 - 8 * i));
  info[26] = 1;
  info[27] = bootMinor;
  return info;
}

// A boot loader in the unit's sectors 0-11.
Bytes BootLoaderCode() {
  Bytes code(HandheldUnit::kBootSectorsEnd - HandheldUnit::kFlashFirst);
  for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<uint8_t>(i * 7 + 1);
  return code;
}

struct HandheldSpec {
  const char* version;        // "V1.305" firmware, "B1.300" boot loader
  uint32_t at = kFirmwareAt;  // image address of the code
  bool code = true;           // false: the identity record alone
  bool cut = false;           // the text ends before its termination record
  bool enciphered = false;
  bool boot = false;          // the boot image: in the data folder's Boot/
  std::string record = "";    // one more record line, after the header
};

// `spec` with `line` put in after the header.
HandheldSpec WithRecord(HandheldSpec spec, const std::string& line) {
  spec.record = line;
  return spec;
}

// Records beside the code, against the firmware memory (image addresses
// 0x01000000 to 0x011F0000; the boot image's 0x01000000 lower): 16 bytes
// that end where it begins, and 16 bytes across its start or its end.
const std::string kBelowFirmware = SLine(3, "00FFFFF0", std::string(32, 'E'));
const std::string kAcrossFirmwareStart = SLine(3, "00FFFFF8", std::string(32, 'E'));
const std::string kAcrossBootEnd = SLine(3, "001EFFF8", std::string(32, 'E'));

// Two simulated units, each on a pseudo-terminal of its own, ports 0 and 1
// of the port list.
struct TwoUnits {
  HandheldUnit units[2];
  SimEngine first{units[0]};
  SimEngine second{units[1]};
  SimEngine* engines[2] = {&first, &second};
  bool started = first.Start() && second.Start();
  ScopedPortList ports{{first.SlavePath(), second.SlavePath()}};
};

class HandheldUpgradeTest : public FlashwrightTest {
 protected:
  // A handheld image: the code, a termination record and the identity for
  // the version; enciphered when asked.
  std::string Image(const std::string& name, const HandheldSpec& spec) {
    const std::string plain = spec.code ? CodeImage(name, spec.at) : ImageDir() + "/" + name + ".s19";
    if (plain.empty() || (!spec.code && !WriteFileBytes(plain, "S00600004844521B\nS9030000FC\n"))) return "";
    if (!spec.record.empty() && !PutRecord(plain, spec.record)) return "";
    if (!AddIdentity(plain, spec.version)) return "";
    if (spec.cut) {
      // The identity goes in before the last line: cutting that line leaves
      // the identity and drops the termination record.
      std::string text = ReadFileBytes(plain);
      const size_t last = text.rfind('\n', text.size() - 2);
      if (last == std::string::npos || !WriteFileBytes(plain, text.substr(0, last + 1))) return "";
    }
    if (!spec.enciphered) return plain;
    return Encipher(plain, (spec.boot ? DataFolder() + "/Boot/" : ImageDir() + "/") + name, "");
  }
  // The code at `at` as srec_cat lays it out, ending in its termination
  // record: the plain image's path, empty when the tool failed.
  std::string CodeImage(const std::string& name, uint32_t at) {
    const std::string plain = ImageDir() + "/" + name + ".s19";
    const std::string bin = ImageDir() + "/" + name + ".bin";
    if (!WriteFileBytes(bin, Code())) return "";
    if (RunTool({"srec_cat", bin, "-binary", "-offset", std::to_string(at), "-execution-start-address", "0", "-o",
                 plain}) != 0)
      return "";
    return plain;
  }
  // `line` put in after the header line.
  static bool PutRecord(const std::string& plain, const std::string& line) {
    const std::string text = ReadFileBytes(plain);
    const size_t header = text.find('\n') + 1;
    return header != 0 && WriteFileBytes(plain, text.substr(0, header) + line + "\n" + text.substr(header));
  }
  static bool AddIdentity(const std::string& plain, const char* version) {
    Corvane_s19_file_handler r;
    return r.OpenS19File(wxString::FromUTF8(plain)) == 0 && r.SetLoaderInfo(wxString::FromUTF8(version)) == 0;
  }
  // `plain` in a container at `out`: as it stands, or, with a version, as
  // the handheld writer makes it, which puts the identity record in.
  static std::string Encipher(const std::string& plain, const std::string& out, const std::string& version) {
    CFW_file_handler c;
    int rc = c.CreateCFWFile(out);
    c.SetEncrypFormat(true);
    if (rc == 0) rc = version.empty() ? c.EncryptFile(plain) : c.EncryptWQDRFile(plain, version);
    c.CloseCFWFile();
    return rc == 0 ? out : "";
  }
  std::string BootImage(HandheldSpec spec = {"B1.300", 0}) {
    spec.enciphered = true;
    spec.boot = true;
    return Image("FC_BOOT_1_300.ixf", spec);
  }
  // The boot image in Boot/ and the chosen image, firmware 1.305: the
  // chosen image's path, empty when either could not be made.
  std::string BootAndFirmwareImages() {
    if (BootImage().empty()) return "";
    return Image("unit", {"V1.305"});
  }
  // The dialog set for the handheld unit, with `chosen` opened unless empty.
  Flashwright* OpenForUnit(const std::string& chosen = "") {
    Flashwright* w = Open();
    w->DeviceKindChoice->SetSelection(1);
    if (!chosen.empty()) {
      ScriptedFileChooser chooser({wxString::FromUTF8(chosen)});
      Tool(w, Flashwright::ID_OPEN_FIRMWARE);
    }
    return w;
  }
  static void Run(Flashwright* w, const std::string& path) {
    ScriptedFileChooser chooser({wxString::FromUTF8(path)});
    Tool(w, Flashwright::ID_OPEN_FIRMWARE);
    Tool(w, Flashwright::ID_START);
  }
  // What a fresh manager reads from the unit.
  static WQDR_FlashInfo ReadUnit(SimEngine& engine, char* mode) {
    LoaderManager fresh;
    fresh.PortName = wxString::FromUTF8(engine.SlavePath());
    EXPECT_EQ(0, fresh.RefreshAll());
    EXPECT_EQ(0, fresh.UnlockPassword(mode));
    EXPECT_EQ(0, fresh.Refresh_Info_mem());
    fresh.LockPassword();
    return fresh.FlashInfo;
  }
};

TEST_F(HandheldUpgradeTest, AUnitWithoutABootLoaderGetsTheBootImageThenTheFirmware) {
  HandheldUnit unit;
  SimEngine engine(unit);
  ASSERT_TRUE(engine.Start());
  unit.PokeInfo(Bytes(256, 0xFF));  // boot-loader bytes FF FF: 256.515
  unit.FillFlash(0x00);             // old firmware: the erase must come first
  ScopedPortList ports({engine.SlavePath()});
  const std::string chosen = BootAndFirmwareImages();
  ASSERT_FALSE(chosen.empty());
  ErrorBoxRecorder boxes;
  Flashwright* w = OpenForUnit(chosen);
  engine.ClearRequests();
  Tool(w, Flashwright::ID_START);
  EXPECT_TRUE(boxes.Boxes().empty());
  const std::vector<std::string> lines = Lines(w->StatusList);
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "Load Bootloader to Datalogger... Done!"));
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "Load Firmware to Datalogger... Done!"));
  EXPECT_EQ("Firmware Update Completed!", lines.back());
  EXPECT_NE(waits.end(), std::find(waits.begin(), waits.end(), 2000u));
  EXPECT_EQ(wxString::FromUTF8(chosen), w->FilePath);
  // The firmware sectors hold the image and nothing else.
  EXPECT_EQ(Programmed(Code()), unit.PeekFlash(kFirmwareSectors, kFirmwareSectorsSize));
  // The information block: the chosen firmware's sum and version, the boot
  // image's boot-loader version.
  Corvane_s19_file_handler reader;
  WQDR_FlashInfo image{};
  ASSERT_EQ(0, reader.OpenS19File(wxString::FromUTF8(chosen)));
  ASSERT_EQ(0, reader.GetLoaderInfo(&image));
  char mode = 9;
  const WQDR_FlashInfo back = ReadUnit(engine, &mode);
  EXPECT_EQ(0, mode);  // back in its application
  EXPECT_EQ(image.FW_Chksum, back.FW_Chksum);
  EXPECT_FLOAT_EQ(1.305f, back.FW_Ver);
  EXPECT_FLOAT_EQ(1.300f, back.BL_Ver);
  engine.Stop();
}

// The unit's line cut during the firmware pass: the serial port's error
// gets the communication box, and the last status line names its cause.
TEST_F(HandheldUpgradeTest, ALinkCutDuringTheFirmwarePassShowsTheCommunicationBoxAndNamesTheCause) {
  HandheldUnit unit;
  SimEngine engine(unit);
  ASSERT_TRUE(engine.Start());
  ScopedPortList ports({engine.SlavePath()});
  const std::string chosen = BootAndFirmwareImages();
  ASSERT_FALSE(chosen.empty());
  ErrorBoxRecorder boxes;
  Flashwright* w = OpenForUnit(chosen);
  onSleep = [&] {
    const std::vector<std::string> lines = Lines(w->StatusList);
    if (std::find(lines.begin(), lines.end(), "Load Firmware to Datalogger...") != lines.end())
      engine.SetStandingFault(SimFault::HangUp());
  };
  Tool(w, Flashwright::ID_START);
  onSleep = nullptr;
  EXPECT_TRUE(engine.HungUp());
  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(-200, boxes.Boxes()[0].code);
  EXPECT_EQ("Communication Error! Check Cable Connection", boxes.Boxes()[0].text);
  EXPECT_EQ(wxString::Format("Firmware Update Failed (code %d): %s", EIO, std::strerror(EIO)).ToStdString(),
            Lines(w->StatusList).back());
  EXPECT_FALSE(w->LoaderMgr.SerialPort.IsOpen());
  EXPECT_EQ(wxString::FromUTF8(chosen), w->FilePath);
  engine.Stop();
}

// The identity erase answers an error without having run: the unit's
// block keeps its record (firmware 2.007) rather than taking 1.305 ANDed
// into it, and the retry, which reads 2.007 and the unit's own boot loader,
// needs no question and no boot image.
TEST_F(HandheldUpgradeTest, AnIdentityEraseThatDidNotRunLeavesTheUnitsRecordForTheRetry) {
  constexpr uint32_t kExtra = 0x01020304;
  HandheldUnit unit;
  SimEngine engine(unit);
  ASSERT_TRUE(engine.Start());
  Bytes block = UnitInfo(kExtra);
  block[16] = 2;
  block[17] = 0x07;
  unit.PokeInfo(block);
  ScopedPortList ports({engine.SlavePath()});
  const std::string chosen = BootAndFirmwareImages();
  ASSERT_FALSE(chosen.empty());
  ErrorBoxRecorder boxes;
  ScriptedQuestions questions({});
  Flashwright* w = OpenForUnit();
  FaultOnceShown(w, engine, "Load Firmware to Datalogger... Done!", 'I', SimFault::Undone());
  Run(w, chosen);
  onSleep = nullptr;
  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(-230, boxes.Boxes()[0].code);
  EXPECT_EQ(block, unit.PeekInfo());

  engine.ClearFaults();
  boxes.Clear();
  unit.ClearRecords();
  const unsigned shown = w->StatusList->GetCount();
  Run(w, chosen);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(questions.Asked().empty());
  const std::vector<std::string> lines = Lines(w->StatusList);
  EXPECT_EQ("Firmware Update Completed!", lines.back());
  EXPECT_NE(lines.end(), std::find(lines.begin() + shown, lines.end(), "Firmware Version: 2.007"));
  for (const HandheldUnit::Erase& e : unit.Erases()) EXPECT_GE(e.first, 12) << int(e.first);
  // The unit's boot-loader sum, hardware, type, extra value and boot loader
  // as they were, beside firmware 1.305.
  const Bytes after = unit.PeekInfo();
  EXPECT_EQ(Bytes(block.begin() + 6, block.begin() + 16), Bytes(after.begin() + 6, after.begin() + 16));
  EXPECT_EQ((Bytes{1, 0x35}), Bytes(after.begin() + 16, after.begin() + 18));
  EXPECT_EQ(Bytes(block.begin() + 22, block.begin() + 28), Bytes(after.begin() + 22, after.begin() + 28));
  engine.Stop();
}

// The frames' data of the D requests from the I request whose sectors are
// `from` to the next I request.
Bytes WrittenAfterErase(const std::vector<SimRequest>& requests, std::vector<uint8_t> from) {
  Bytes data;
  bool in = false;
  for (const SimRequest& r : requests) {
    if (r.Command() == 'I') {
      if (in) break;
      in = r.params == from;
    } else if (in && r.Command() == 'D' && r.params.size() > 4) {
      data.insert(data.end(), r.params.begin() + 4, r.params.end());
    }
  }
  return data;
}

// A failed identity update keeps the unit's record only where the block
// read back after it has lost the record. Unit U's erase answers an error
// without running: its record stays in the block, so nothing is left to
// give back, and a blank unit V upgraded next on the port is upgraded as it
// stands: no question, the boot image, then the firmware. An erase that ran,
// its replies lost, before a write that never landed leaves U's block
// erased: the record stays, and V is asked about it; No to it and No to
// going on as it stands sends V nothing.
TEST_F(HandheldUpgradeTest, AFailedIdentityUpdateKeepsItsRecordOnlyWhenTheBlockLostIt) {
  for (const FailedIdentityUpdate& row : FailedIdentityUpdates()) {
    SCOPED_TRACE(row.name);
    NewRow();
    HandheldUnit unit;
    SimEngine engine(unit);
    ASSERT_TRUE(engine.Start());
    unit.PokeInfo(UnitInfo(0x01020304));
    ScopedPortList ports({engine.SlavePath()});
    const std::string chosen = BootAndFirmwareImages();
    ASSERT_FALSE(chosen.empty());
    ErrorBoxRecorder boxes;
    ScriptedQuestions questions(std::vector<bool>(row.kept ? 2 : 0, false));
    Flashwright* w = OpenForUnit();
    FaultsOnceShown(w, engine, "Load Firmware to Datalogger... Done!", row.faults);
    Run(w, chosen);
    onSleep = nullptr;
    engine.ClearFaults();
    ASSERT_EQ(1u, boxes.Boxes().size());

    // V on the port: its identity and boot sectors erased, in its
    // application and locked.
    unit.PokeInfo(Bytes(256, 0xFF));
    unit.FillFlash(0xFF);
    unit.SetMode(HandheldUnit::kApplication);
    unit.SetLocked(true);
    unit.ClearRecords();
    engine.ClearRequests();
    boxes.Clear();
    Run(w, chosen);
    const std::vector<std::string> lines = Lines(w->StatusList);
    EXPECT_FALSE(std::find(lines.begin(), lines.end(), kRestoredLine) != lines.end());
    if (row.kept) {
      ExpectQuestionsName(questions, {"Extra Value: 16909060.", "Upgrade it as it stands?"});
      ExpectStoppedWithNothingWritten(lines, boxes, unit);
    } else {
      EXPECT_TRUE(questions.Asked().empty());
      EXPECT_TRUE(boxes.Boxes().empty());
      EXPECT_EQ("Firmware Update Completed!", lines.back());
      // The boot loader's sectors erased and the boot image written, then the
      // firmware's sectors and the firmware, then the identity.
      const std::vector<HandheldUnit::Erase> erases = unit.Erases();
      ASSERT_EQ(3u, erases.size());
      EXPECT_EQ((std::vector<int>{0, 11, 12, 38, 39, 39}),
                (std::vector<int>{erases[0].first, erases[0].last, erases[1].first, erases[1].last, erases[2].first,
                                  erases[2].last}));
      const std::vector<SimRequest> requests = engine.Requests();
      const std::string code = Code();
      EXPECT_EQ(Bytes(code.begin(), code.end()), WrittenAfterErase(requests, {0, 11}));
      EXPECT_EQ(Bytes(code.begin(), code.end()), WrittenAfterErase(requests, {12, 38}));
      EXPECT_EQ(Programmed(code), unit.PeekFlash(kFirmwareSectors, kFirmwareSectorsSize));
      char mode = 9;
      const WQDR_FlashInfo back = ReadUnit(engine, &mode);
      EXPECT_EQ(0, mode);
      EXPECT_FLOAT_EQ(1.305f, back.FW_Ver);
      EXPECT_FLOAT_EQ(1.300f, back.BL_Ver);
    }
    engine.Stop();
  }
}

// Images the unit cannot take whole: refused before the first frame, or,
// for the boot image, before the unit leaves its application. The unit
// writes firmware only at its firmware sectors and drops other records
// unseen, so an image with none there would "complete" having written
// nothing.
TEST_F(HandheldUpgradeTest, ImagesTheUnitCannotTakeAreRefusedBeforeItChanges) {
  HandheldUnit unit;
  SimEngine engine(unit);
  ASSERT_TRUE(engine.Start());
  unit.PokeInfo(UnitInfo(0x01020304));
  ScopedPortList ports({engine.SlavePath()});
  ErrorBoxRecorder boxes;
  Flashwright* w = OpenForUnit();
  const char* const none = "No firmware records for the unit's firmware memory: ";
  const char* const across = "A firmware record runs across the bounds of the unit's firmware memory: ";
  const char* const cut = "Firmware image ends without its end record: ";

  const BuiltImage hex = BuildImage(ImageDir(), "logger.hex", FirstGenLayout(), ImageSpec{2, 0, 2, 7}, ImageForm::IntelHex);
  ASSERT_FALSE(hex.path.empty());
  const struct Chosen {
    const char* name;
    std::string path;
    int code;
    std::string line;  // the line before the failure line; empty: none
  } chosen[] = {
      {"Intel hex", hex.path, -240, ""},
      {"code at address 0", Image("at0", {"V1.305", 0}), -440, none},
      {"identity alone", Image("bare", {"V1.305", kFirmwareAt, false}), -440, none},
      {"a record across the start of the firmware memory",
       Image("across", WithRecord({"V1.305"}, kAcrossFirmwareStart)), -440, across},
      {"cut", Image("cut", {"V1.305", kFirmwareAt, true, true}), -440, cut},
      {"cut container", Image("cut.ixf", {"V1.305", kFirmwareAt, true, true, true}), -440, cut},
  };
  for (const Chosen& c : chosen) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.path.empty());
    engine.ClearRequests();
    boxes.Clear();
    Run(w, c.path);
    EXPECT_EQ(0u, engine.Requests().size());
    if (c.code == -440) {
      EXPECT_TRUE(boxes.Boxes().empty());
    } else {
      ASSERT_EQ(1u, boxes.Boxes().size());
      EXPECT_EQ(c.code, boxes.Boxes()[0].code);
    }
    const std::vector<std::string> lines = Lines(w->StatusList);
    ASSERT_FALSE(lines.empty());
    if (!c.line.empty()) {
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(c.line + c.path, lines[lines.size() - 2]);
    }
    EXPECT_EQ("Firmware Update Failed (code " + std::to_string(c.code) + ")", lines.back());
  }

  // A unit that needs the boot image, and a boot image it cannot take.
  const std::string whole = Image("whole", {"V1.305"});
  ASSERT_FALSE(whole.empty());
  unit.PokeInfo(Bytes(256, 0xFF));
  const struct Boot {
    const char* name;
    HandheldSpec spec;
    const char* line;
  } boots[] = {
      {"boot image at the firmware's address", {"B1.300", kFirmwareAt}, none},
      {"boot image with a record across the end of the firmware memory", WithRecord({"B1.300", 0}, kAcrossBootEnd),
       across},
      {"cut boot image", {"B1.300", 0, true, true}, cut},
  };
  for (const Boot& b : boots) {
    SCOPED_TRACE(b.name);
    const std::string boot = BootImage(b.spec);
    ASSERT_FALSE(boot.empty());
    unit.ClearRecords();
    boxes.Clear();
    Run(w, whole);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(unit.Erases().empty());
    EXPECT_TRUE(unit.Writes().empty());
    EXPECT_EQ(HandheldUnit::kApplication, unit.Mode());
    EXPECT_TRUE(unit.Locked());
    const std::vector<std::string> lines = Lines(w->StatusList);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(b.line + boot, lines[lines.size() - 3]);
    EXPECT_EQ("Boot image missing or unreadable: " + boot, lines[lines.size() - 2]);
    EXPECT_EQ("Firmware Update Failed (code -440)", lines.back());
  }
  engine.Stop();
}

// Images the unit takes as they are: a record wholly outside its firmware
// memory is skipped, as the programming skips it (one just below would land
// in the boot loader's sectors), and the identity record may stand on
// either side of the termination record: the writer puts it in front of it
// also in a text that ends in a blank line, and older containers hold it
// after it. Each programs exactly its firmware and writes its identity.
TEST_F(HandheldUpgradeTest, ImagesTheUnitTakesProgramExactlyTheirFirmware) {
  HandheldUnit unit;
  SimEngine engine(unit);
  ASSERT_TRUE(engine.Start());
  ScopedPortList ports({engine.SlavePath()});
  ErrorBoxRecorder boxes;
  Flashwright* w = OpenForUnit();
  // Each turns the plain code text into the image to choose; the plain
  // text holds the identity afterwards.
  const struct Row {
    const char* name;
    std::function<std::string(const std::string& plain)> make;
  } rows[] = {
      {"a record just below the firmware memory",
       [](const std::string& plain) {
         return PutRecord(plain, kBelowFirmware) && AddIdentity(plain, "V1.305") ? plain : std::string();
       }},
      {"enciphered by the writer from a text ending in a blank line",
       [&](const std::string& plain) {
         const std::string text = ReadFileBytes(plain);
         if (!WriteFileBytes(plain, text + "\n")) return std::string();
         return Encipher(plain, ImageDir() + "/blank.ixf", "V1.305");
       }},
      {"an older container: the identity after the termination record, then a blank line",
       [&](const std::string& plain) {
         if (!AddIdentity(plain, "V1.305")) return std::string();
         std::vector<std::string> lines = SplitText(ReadFileBytes(plain));
         if (lines.size() < 2) return std::string();
         std::swap(lines[lines.size() - 2], lines.back());
         lines.push_back("");
         if (!WriteFileBytes(plain, JoinCrLf(lines))) return std::string();
         return Encipher(plain, ImageDir() + "/older.ixf", "");
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string code = CodeImage("code", kFirmwareAt);
    ASSERT_FALSE(code.empty());
    const std::string chosen = row.make(code);
    ASSERT_FALSE(chosen.empty());
    Corvane_s19_file_handler reader;
    WQDR_FlashInfo image{};
    ASSERT_EQ(0, reader.OpenS19File(wxString::FromUTF8(code)));
    ASSERT_EQ(0, reader.GetLoaderInfo(&image));
    unit.PokeInfo(UnitInfo(0x01020304));
    unit.FillFlash(0xFF);
    unit.ClearRecords();
    boxes.Clear();
    Run(w, chosen);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ("Firmware Update Completed!", Lines(w->StatusList).back());
    EXPECT_EQ(Programmed(Code()), unit.PeekFlash(kFirmwareSectors, kFirmwareSectorsSize));
    EXPECT_EQ(Bytes(kFirmwareSectors - HandheldUnit::kFlashFirst, 0xFF),
              unit.PeekFlash(HandheldUnit::kFlashFirst, kFirmwareSectors - HandheldUnit::kFlashFirst));
    for (const HandheldUnit::Write& write : unit.Writes()) EXPECT_LE(kFirmwareSectors, write.address);
    char mode = 9;
    const WQDR_FlashInfo back = ReadUnit(engine, &mode);
    EXPECT_EQ(0, mode);
    EXPECT_EQ(image.FW_Chksum, back.FW_Chksum);
    EXPECT_FLOAT_EQ(1.305f, back.FW_Ver);
    EXPECT_EQ(0x01020304u, back.Extra);
  }
  engine.Stop();
}

// The unit carries out the erase of its identity and the reply is lost on
// every attempt. The driver writes the record all the same, and it reads
// back as written: the upgrade completes, and the unit keeps its own boot
// loader (1.400, not the boot image's 1.300). Should the write never land,
// the block reads erased, and the retry in the same dialog takes the boot
// pass: Yes to the record the attempt kept gives back its hardware, type
// and extra value beside the boot image's boot loader; No to it and to
// going on as it stands sends nothing.
TEST_F(HandheldUpgradeTest, AnIdentityUpdateWhoseEraseRepliesAreLostIsMadeGoodInTheSameDialog) {
  constexpr uint32_t kExtra = 0x01020304;
  constexpr uint8_t kBootLoader1400 = 0x40;
  const struct Row {
    const char* name;
    bool erased;  // the write never lands: the block reads erased, and the update is retried
    bool take;    // the answer to the record's question then
  } rows[] = {{"record written", false, false}, {"erased, kept record taken", true, true},
              {"erased, kept record refused", true, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NewRow();
    HandheldUnit unit;
    SimEngine engine(unit);
    ASSERT_TRUE(engine.Start());
    unit.PokeInfo(UnitInfo(kExtra, kBootLoader1400));
    unit.PokeFlash(HandheldUnit::kFlashFirst, BootLoaderCode());
    ScopedPortList ports({engine.SlavePath()});
    ASSERT_FALSE(BootImage().empty());
    const std::string chosen = Image("unit", {"V1.305"});
    ASSERT_FALSE(chosen.empty());
    ErrorBoxRecorder boxes;
    const std::vector<bool> answers =
        row.erased ? (row.take ? std::vector<bool>{true} : std::vector<bool>{false, false}) : std::vector<bool>{};
    ScriptedQuestions questions(answers);
    Flashwright* w = OpenForUnit();
    FaultsOnceShown(w, engine, "Load Firmware to Datalogger... Done!",
                    row.erased ? WriteNeverLands() : LetterFaults{{'I', SimFault::BadAck()}});
    Run(w, chosen);
    onSleep = nullptr;
    engine.ClearFaults();
    if (row.erased) {
      ASSERT_EQ(1u, boxes.Boxes().size());
      EXPECT_EQ("Firmware Update Failed (code " + std::to_string(boxes.Boxes()[0].code) + ")",
                Lines(w->StatusList).back());
      EXPECT_EQ(Bytes(256, 0xFF), unit.PeekInfo());
      boxes.Clear();
      unit.ClearRecords();
      engine.ClearRequests();
      Run(w, chosen);
    }
    ASSERT_EQ(answers.size(), questions.Asked().size());
    const std::vector<std::string> lines = Lines(w->StatusList);
    if (row.erased) {
      // The question names the three fields it gives back, and no serial
      // number (never read from the unit) nor boot loader (the boot image's
      // goes in either way).
      const std::string question = questions.Asked()[0].text.utf8_string();
      for (const char* part : {"IXA Field Console identity is erased.", "Hardware Version: 1", "Type: 29",
                               "Extra Value: 16909060", "boot loader is written from the boot image either way"})
        EXPECT_NE(std::string::npos, question.find(part)) << part << " in " << question;
      for (const char* part : {"Serial Number", "Bootloader Version", "Datalogger"})
        EXPECT_EQ(std::string::npos, question.find(part)) << part << " in " << question;
    }
    if (row.erased && !row.take) {
      ExpectStoppedWithNothingWritten(lines, boxes, unit);
      engine.Stop();
      continue;
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ("Firmware Update Completed!", lines.back());
    EXPECT_EQ(Programmed(Code()), unit.PeekFlash(kFirmwareSectors, kFirmwareSectorsSize));
    char mode = 9;
    const WQDR_FlashInfo back = ReadUnit(engine, &mode);
    EXPECT_EQ(0, mode);
    EXPECT_EQ(1, back.HW_Ver);
    EXPECT_EQ(29, back.Type_Code);
    EXPECT_EQ(kExtra, back.Extra);
    EXPECT_FLOAT_EQ(1.305f, back.FW_Ver);
    if (row.erased) {
      // The "restored" line only once the identity is written, after the line
      // that names the record taken.
      const auto taken = std::find(lines.begin(), lines.end(),
                                   "Kept identity taken for this IXA Field Console: Hardware Version: 1, Type: 29, "
                                   "Extra Value: 16909060");
      const auto restored = std::find(lines.begin(), lines.end(), kRestoredLine);
      const auto loaded = std::find(taken, lines.end(), "Load Firmware to Datalogger... Done!");
      ASSERT_NE(lines.end(), taken);
      ASSERT_NE(lines.end(), restored);
      EXPECT_LT(taken, loaded);
      EXPECT_LT(loaded, restored);
      ASSERT_FALSE(unit.Erases().empty());
      EXPECT_EQ(0, unit.Erases()[0].first);
      EXPECT_FLOAT_EQ(1.300f, back.BL_Ver);
      EXPECT_NE(0x11223344u, back.BL_Chksum);
    } else {
      for (const HandheldUnit::Erase& e : unit.Erases())
        EXPECT_GT(e.first, 11) << "erase of sectors " << int(e.first) << "-" << int(e.last);
      EXPECT_EQ(BootLoaderCode(), unit.PeekFlash(HandheldUnit::kFlashFirst, uint32_t(BootLoaderCode().size())));
      EXPECT_FLOAT_EQ(1.400f, back.BL_Ver);
      EXPECT_EQ(0x11223344u, back.BL_Chksum);
    }
    engine.Stop();
  }
}

// Two windows over one kept identities file, as two programs would be: A
// upgrades unit U on port 0, and during A's firmware pass B upgrades alike
// unit W on port 1; one of them is cut after its identity erase, the other
// completes. A unit that reads whole keeps an entry of its own; one that
// reads erased takes an entry, which may be the other window's or one they
// both take. Each removes exactly the entry it kept or took, and the cut
// one ends with its entry standing, kept again when the other removed it:
// every unit left erased is asked and given back, and the file ends with
// no unit entry.
TEST_F(HandheldUpgradeTest, TwoWindowsOverOneFileLeaveEveryErasedUnitItsEntry) {
  constexpr uint32_t kExtra = 0x01020304;
  // One window's unit: whole, or erased with the answer Yes to the entry
  // its question names, kept on `keptOn` ('=' this port, else the port's
  // index).
  struct Side {
    bool erased;
    char keptOn = 0;
  };
  const struct Row {
    const char* name;
    bool filed;  // before the runs, the file holds an entry of U's kept on port 0
    Side a, b;
    bool cutA;   // A is cut, B completes; else the other way round
  } rows[] = {
      {"A keeps, B keeps and is cut, A completes: only A's entry goes", false, {false}, {false}, false},
      {"A keeps, erased B takes A's entry and completes, A is cut: A's entry is kept again", false, {false},
       {true, '0'}, true},
      {"erased A and erased B take the same entry, B completes, A is cut: the entry is kept again", true,
       {true, '='}, {true, '0'}, true},
      {"A keeps, B keeps and completes, A is cut: A's entry stays", false, {false}, {false}, true},
  };
  const std::string restored = kRestoredLine;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NewRow();
    TwoUnits two;
    ASSERT_TRUE(two.started);
    HandheldUnit* units = two.units;
    SimEngine& first = two.first;
    SimEngine& second = two.second;
    SimEngine* const* engines = two.engines;
    const std::string chosen = BootAndFirmwareImages();
    ASSERT_FALSE(chosen.empty());
    const Side sides[] = {row.a, row.b};
    for (int i = 0; i < 2; ++i) {
      units[i].PokeInfo(sides[i].erased ? Bytes(256, 0xFF) : UnitInfo(kExtra));
      units[i].PokeFlash(HandheldUnit::kFlashFirst, BootLoaderCode());
    }
    if (row.filed) {
      WQDR_FlashInfo u{};
      u.HW_Ver = 1;
      u.Type_Code = 29;
      u.Extra = kExtra;
      u.FW_Ver = 1.1f;
      u.BL_Ver = 1.3f;
      u.BL_Chksum = 0x11223344;
      ASSERT_TRUE(KeepOnFile(first.SlavePath(), u));
    }
    Flashwright* a = OpenForUnit();
    SelectPortOf(a, first.SlavePath());
    Flashwright* b = OpenForUnit();
    SelectPortOf(b, second.SlavePath());
    Flashwright* windows[] = {a, b};
    const int cut = row.cutA ? 0 : 1;
    const auto last = [](Flashwright* w) {
      const unsigned n = w->StatusList->GetCount();
      return n == 0 ? wxString() : w->StatusList->GetString(n - 1);
    };
    // The questions each erased unit's run asks, A's before its pass, B's
    // during it: the entry, named by the port it was kept on.
    std::vector<bool> answers;
    std::vector<std::string> named;
    for (int i = 0; i < 2; ++i) {
      if (!sides[i].erased) continue;
      answers.push_back(true);
      const std::string place =
          sides[i].keptOn == '=' ? "on this port" : "on port " + engines[sides[i].keptOn - '0']->SlavePath();
      named.push_back("An earlier attempt " + place + " kept the identity of IXA Field Console");
    }
    {
      ErrorBoxRecorder boxes;
      ScriptedQuestions questions(answers);
      int phase = 0;
      onSleep = [&] {
        if (phase == 0 && last(a) == "Load Firmware to Datalogger...") {
          phase = 1;
          EXPECT_EQ(1u, KeptOnFile().All<WQDR_FlashInfo>().size());
          Run(b, chosen);
          phase = 2;
        }
        if (last(windows[cut]) == "Load Firmware to Datalogger... Done!" && phase == (row.cutA ? 2 : 1))
          for (const auto& [letter, fault] : WriteNeverLands()) engines[cut]->SetLetterFault(letter, fault);
      };
      Run(a, chosen);
      onSleep = nullptr;
      engines[cut]->ClearFaults();
      ASSERT_EQ(2, phase);
      ExpectQuestionsName(questions, named);
      ASSERT_EQ(1u, boxes.Boxes().size());
      EXPECT_EQ("Firmware Update Completed!", Lines(windows[1 - cut]->StatusList).back());
      const std::vector<std::string> other = Lines(windows[1 - cut]->StatusList);
      EXPECT_EQ(sides[1 - cut].erased, std::find(other.begin(), other.end(), restored) != other.end());
      ASSERT_EQ(Bytes(256, 0xFF), units[cut].PeekInfo());
    }
    // The cut unit's entry, and no other.
    const auto onFile = KeptOnFile().All<WQDR_FlashInfo>();
    ASSERT_EQ(1u, onFile.size());
    EXPECT_EQ(wxString::FromUTF8(engines[cut]->SlavePath() + ":"), onFile[0].port);

    units[cut].SetMode(HandheldUnit::kApplication);
    units[cut].SetLocked(true);
    ErrorBoxRecorder boxes;
    ScriptedQuestions questions({true});
    Run(windows[cut], chosen);
    EXPECT_TRUE(boxes.Boxes().empty());
    ExpectQuestionsName(questions, {"An earlier attempt on this port kept the identity of IXA Field Console, Hardware "
                                    "Version: 1, Type: 29, Extra Value: 16909060."});
    EXPECT_EQ("Firmware Update Completed!", Lines(windows[cut]->StatusList).back());
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE(i == 0 ? "U" : "W");
      char mode = 9;
      const WQDR_FlashInfo back = ReadUnit(*engines[i], &mode);
      EXPECT_EQ(1, back.HW_Ver);
      EXPECT_EQ(29, back.Type_Code);
      EXPECT_EQ(kExtra, back.Extra);
    }
    EXPECT_TRUE(KeptOnFile().All<WQDR_FlashInfo>().empty());
  }
}

// The unit's kept records. Units U, V and W (W alike U in hardware, type,
// extra value and boot loader; V of an extra value of its own), each with
// boot loader 1.300 in sectors 0-11, on two ports. A unit "left erased" had
// its identity erase run, its replies lost, and the write never landed; one
// "failed intact" had its identity erase answer an error without running.
// A unit "back" is put on a port with its block erased (its boot loader
// still in sectors 0-11), a "blank" one with its block and its flash erased.
// The unit reports no serial number, so nothing proves a record is a given
// unit's: an erased unit takes the boot pass whichever way it goes, and a
// record taken gives back only hardware, type and extra value. Entries are
// counted: every upgrade of a whole unit keeps one of its own, alike ones
// make one question, and a procedure removes exactly one, the one it kept
// (once the block holds it, or when it ended before its identity update)
// or the one it took (once it is written), wherever it stands, the file or
// the window alone. Every question comes before the first erase: No to
// every record asks whether to go on as the unit stands, and a file that
// cannot be read is asked about first; No to either sends nothing.
TEST_F(HandheldUpgradeTest, TheUnitsKeptRecordsGiveBackTheirIdentityAloneAndAskBeforeAnyErase) {
  enum class Do {
    LeftErased, FailedIntact, FailedFirmware, Upgraded, Back, Blank, BlankLeftErased, Stopped, FolderTaken,
    DamageFile, HoldLock, LetGoLock, TwoAlikeLines, NewWindow, FolderBack, ErrorsHold, FileFromErrors
  };
  struct Step {
    Do what;
    char unit;                      // whose identity the unit holds, or whose record a Back or Blank run takes
    int port = 0;
    std::vector<bool> answers{};    // the answers to the questions the run asks
    std::string named{};            // the units the record questions name, in turn; ErrorsHold: the units whose
                                    // entries the window's last print holds, oldest first
    std::string keptOn{};           // where each named record was kept: '=' this port, else the port's index
    std::vector<std::string> then{};  // the questions after those, by their beginnings
    bool refused = false;           // Back, Blank: the answers stop the run before anything is sent
    bool otherFirmware = false;     // Upgraded: an image of another firmware than the first attempts'
    bool noBootLoader = false;      // Upgraded, FailedIntact: the unit's boot loader reads 256.515
    bool letGoLockInPass = false;   // Upgraded: the lock held is let go during the firmware pass
  };
  const std::string unread = "Kept identities file cannot be read: ";
  const std::string lockHeld = "Kept identities lock file is held by another program: ";
  const std::string asItStands = "IXA Field Console identity is erased and no kept identity was taken for it.";
  const std::string cannotWrite = "Kept identities file cannot be written: ";
  const struct Row {
    const char* name;
    std::vector<Step> steps;
    std::string onFile;  // the units whose records the file keeps at the end, newest first
  } rows[] = {
      {"U and V left erased, an erased unit: V offered first, No offers U, Yes gives U back",
       {{Do::LeftErased, 'U'}, {Do::LeftErased, 'V'}, {Do::Back, 'U', 0, {false, true}, "VU"}},
       "V"},
      {"U left erased, V upgraded, U back: U offered and given back",
       {{Do::LeftErased, 'U'}, {Do::Upgraded, 'V'}, {Do::Back, 'U', 0, {true}, "U"}},
       ""},
      {"U left erased, an alike unit completes on another port: U's record stays, U back is asked and given back",
       {{Do::LeftErased, 'U', 0}, {Do::Upgraded, 'W', 1}, {Do::Back, 'U', 0, {true}, "U"}},
       ""},
      {"U left erased, an alike unit with no boot loader completes: U's record stays",
       {{Do::LeftErased, 'U', 0}, {Do::Upgraded, 'W', 1, {}, "", "", {}, false, false, true},
        {Do::Back, 'U', 0, {true}, "U"}},
       ""},
      {"U left erased, an alike unit's update fails with its block intact: U's record stays",
       {{Do::LeftErased, 'U', 0}, {Do::FailedIntact, 'W', 1}, {Do::Back, 'U', 0, {true}, "U"}},
       ""},
      {"U left erased on one port, back erased on another: asked, and given back",
       {{Do::LeftErased, 'U', 0}, {Do::Back, 'U', 1, {true}, "U", "0"}},
       ""},
      {"V left erased on port 1, then U on port 0, an erased unit on port 1: the port's own V first, then U",
       {{Do::LeftErased, 'V', 1}, {Do::LeftErased, 'U', 0}, {Do::Back, 'U', 1, {false, true}, "VU", "=0"}},
       "V"},
      {"U left erased, then whole again and upgraded to another firmware: the record stays, a blank unit is "
       "asked, No to it and Yes as it stands",
       {{Do::LeftErased, 'U'}, {Do::Upgraded, 'U', 0, {}, "", "", {}, false, true},
        {Do::Blank, 0, 0, {false, true}, "U", "", {asItStands}}},
       "U"},
      {"a stale record, a blank unit: No to it and No as it stands sends nothing",
       {{Do::LeftErased, 'U'}, {Do::Blank, 0, 0, {false, false}, "U", "", {asItStands}, true}},
       "U"},
      {"a blank unit's cut identity update keeps no record: the next blank unit is asked nothing",
       {{Do::BlankLeftErased, 0}, {Do::Blank, 0}},
       ""},
      {"U left erased, the file damaged, U back: asked about the file before any erase, No sends nothing",
       {{Do::LeftErased, 'U'}, {Do::DamageFile, 0}, {Do::Back, 0, 0, {false}, "", "", {unread}, true}},
       ""},
      {"a damaged file, an erased unit: Yes to going on without it, then Yes as it stands",
       {{Do::DamageFile, 0}, {Do::Back, 0, 0, {true, true}, "", "", {unread, asItStands}}},
       ""},
      {"U left erased, a lock held past the wait, U back: asked before any erase, No sends nothing; the lock let "
       "go, U is given back",
       {{Do::LeftErased, 'U'}, {Do::HoldLock, 0}, {Do::Back, 0, 0, {false}, "", "", {lockHeld}, true},
        {Do::LetGoLock, 0}, {Do::Back, 'U', 0, {true}, "U"}},
       ""},
      {"no folder for the file, U upgraded, No to going on without it: nothing is erased",
       {{Do::FolderTaken, 0}, {Do::Stopped, 'U', 0, {false}}},
       ""},
      {"U and alike W each left erased, then back in turn: each asked once, by the newest entry, and given back",
       {{Do::LeftErased, 'U', 0}, {Do::LeftErased, 'W', 1}, {Do::Back, 'U', 0, {true}, "W", "1"},
        {Do::Back, 'W', 1, {true}, "U", "0"}},
       ""},
      {"no folder for the window's life: U left erased, alike W completes, U back: asked and given back, the "
       "standard error holding each change of the window's entries",
       {{Do::FolderTaken, 0}, {Do::LeftErased, 'U', 0, {true}}, {Do::ErrorsHold, 0, 0, {}, "U"},
        {Do::Upgraded, 'W', 1, {true}, "", "", {cannotWrite}}, {Do::ErrorsHold, 0, 0, {}, "U"},
        {Do::Back, 'U', 0, {true}, "U"}, {Do::ErrorsHold, 0, 0, {}, ""}},
       ""},
      {"no folder: U left erased (asked, Yes), its entry on the standard error at once; the window gone with the "
       "folder still taken, a file made of those lines gives U back in a new window",
       {{Do::FolderTaken, 0}, {Do::LeftErased, 'U', 0, {true}}, {Do::ErrorsHold, 0, 0, {}, "U"}, {Do::NewWindow, 0},
        {Do::FolderBack, 0}, {Do::FileFromErrors, 0}, {Do::Back, 'U', 0, {true}, "U"}},
       ""},
      {"no folder for the window's life: U left erased, alike W fails in its firmware pass, U back: given back",
       {{Do::FolderTaken, 0}, {Do::LeftErased, 'U', 0, {true}},
        {Do::FailedFirmware, 'W', 1, {true}}, {Do::Back, 'U', 0, {true}, "U"}},
       ""},
      {"a lock held past the wait at alike W's keep, let go during its pass: U's entry stays in the file",
       {{Do::LeftErased, 'U', 0}, {Do::HoldLock, 0},
        {Do::Upgraded, 'W', 1, {true}, "", "", {lockHeld}, false, false, false, true}},
       "U"},
      {"two alike unit lines in the file: one question, Yes takes one line, the next erased unit is asked again",
       {{Do::TwoAlikeLines, 0}, {Do::Back, 'U', 0, {true}, "U"}, {Do::Back, 'W', 1, {true}, "U", "0"}},
       ""},
  };
  const std::string folder = ConfigFolder() + "/wqii";
  const auto extra = [](char unit) { return unit == 'V' ? 0x0A0B0C0Du : 0x01020304u; };
  const std::string restored = kRestoredLine;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NewRow();
    ::unlink(folder.c_str());
    TwoUnits two;
    ASSERT_TRUE(two.started);
    HandheldUnit* units = two.units;
    SimEngine& first = two.first;
    SimEngine* const* engines = two.engines;
    const std::string chosen = BootAndFirmwareImages();
    ASSERT_FALSE(chosen.empty());
    const std::string other = Image("other", {"V1.400"});
    ASSERT_FALSE(other.empty());
    // The boot image's own boot-loader sum, which a unit that took the boot
    // pass holds.
    Corvane_s19_file_handler bootReader;
    WQDR_FlashInfo boot{};
    ASSERT_EQ(0, bootReader.OpenS19File(wxString::FromUTF8(ImageDir() + "/FC_BOOT_1_300.ixf.s19")));
    ASSERT_EQ(0, bootReader.GetLoaderInfo(&boot));
    ASSERT_NE(0x11223344u, boot.BL_Chksum);
    const std::string code = Code();
    std::unique_ptr<LockHolder> lockHolder;
    const StandardErrorFile errors;
    ASSERT_TRUE(errors.Capturing());
    Flashwright* w = OpenForUnit();
    for (const Step& step : row.steps) {
      SCOPED_TRACE(testing::Message() << "step " << (&step - row.steps.data()) << " unit " << step.unit);
      switch (step.what) {
        case Do::FolderTaken:
          ::unlink((folder + "/kept-identities.lock").c_str());
          ::rmdir(folder.c_str());
          ASSERT_TRUE(WriteFileBytes(folder, "not a folder\n"));
          continue;
        case Do::DamageFile:
          ::mkdir(folder.c_str(), 0700);
          ASSERT_TRUE(WriteFileBytes(KeptFile(), "wqii-kept-identities 1\nunit port=x\n", 0600));
          continue;
        case Do::HoldLock:
          lockHolder = std::make_unique<LockHolder>(KeptFile(), LOCK_EX);
          ASSERT_TRUE(lockHolder->Held());
          continue;
        case Do::LetGoLock: lockHolder.reset(); continue;
        case Do::NewWindow:
          DestroyTopLevelWindows();
          w = OpenForUnit();
          continue;
        case Do::FolderBack: ASSERT_EQ(0, ::unlink(folder.c_str())); continue;
        case Do::ErrorsHold: {
          // No signal needed: the last print is what the window holds.
          const KeptIdentities print = LastPrinted(errors.Text());
          std::string held;
          for (const auto& e : print.All<WQDR_FlashInfo>())
            held += e.record.Extra == extra('V') ? 'V' : 'U';
          EXPECT_EQ(step.named, held) << errors.Text();
          continue;
        }
        case Do::FileFromErrors: FileFromLastPrint(errors.Text()); continue;
        case Do::TwoAlikeLines: {
          // As a file of an earlier version may hold them: two lines of
          // alike units on port 0, each a cut update's.
          const std::string header = KeptIdentities().Text();
          std::string text = header;
          WQDR_FlashInfo record{};
          record.HW_Ver = 1;
          record.Type_Code = 29;
          record.Extra = extra('U');
          record.FW_Ver = 1.1f;
          record.BL_Ver = 1.3f;
          for (const uint32_t sum : {0x1111u, 0x2222u}) {
            record.FW_Chksum = sum;
            KeptIdentities one;
            one.Keep(wxString::FromUTF8(first.SlavePath() + ":"), record);
            text += one.Text().substr(header.size());
          }
          ::mkdir(folder.c_str(), 0700);
          ASSERT_TRUE(WriteFileBytes(KeptFile(), text, 0600));
          continue;
        }
        default: break;
      }
      HandheldUnit& unit = units[step.port];
      SimEngine& engine = *engines[step.port];
      SelectPortOf(w, engine.SlavePath());
      const bool erased = step.what == Do::Back || step.what == Do::Blank || step.what == Do::BlankLeftErased;
      Bytes block = UnitInfo(extra(step.unit));
      if (step.noBootLoader) block[26] = block[27] = 0xFF;
      unit.PokeInfo(erased ? Bytes(256, 0xFF) : block);
      unit.PokeFlash(HandheldUnit::kFlashFirst, BootLoaderCode());
      if (step.what == Do::Blank || step.what == Do::BlankLeftErased) unit.FillFlash(0xFF);
      unit.SetMode(HandheldUnit::kApplication);
      unit.SetLocked(true);
      unit.ClearRecords();
      engine.ClearRequests();
      ErrorBoxRecorder boxes;
      ScriptedQuestions questions(step.answers);
      if (step.what == Do::LeftErased || step.what == Do::BlankLeftErased)
        FaultsOnceShown(w, engine, "Load Firmware to Datalogger... Done!", WriteNeverLands());
      if (step.what == Do::FailedIntact)
        FaultOnceShown(w, engine, "Load Firmware to Datalogger... Done!", 'I', SimFault::Undone());
      if (step.what == Do::FailedFirmware)
        FaultOnceShown(w, engine, "Load Firmware to Datalogger...", 'D', SimFault::BadAck());
      if (step.letGoLockInPass) {
        onSleep = [&] {
          if (w->StatusList->GetString(w->StatusList->GetCount() - 1) == "Load Firmware to Datalogger...")
            lockHolder.reset();
        };
      }
      const unsigned shown = w->StatusList->GetCount();
      Run(w, step.otherFirmware ? other : chosen);
      onSleep = nullptr;
      engine.ClearFaults();
      ASSERT_EQ(step.answers.size(), questions.Asked().size());
      const std::vector<std::string> lines = Lines(w->StatusList);
      if (step.what == Do::LeftErased || step.what == Do::BlankLeftErased) {
        ASSERT_EQ(1u, boxes.Boxes().size());
        ASSERT_EQ(Bytes(256, 0xFF), unit.PeekInfo());
        continue;
      }
      if (step.what == Do::FailedIntact || step.what == Do::FailedFirmware) {
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ(block, unit.PeekInfo());
        continue;
      }
      if (step.what == Do::Stopped) {
        EXPECT_EQ(0u, questions.Asked()[0].text.find("Kept identities file cannot be written: " + KeptFile()));
        EXPECT_TRUE(boxes.Boxes().empty());
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ("Upgrade stopped before its first erase: the IXA Field Console keeps its identity",
                  lines[lines.size() - 2]);
        EXPECT_EQ(kStoppedByUser, lines.back());
        EXPECT_EQ(block, unit.PeekInfo());
        EXPECT_TRUE(unit.Erases().empty());
        EXPECT_TRUE(unit.Writes().empty());
        EXPECT_TRUE(unit.Locked());
        continue;
      }
      // The record questions, then the others, each in turn.
      std::vector<std::string> parts;
      for (size_t i = 0; i < step.named.size(); ++i) {
        const char where = i < step.keptOn.size() ? step.keptOn[i] : '=';
        const std::string place = where == '=' ? "on this port" : "on port " + engines[where - '0']->SlavePath();
        parts.push_back("An earlier attempt " + place + " kept the identity of IXA Field Console, Hardware Version: 1, "
                        "Type: 29, Extra Value: " + std::to_string(extra(step.named[i])) + ".");
      }
      parts.insert(parts.end(), step.then.begin(), step.then.end());
      ExpectQuestionsName(questions, parts);
      for (size_t i = 0; i < step.named.size() && i < questions.Asked().size(); ++i) {
        const std::string question = questions.Asked()[i].text.utf8_string();
        EXPECT_EQ(0u, question.find("IXA Field Console identity is erased.")) << question;
        EXPECT_NE(std::string::npos, question.find("Its boot loader is written from the boot image either way"))
            << question;
        for (const char* absent : {"Serial Number", "Bootloader Version", "Datalogger"})
          EXPECT_EQ(std::string::npos, question.find(absent)) << absent << " in " << question;
      }
      if (step.refused) {
        ExpectStoppedWithNothingWritten(lines, boxes, unit);
        continue;
      }
      EXPECT_TRUE(boxes.Boxes().empty());
      EXPECT_EQ("Firmware Update Completed!", lines.back());
      const bool gaveBack = erased && step.unit != 0;
      EXPECT_EQ(gaveBack, std::find(lines.begin() + shown, lines.end(), restored) != lines.end());
      const std::vector<HandheldUnit::Erase> erases = unit.Erases();
      const std::vector<SimRequest> requests = engine.Requests();
      char mode = 9;
      const WQDR_FlashInfo back = ReadUnit(engine, &mode);
      EXPECT_EQ(0, mode);
      EXPECT_FLOAT_EQ(step.otherFirmware ? 1.400f : 1.305f, back.FW_Ver);
      if (erased || step.noBootLoader) {
        // The boot pass: sectors 0-11 erased first and the boot image written
        // there; the block holds the boot image's boot loader.
        ASSERT_FALSE(erases.empty());
        EXPECT_EQ((std::vector<int>{0, 11}), (std::vector<int>{erases[0].first, erases[0].last}));
        EXPECT_EQ(Bytes(code.begin(), code.end()), WrittenAfterErase(requests, {0, 11}));
        EXPECT_FLOAT_EQ(1.300f, back.BL_Ver);
        EXPECT_EQ(boot.BL_Chksum, back.BL_Chksum);
      } else {
        // A unit upgraded whole keeps its own boot loader.
        for (const HandheldUnit::Erase& e : erases) EXPECT_GT(e.first, 11) << "erase of sectors " << int(e.first);
        EXPECT_EQ(BootLoaderCode(), unit.PeekFlash(HandheldUnit::kFlashFirst, uint32_t(BootLoaderCode().size())));
        EXPECT_FLOAT_EQ(1.300f, back.BL_Ver);
        EXPECT_EQ(0x11223344u, back.BL_Chksum);
      }
      if (erased && !gaveBack) {
        // Upgraded as it stands: its identity as it read.
        EXPECT_EQ(0xFF, back.HW_Ver);
        EXPECT_EQ(0xFF, back.Type_Code);
        EXPECT_EQ(0xFFFFFFFFu, back.Extra);
      } else {
        EXPECT_EQ(1, back.HW_Ver);
        EXPECT_EQ(29, back.Type_Code);
        EXPECT_EQ(extra(step.unit), back.Extra);
      }
    }
    lockHolder.reset();
    ::unlink(folder.c_str());
    std::string kept;
    if (::access(KeptFile().c_str(), F_OK) == 0 && ReadFileBytes(KeptFile()).find("unit port=x") == std::string::npos) {
      const KeptIdentities onFile = KeptOnFile();
      const auto& all = onFile.All<WQDR_FlashInfo>();
      for (auto r = all.rbegin(); r != all.rend(); ++r) kept += r->record.Extra == extra('V') ? 'V' : 'U';
      // No record of an erased identity is written.
      EXPECT_EQ(std::string::npos, ReadFileBytes(KeptFile()).find("hardware=255 type=255")) << ReadFileBytes(KeptFile());
    }
    EXPECT_EQ(row.onFile, kept);
  }
}

}  // namespace
