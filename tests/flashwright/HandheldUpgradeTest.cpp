// The handheld unit's upgrade against the simulated unit.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/choice.h>

#include "FlashwrightTest.h"
#include "ScopedPortList.h"
#include "UiSeams.h"
#include "firmware/Corvane_s19_file_handler.h"
#include "devices/LoaderManager.h"
#include "firmware/corvane_firmware.h"
#include "sim/HandheldUnit.h"

namespace {

class HandheldUpgradeTest : public FlashwrightTest {
 protected:
  // A handheld image: code from address 0, its identity for `version`.
  std::string Image(const std::string& name, const std::string& version, bool enciphered) {
    const std::string code = ImageDir() + "/" + name + ".bin";
    std::string body(0x180, '\0');
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 11 + 3);
    if (!WriteFileBytes(code, body)) return "";
    const std::string plain = ImageDir() + "/" + name + ".s19";
    if (RunTool({"srec_cat", code, "-binary", "-o", plain}) != 0) return "";
    if (!enciphered) {
      Corvane_s19_file_handler r;
      if (r.OpenS19File(wxString::FromUTF8(plain)) != 0 || r.SetLoaderInfo(wxString::FromUTF8(version)) != 0) return "";
      return plain;
    }
    CFW_file_handler c;
    const std::string out = DataFolder() + "/Boot/" + name;
    if (c.CreateCFWFile(out) != 0) return "";
    c.SetEncrypFormat(true);
    return c.EncryptWQDRFile(plain, version) == 0 ? out : "";
  }
  // The boot image in Boot/ and the chosen image, firmware 1.305: the
  // chosen image's path, empty when either could not be made.
  std::string BootAndFirmwareImages() {
    if (Image("FC_BOOT_1_300.ixf", "B1.300", true).empty()) return "";
    return Image("unit", "V1.305", false);
  }
  // The dialog set for the handheld unit, with `chosen` opened.
  Flashwright* OpenForUnit(const std::string& chosen) {
    Flashwright* w = Open();
    w->DeviceKindChoice->SetSelection(1);
    ScriptedFileChooser chooser({wxString::FromUTF8(chosen)});
    Tool(w, Flashwright::ID_OPEN_FIRMWARE);
    return w;
  }
};

TEST_F(HandheldUpgradeTest, AUnitWithoutABootLoaderGetsTheBootImageThenTheFirmware) {
  HandheldUnit unit;
  SimEngine engine(unit);
  ASSERT_TRUE(engine.Start());
  unit.PokeInfo(std::vector<uint8_t>(256, 0xFF));  // boot-loader bytes FF FF: 256.515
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
  // The information block: the chosen firmware's sum and version, the boot
  // image's boot-loader version.
  Corvane_s19_file_handler reader;
  WQDR_FlashInfo image{};
  ASSERT_EQ(0, reader.OpenS19File(wxString::FromUTF8(chosen)));
  ASSERT_EQ(0, reader.GetLoaderInfo(&image));
  LoaderManager fresh;
  fresh.PortName = wxString::FromUTF8(engine.SlavePath());
  char mode = 9;
  ASSERT_EQ(0, fresh.RefreshAll());
  ASSERT_EQ(0, fresh.UnlockPassword(&mode));
  EXPECT_EQ(0, mode);  // back in its application
  ASSERT_EQ(0, fresh.Refresh_Info_mem());
  EXPECT_EQ(image.FW_Chksum, fresh.FlashInfo.FW_Chksum);
  EXPECT_FLOAT_EQ(1.305f, fresh.FlashInfo.FW_Ver);
  EXPECT_FLOAT_EQ(1.300f, fresh.FlashInfo.BL_Ver);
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

TEST_F(HandheldUpgradeTest, AnIntelHexImageIsRefusedBeforeAnyFrame) {
  HandheldUnit unit;
  SimEngine engine(unit);
  ASSERT_TRUE(engine.Start());
  ScopedPortList ports({engine.SlavePath()});
  const BuiltImage hex = BuildImage(ImageDir(), "logger.hex", FirstGenLayout(), ImageSpec{2, 0, 2, 7}, ImageForm::IntelHex);
  ASSERT_FALSE(hex.path.empty());
  ErrorBoxRecorder boxes;
  Flashwright* w = OpenForUnit(hex.path);
  engine.ClearRequests();
  Tool(w, Flashwright::ID_START);
  EXPECT_EQ(0u, engine.Requests().size());
  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(-240, boxes.Boxes()[0].code);
  EXPECT_EQ("Firmware Update Failed (code -240)", Lines(w->StatusList).back());
  engine.Stop();
}

}  // namespace
