// The logger upgrade end to end: the dialog against simulated loggers on
// pseudo-terminals in this process, through the manager, the link and the
// real serial layer; waits are recorded by the sleep hook.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <wx/gauge.h>
#include <wx/stattext.h>

#include "FlashwrightTest.h"
#include "ScopedPortList.h"
#include "UiSeams.h"
#include "support/LockHolder.h"
#include "support/StandardErrorFile.h"
#include "apps/flashwright/UpgradeRules.h"
#include "devices/LoggerManager.h"
#include "logger/Logger.h"
#include "sim/CondRainLogger.h"
#include "sim/FirstGenLevelLogger.h"
#include "sim/NGLogger.h"

namespace {

enum class Model { QZRI, CXQP, QZRII };

const char* Name(Model m) { return m == Model::QZRI ? "QZRI" : m == Model::CXQP ? "CXQP" : "QZRII"; }

ImageLayout LayoutOf(Model m) {
  return m == Model::QZRI ? FirstGenLayout() : m == Model::CXQP ? CondRainLayout() : SecondGenLayout();
}

uint8_t TypeOf(Model m) { return m == Model::CXQP ? 60 : 0; }
uint8_t HardwareOf(Model m) { return m == Model::QZRII ? 3 : 2; }

// One simulated logger on its own pseudo-terminal, following the mode
// commands as a real one does, with a boot loader 1.000 unless told.
struct SimLogger {
  std::unique_ptr<MemoryLogger> device;
  std::unique_ptr<SimEngine> engine;
  ImageLayout layout;

  SimLogger(Model model, float firmware) : layout(LayoutOf(model)) {
    switch (model) {
      case Model::QZRI: device = std::make_unique<FirstGenLevelLogger>(FirstGenLevelLogger::Identity{'O', 2, 0, firmware}); break;
      case Model::CXQP: {
        CondRainLogger::Identity id = CondRainLogger::Conductivity();
        id.firmware = firmware;
        device = std::make_unique<CondRainLogger>(id);
        const long fw = std::lround(firmware * 1000.0f);
        const std::string info = FullInfoBlock(2, 60, uint8_t(fw / 1000), uint8_t(fw % 1000), "CXQP    ", 0x13579B);
        device->Poke(0x51000, std::vector<uint8_t>(info.begin(), info.end()));
        break;
      }
      case Model::QZRII: device = std::make_unique<NGLogger>(NGLogger::Identity{'O', 3, 0, firmware}); break;
    }
    device->SetFollowModeCommands(true);
    SetBootLoader(1, 0);
    engine = std::make_unique<SimEngine>(*device);
    EXPECT_TRUE(engine->Start());
  }
  ~SimLogger() { engine->Stop(); }

  void SetBootLoader(uint8_t major, uint8_t minor) {
    if (auto* ng = dynamic_cast<NGLogger*>(device.get())) return ng->SetBootLoader(major, minor);
    device->Poke(layout.flashBase + layout.blBlock, {major, minor});
  }
  const std::string& Path() const { return engine->SlavePath(); }
  std::vector<uint8_t> Flash(uint32_t first, uint32_t last) const {
    return device->Peek(layout.flashBase + first, last - first + 1);
  }
  // The commands sent, each run of one letter shown once.
  std::string Commands() const {
    std::string out;
    for (const SimRequest& r : engine->Requests())
      if (out.empty() || out.back() != r.Command()) out += r.Command();
    return out;
  }
  size_t Count(char command) const {
    const auto& all = engine->Requests();
    return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const SimRequest& r) { return r.Command() == command; }));
  }
};

// What a fresh manager reads back from the logger.
struct ReadBack {
  struct_Info_FLASH_param info;
  struct_BL_param bl;
};

ReadBack ReadLogger(const std::string& path) {
  LoggerManager m;
  m.PortName = wxString::FromUTF8(path);
  ReadBack r{};
  EXPECT_EQ(0, m.RefreshLoggerInfo());
  EXPECT_EQ(0, m.RefreshInfoMem());
  EXPECT_EQ(0, m.Read_Logger_BL_info());
  r.info = m.InfoFlash;
  r.bl = m.BLParam;
  return r;
}

class LoggerUpgradeTest : public FlashwrightTest {
 protected:
  // Chooses `path` through the seam and starts the logger upgrade;
  // `atWait` runs at every wait of the procedure.
  void Run(Flashwright* w, const std::string& path, std::function<void()> atWait = nullptr) {
    ScriptedFileChooser chooser({wxString::FromUTF8(path)});
    Tool(w, Flashwright::ID_OPEN_FIRMWARE);
    labelShown = false;
    onSleep = [this, w, atWait] {
      labelShown = labelShown || w->PleaseWaitLabel->IsShown();
      if (atWait) atWait();
    };
    Tool(w, Flashwright::ID_START);
    onSleep = nullptr;
  }
  BuiltImage Boot(const std::string& name, Model model) {
    const ImageSpec spec{HardwareOf(model), TypeOf(model), 1, 0, 1, 0, true, 9};
    return BuildImage(DataFolder() + "/Boot", name, LayoutOf(model), spec, ImageForm::OemContainer);
  }
  // The status lines from the first that names the erase of the program
  // memory or the boot loader.
  static std::vector<std::string> ProcedureLines(Flashwright* w) {
    std::vector<std::string> lines = Lines(w->StatusList);
    auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Erasing", 0) == 0; });
    return std::vector<std::string>(first, lines.end());
  }
  void ExpectNoSecrets(Flashwright* w, const ErrorBoxRecorder& boxes) {
    std::string seen;
    for (const std::string& l : Lines(w->StatusList)) seen += l + "\n";
    for (const std::string& l : Lines(w->FileInfoList)) seen += l + "\n";
    for (const ErrorBox& b : boxes.Boxes()) seen += b.text.ToStdString() + "\n";
    for (const std::string& secret : FixtureSecrets()) EXPECT_EQ(std::string::npos, seen.find(secret)) << secret;
  }
  // A first attempt whose identity update, once the firmware is verified,
  // meets `faults` on every try; it fails with one box.
  void FailIdentityUpdate(Flashwright* w, SimLogger& sim, const std::string& path, const LetterFaults& faults,
                          const ErrorBoxRecorder& boxes) {
    ScriptedFileChooser chooser({wxString::FromUTF8(path)});
    Tool(w, Flashwright::ID_OPEN_FIRMWARE);
    FaultsOnceShown(w, *sim.engine, "Verification Done", faults);
    Tool(w, Flashwright::ID_START);
    onSleep = nullptr;
    sim.engine->ClearFaults();
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(0u, sim.Count('J'));
  }
  bool labelShown = false;
};

const std::vector<std::string> kFirmwarePass = {"Erasing Program Memory ...", "Erasing Program Memory ... Done!",
                                                "Load Firmware to Datalogger...",
                                                "Load Firmware to Datalogger... Done!"};
const std::vector<std::string> kFirmwareHexPass = {"Erasing Program Memory ...", "Erasing Program Memory ... Done!",
                                                   "Loading Firmware to Datalogger...",
                                                   "Loading Firmware to Datalogger... Done!"};
const std::vector<std::string> kBootLoaderPass = {"Erasing Bootloader Memory ...",
                                                  "Erasing Bootloader Memory ... Done!",
                                                  "Load Bootloader to Datalogger...",
                                                  "Load Bootloader to Datalogger... Done!"};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(LoggerUpgradeTest, ScenariosByModelModeBootLoaderAndForm) {
  const std::vector<std::string> verified = {"Verifying Firmware...", "Verification Done"};
  const std::vector<std::string> verifiedBoot = {"Verifying Bootloader...", "Verification Done"};
  const std::vector<std::string> done = {"Firmware Update Completed!"};
  const struct Row {
    Model model;
    uint8_t mode;
    bool newBootLoader;
    ImageForm form;
    const char* commands;
    std::vector<std::string> lines;
  } rows[] = {
      {Model::QZRI, 0, false, ImageForm::SRecord, "KYMCRYCHYIDCIDJ", Join({kFirmwarePass, verified, done})},
      {Model::CXQP, 0, false, ImageForm::IntelHex, "KYMCHYIDCIDJ", Join({kFirmwareHexPass, verified, done})},
      {Model::QZRII, 0, false, ImageForm::OemContainer, "KYMCMCRYCHYIDIDZIDJ", Join({kFirmwarePass, verified, done})},
      {Model::QZRI, 0, true, ImageForm::OemContainer, "KYMCRYCHYIDCJIDHYIDCIDJ",
       Join({kFirmwarePass, verified, kBootLoaderPass, kFirmwarePass, verified, done})},
      {Model::QZRI, 1, true, ImageForm::SRecord, "KYCIDCJIDHYIDCIDJ",
       Join({kFirmwarePass, verified, kBootLoaderPass, kFirmwarePass, verified, done})},
      {Model::QZRI, 3, false, ImageForm::SRecord, "KYCIDCIDJ", Join({kFirmwarePass, verified, done})},
      {Model::QZRII, 2, false, ImageForm::SRecord, "KYCIDZHYIDIDZIDJ",
       Join({kBootLoaderPass, verifiedBoot, kFirmwarePass, verified, done})},
      // The boot image is S-records whatever the chosen image's form.
      {Model::QZRII, 3, true, ImageForm::IntelHex, "KYCIDIDZJIDHYIDIDZIDJ",
       Join({kFirmwarePass, verified,
             {"Erasing Bootloader Memory ...", "Erasing Bootloader Memory ... Done!",
              "Loading Bootloader to Datalogger...", "Loading Bootloader to Datalogger... Done!"},
             kFirmwareHexPass, verified, done})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << Name(row.model) << " mode " << int(row.mode)
                                    << (row.newBootLoader ? " new boot loader" : ""));
    NewRow();
    SimLogger sim(row.model, row.model == Model::QZRII ? 2.006f : 1.004f);
    // The image's boot loader is 1.002: the same, or an unfilled block (255.0).
    if (row.newBootLoader)
      sim.SetBootLoader(0xFF, 0x00);
    else
      sim.SetBootLoader(1, 2);
    sim.device->SetDeviceMode(row.mode);
    ScopedPortList ports({sim.Path()});
    const ImageSpec spec{HardwareOf(row.model), TypeOf(row.model), 2, 10, 1, 2};
    const BuiltImage image = BuildImage(ImageDir(), std::string("chosen") + Name(row.model) +
                                        std::to_string(row.mode) + (row.form == ImageForm::IntelHex ? ".hex" : row.form == ImageForm::SRecord ? ".s19" : ".ixf"),
                                        sim.layout, spec, row.form);
    ASSERT_FALSE(image.path.empty());
    const BuiltImage boot = Boot(row.model == Model::QZRII ? "APEX_Boot.ixf" : "QZR_BOOT.ixf", row.model);
    ASSERT_FALSE(boot.path.empty());
    const std::vector<uint8_t> oldBoot = sim.Flash(sim.layout.blFirst, sim.layout.blLast);
    ErrorBoxRecorder boxes;
    const bool asks = row.mode == 0 && row.model != Model::CXQP;
    ScriptedQuestions questions(std::vector<bool>(asks ? 1 : 0, true));
    Flashwright* w = Open();
    sim.engine->ClearRequests();
    waits.clear();
    Run(w, image.path);

    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(row.commands, sim.Commands());
    EXPECT_EQ(row.lines, ProcedureLines(w));
    EXPECT_EQ(static_cast<int>(w->StatusList->GetCount()) - 1, w->StatusList->GetSelection());
    // The flash holds the image inside each area and nothing else.
    const ImageLayout& l = sim.layout;
    EXPECT_EQ(Slice(image.flash, l.pgmFirst, l.pgmLast), sim.Flash(l.pgmFirst, l.pgmLast));
    EXPECT_EQ(Slice(image.flash, l.pgm2First, l.pgm2Last), sim.Flash(l.pgm2First, l.pgm2Last));
    const bool bootProgrammed = row.newBootLoader || row.mode == 2;
    EXPECT_EQ(bootProgrammed ? Slice(image.flash, l.blFirst, l.blLast) : oldBoot, sim.Flash(l.blFirst, l.blLast));
    const ReadBack back = ReadLogger(sim.Path());
    EXPECT_EQ(image.programSum, back.info.FW_Chksum);
    EXPECT_EQ(2, back.info.FW_Major);
    EXPECT_EQ(10, back.info.FW_Minor);
    EXPECT_EQ(HardwareOf(row.model), back.info.HW_Rev);
    EXPECT_FLOAT_EQ(1.002f, back.bl.Version);
    // The gauge: the read-back's steps on the first generation, the
    // records of the last pass on the second.
    if (row.model == Model::QZRII) {
      EXPECT_EQ(w->Gauge->GetValue() > 0, true);
    } else {
      EXPECT_EQ(row.model == Model::QZRI ? 120 : 211, w->Gauge->GetRange());
      EXPECT_EQ(w->Gauge->GetRange(), w->Gauge->GetValue());
    }
    EXPECT_EQ(wxString::FromUTF8(image.path), w->FilePath);
    EXPECT_TRUE(labelShown);
    EXPECT_FALSE(w->PleaseWaitLabel->IsShown());
    EXPECT_EQ(std::vector<std::string>(), TmpEntries());
    ExpectNoSecrets(w, boxes);
  }
}

TEST_F(LoggerUpgradeTest, TheLifetimeClearWaitsEightSecondsInSlicesAfterTheRestart) {
  for (const int minor : {5, 9}) {
    SCOPED_TRACE(minor);
    NewRow();
    SimLogger sim(Model::QZRI, 1.0f + minor / 1000.0f);
    sim.device->SetDeviceMode(0);
    sim.device->Poke(MemoryLogger::kLifetimeFirst, std::vector<uint8_t>(21, 0x11));
    sim.device->Poke(MemoryLogger::kLifetimeGuard, {0xFF});
    ScopedPortList ports({sim.Path()});
    const BuiltImage image = BuildImage(ImageDir(), "life" + std::to_string(minor) + ".s19", sim.layout,
                                        ImageSpec{2, 0, 2, 7}, ImageForm::SRecord);
    ASSERT_FALSE(image.path.empty());
    ScriptedQuestions questions({true});
    Flashwright* w = Open();
    sim.engine->ClearRequests();
    waits.clear();
    Run(w, image.path);
    EXPECT_EQ("Firmware Update Completed!", Lines(w->StatusList).back());
    const std::string commands = sim.Commands();
    if (minor == 5) {
      ASSERT_NE(std::string::npos, commands.rfind('J'));
      EXPECT_NE(std::string::npos, commands.find('Z', commands.rfind('J')));
      EXPECT_EQ(std::vector<uint8_t>(3, 0), sim.device->Peek(Logger::kLifetimeCounterAddr, 3));
      // After J's 2000 ms: slices of at most 100 ms that make 8000.
      const auto j = std::find(waits.rbegin(), waits.rend(), 2000u);
      ASSERT_NE(j, waits.rend());
      // The waits after it, in order: 80 slices of 100 ms first.
      const std::vector<uint32_t> after(j.base(), waits.end());
      ASSERT_GE(after.size(), 80u);
      EXPECT_EQ(std::vector<uint32_t>(80, 100), std::vector<uint32_t>(after.begin(), after.begin() + 80));
    } else {
      EXPECT_EQ('J', commands.back());
      EXPECT_EQ(0u, sim.Count('Z'));
    }
  }
}

// The second generation erases the block of checksum and version on every
// upgrade (its verification and its identity update alike) and writes back
// only those; the identity beside it is never erased, so the next upgrade
// reads the logger as it was.
TEST_F(LoggerUpgradeTest, ASecondGenerationLoggerUpgradedTwiceInOneWindowKeepsItsIdentity) {
  SimLogger sim(Model::QZRII, 2.006f);
  sim.device->SetDeviceMode(0);
  ScopedPortList ports({sim.Path()});
  const ReadBack before = ReadLogger(sim.Path());
  ASSERT_EQ(3, before.info.HW_Rev);
  ErrorBoxRecorder boxes;
  // The first run stops the logger; the second finds it stopped.
  ScriptedQuestions questions({true});
  Flashwright* w = Open();
  for (const uint8_t minor : {10, 11}) {
    SCOPED_TRACE(int(minor));
    const BuiltImage image = BuildImage(ImageDir(), "twice" + std::to_string(minor) + ".ixf", sim.layout,
                                        ImageSpec{3, 0, 2, minor, 1, 0}, ImageForm::OemContainer);
    ASSERT_FALSE(image.path.empty());
    Run(w, image.path);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ("Firmware Update Completed!", Lines(w->StatusList).back());
    const ReadBack back = ReadLogger(sim.Path());
    EXPECT_EQ(before.info.Serial, back.info.Serial);
    EXPECT_EQ(before.info.HW_Rev, back.info.HW_Rev);
    EXPECT_EQ(before.info.Type_Code, back.info.Type_Code);
    EXPECT_EQ(2, back.info.FW_Major);
    EXPECT_EQ(minor, back.info.FW_Minor);
  }
  // No kept identity was offered.
  ASSERT_EQ(1u, questions.Asked().size());
  EXPECT_EQ(wxString("Logger is started. Do you want to stop and continue?"), questions.Asked()[0].text);
}

TEST_F(LoggerUpgradeTest, AFlippedFlashByteIsKeptOnTheFirstGenerationAndRefusedOnTheSecond) {
  for (Model model : {Model::QZRI, Model::QZRII}) {
    SCOPED_TRACE(Name(model));
    NewRow();
    SimLogger sim(model, model == Model::QZRI ? 1.004f : 2.006f);
    ScopedPortList ports({sim.Path()});
    const BuiltImage image = BuildImage(ImageDir(), std::string("flip") + Name(model) + ".s19", sim.layout,
                                        ImageSpec{HardwareOf(model), 0, 2, 10}, ImageForm::SRecord);
    ASSERT_FALSE(image.path.empty());
    ErrorBoxRecorder boxes;
    ScriptedQuestions questions({true});
    Flashwright* w = Open();
    sim.device->FlipFlashWrite(1);
    sim.engine->ClearRequests();
    Run(w, image.path);
    const std::vector<std::string> lines = Lines(w->StatusList);
    if (model == Model::QZRI) {
      EXPECT_TRUE(boxes.Boxes().empty());
      PumpEvents();
      EXPECT_TRUE(LineShownWhole(w->StatusList, "Checksum differs from the file: the Datalogger's own checksum is kept"));
      EXPECT_EQ("Firmware Update Completed!", lines.back());
      const ReadBack back = ReadLogger(sim.Path());
      EXPECT_EQ(std::abs(static_cast<int64_t>(back.info.FW_Chksum) - int64_t(image.programSum)), 1);
    } else {
      ASSERT_EQ(1u, boxes.Boxes().size());
      EXPECT_EQ(-505, boxes.Boxes()[0].code);
      ASSERT_GE(lines.size(), 3u);
      EXPECT_EQ((std::vector<std::string>{"Verification Failed.", "Please retry the Firmware Upgrade",
                                          "Firmware Update Failed (code -505)"}),
                std::vector<std::string>(lines.end() - 3, lines.end()));
      EXPECT_EQ(0u, sim.Count('J'));
    }
    EXPECT_FALSE(w->PleaseWaitLabel->IsShown());
  }
}

// The link cut as the firmware is programmed, and as the lifetime values
// are cleared after the restart: the serial port's error gets the
// communication box, and the last status line names its cause.
TEST_F(LoggerUpgradeTest, ALinkCutMidUpgradeShowsTheCommunicationBoxAndNamesTheCause) {
  const wxString cause = wxString::Format("(code %d): %s", EIO, std::strerror(EIO));
  const struct {
    const char* what;
    float firmware;
    ImageSpec spec;
    bool cutAtLifetimeClear;
    wxString line;
    bool restarted;
  } cases[] = {
      {"programming", 1.004f, ImageSpec{2, 0, 2, 10}, false, "Firmware Update Failed " + cause, false},
      {"lifetime clear", 1.005f, ImageSpec{2, 0, 2, 7}, true,
       "Firmware updated; lifetime values not cleared " + cause, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewRow();
    SimLogger sim(Model::QZRI, c.firmware);
    sim.device->SetDeviceMode(0);
    ScopedPortList ports({sim.Path()});
    const BuiltImage image = BuildImage(ImageDir(), std::string("cut-") + c.what + ".s19", sim.layout, c.spec,
                                        ImageForm::SRecord);
    ASSERT_FALSE(image.path.empty());
    ErrorBoxRecorder boxes;
    ScriptedQuestions questions({true});
    Flashwright* w = Open();
    // Only the lifetime clear sends Z on this road.
    if (c.cutAtLifetimeClear) sim.engine->SetLetterFault('Z', SimFault::HangUp());
    Run(w, image.path, [&] {
      // A few records into the firmware pass.
      const std::vector<std::string> lines = Lines(w->StatusList);
      if (!c.cutAtLifetimeClear && w->Gauge->GetValue() >= 3 &&
          std::find(lines.begin(), lines.end(), "Load Firmware to Datalogger...") != lines.end())
        sim.engine->SetStandingFault(SimFault::HangUp());
    });
    EXPECT_TRUE(sim.engine->HungUp());
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(-200, boxes.Boxes()[0].code);
    EXPECT_EQ("Communication Error! Check Cable Connection", boxes.Boxes()[0].text);
    EXPECT_EQ(c.line.ToStdString(), Lines(w->StatusList).back());
    EXPECT_EQ(c.restarted ? 1u : 0u, sim.Count('J'));
    EXPECT_FALSE(w->LoggerMgr.SerialPort.IsOpen());
    EXPECT_FALSE(w->PleaseWaitLabel->IsShown());
    EXPECT_EQ(wxString::FromUTF8(image.path), w->FilePath);
  }
}

TEST_F(LoggerUpgradeTest, RefusedImagesAndLoggersSendNoModeChange) {
  SimLogger sim(Model::QZRI, 1.004f);
  ScopedPortList ports({sim.Path()});
  ErrorBoxRecorder boxes;
  ScriptedQuestions questions({true});
  Flashwright* w = Open();

  // An image for another type: -800 before any mode change.
  const BuiltImage petite = BuildImage(ImageDir(), "petite.s19", sim.layout, ImageSpec{2, 50, 2, 10}, ImageForm::SRecord);
  ASSERT_FALSE(petite.path.empty());
  sim.engine->ClearRequests();
  Run(w, petite.path);
  EXPECT_EQ(0u, sim.Count('H'));
  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(-800, boxes.Boxes()[0].code);
  EXPECT_EQ("Firmware Update Failed (code -800)", Lines(w->StatusList).back());

  // A new boot loader needed and its boot image missing.
  sim.SetBootLoader(0xFF, 0x00);
  const BuiltImage image = BuildImage(ImageDir(), "good.s19", sim.layout, ImageSpec{2, 0, 2, 10}, ImageForm::SRecord);
  ASSERT_FALSE(image.path.empty());
  sim.engine->ClearRequests();
  Run(w, image.path);
  EXPECT_EQ(0u, sim.Count('H'));
  const std::vector<std::string> lines = Lines(w->StatusList);
  EXPECT_EQ("Boot image missing or unreadable: " + DataFolder() + "/Boot/QZR_BOOT.ixf", lines[lines.size() - 2]);
  PumpEvents();
  EXPECT_TRUE(LineShownWhole(w->StatusList, wxString::FromUTF8(lines[lines.size() - 2])));
  EXPECT_EQ("Firmware Update Failed (code -430)", lines.back());
  EXPECT_FALSE(w->PleaseWaitLabel->IsShown());
  EXPECT_EQ(wxString::FromUTF8(image.path), w->FilePath);

  // A good image, then a damaged one: nothing goes out for the second.
  const std::string damaged = ImageDir() + "/damaged.s19";
  std::string text = ReadFileBytes(image.path);
  const size_t record = text.find("\nS1");
  ASSERT_NE(std::string::npos, record);
  text[record + 6] = text[record + 6] == '0' ? '1' : '0';
  ASSERT_TRUE(WriteFileBytes(damaged, text));
  sim.engine->ClearRequests();
  boxes.Clear();
  Run(w, damaged);
  EXPECT_EQ(0u, sim.engine->Requests().size());
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ("Firmware Update Failed (code -440)", Lines(w->StatusList).back());
}

TEST_F(LoggerUpgradeTest, NoPortAndADeclinedStopEndTheProcedureBeforeAnyChange) {
  {
    ScopedPortList none;
    ErrorBoxRecorder boxes;
    Flashwright* w = Open();
    const BuiltImage image = BuildImage(ImageDir(), "np.s19", FirstGenLayout(), ImageSpec{2, 0, 2, 10}, ImageForm::SRecord);
    Run(w, image.path);
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(-220, boxes.Boxes()[0].code);
    EXPECT_EQ("Firmware Update Failed (code -220)", Lines(w->StatusList).back());
    NewRow();
  }
  SimLogger sim(Model::QZRI, 1.004f);
  ScopedPortList ports({sim.Path()});
  ErrorBoxRecorder boxes;
  ScriptedQuestions questions({false});
  Flashwright* w = Open();
  const BuiltImage image = BuildImage(ImageDir(), "declined.s19", sim.layout, ImageSpec{2, 0, 2, 10}, ImageForm::SRecord);
  sim.engine->ClearRequests();
  Run(w, image.path);
  ASSERT_EQ(1u, questions.Asked().size());
  EXPECT_EQ("Logger is started. Do you want to stop and continue?", questions.Asked()[0].text);
  EXPECT_EQ("Warning", questions.Asked()[0].caption);
  EXPECT_EQ(w, questions.Asked()[0].parent);
  EXPECT_EQ("KYM", sim.Commands());
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(w->StatusList->IsEmpty());
}

TEST_F(LoggerUpgradeTest, ToolEventsDuringARunChangeNothing) {
  SimLogger sim(Model::CXQP, 1.100f);
  ScopedPortList ports({sim.Path()});
  const BuiltImage image = BuildImage(ImageDir(), "busy.s19", sim.layout, ImageSpec{2, 60, 2, 10}, ImageForm::SRecord);
  Flashwright* w = Open();
  ScriptedFileChooser chooser({wxString::FromUTF8(image.path)});
  Tool(w, Flashwright::ID_OPEN_FIRMWARE);
  int posted = 0;
  onSleep = [&] {
    if (posted++ > 3) return;
    for (int id : {Flashwright::ID_START, Flashwright::ID_OPEN_FIRMWARE}) {
      wxCommandEvent click(wxEVT_TOOL, id);
      click.SetEventObject(w->ToolBar);
      wxPostEvent(w->ToolBar, click);
    }
  };
  sim.engine->ClearRequests();
  Tool(w, Flashwright::ID_START);
  onSleep = nullptr;
  PumpEvents();
  EXPECT_GT(posted, 3);
  EXPECT_EQ(1u, sim.Count('J'));
  EXPECT_EQ(1u, chooser.Requests().size());
  EXPECT_EQ("Firmware Update Completed!", Lines(w->StatusList).back());
}

}  // namespace

namespace {

constexpr uint32_t kFirstGenInfo = 0x51000;
constexpr char kErasedLine[] =
    "Datalogger identity block reads erased and no kept identity was taken for it: the image cannot be checked "
    "against it";

bool Holds(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The frames that change a logger: the mode changes, erases and writes.
bool Changed(const SimLogger& sim) { return sim.Count('H') + sim.Count('I') + sim.Count('D') + sim.Count('J') != 0; }

// The last run refused the logger whose identity block reads erased, as one
// on which nothing was kept or whose kept record the user declined: one box
// (-800), the line that says why before the status lines' last, and nothing
// sent that changes the logger.
void ExpectRefusedAsErased(const std::vector<std::string>& lines, const SimLogger& sim,
                           const ErrorBoxRecorder& boxes) {
  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(-800, boxes.Boxes()[0].code);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(kErasedLine, lines[lines.size() - 2]);
  EXPECT_EQ("Firmware Update Failed (code -800)", lines.back());
  EXPECT_FALSE(Holds(lines, "Datalogger identity restored from the previous attempt"));
  EXPECT_FALSE(Changed(sim));
  EXPECT_EQ(std::vector<uint8_t>(256, 0xFF), sim.device->Peek(kFirstGenInfo, 256));
}

// The identity of the logger at `path` after an upgrade to 2.<minor>: the
// type, hardware, serial number and model of `before` (read before the
// first attempt, or kept from it and restored), and the image's firmware.
void ExpectIdentityAfterUpgrade(const ReadBack& before, const std::string& path, uint8_t minor) {
  const ReadBack after = ReadLogger(path);
  EXPECT_EQ(before.info.Type_Code, after.info.Type_Code);
  EXPECT_EQ(before.info.HW_Rev, after.info.HW_Rev);
  EXPECT_EQ(before.info.Serial, after.info.Serial);
  EXPECT_EQ(std::string(before.info.Model, 8), std::string(after.info.Model, 8));
  EXPECT_EQ(2, after.info.FW_Major);
  EXPECT_EQ(minor, after.info.FW_Minor);
}

// A first-generation logger at 1.004 takes 2.007, so its lifetime values
// are due to be cleared after the restart; once the firmware is verified,
// its identity erase meets `erase` on every attempt. An erase carried out
// with every reply lost leaves the block erased, and the record written into
// it reads back as written: the update is whole, and the procedure goes on
// to the restart and the lifetime clear. An erase answered with an error and
// never carried out leaves the old record, writes nothing and fails.
TEST_F(LoggerUpgradeTest, AnIdentityWrittenWholeAfterLostEraseRepliesCompletesTheUpgrade) {
  const struct Row {
    const char* name;
    SimFault erase;
    bool completes;
  } rows[] = {{"every reply lost, the erase carried out", SimFault::Silence(), true},
              {"an error answered, the erase not carried out", SimFault::Undone(), false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NewRow();
    SimLogger sim(Model::QZRI, 1.004f);
    sim.device->Poke(MemoryLogger::kLifetimeFirst, std::vector<uint8_t>(21, 0x11));
    ScopedPortList ports({sim.Path()});
    const BuiltImage image = BuildImage(ImageDir(), std::string("whole") + std::to_string(&row - rows) + ".s19",
                                        sim.layout, ImageSpec{2, 0, 2, 7}, ImageForm::SRecord);
    ASSERT_FALSE(image.path.empty());
    const ReadBack before = ReadLogger(sim.Path());
    const std::vector<uint8_t> block = sim.device->Peek(kFirstGenInfo, 256);
    ErrorBoxRecorder boxes;
    ScriptedQuestions questions({true});
    Flashwright* w = Open();
    ChooseImage(w, image.path);
    sim.engine->ClearRequests();
    FaultOnceShown(w, *sim.engine, "Verification Done", 'I', row.erase);
    Tool(w, Flashwright::ID_START);
    onSleep = nullptr;
    sim.engine->ClearFaults();
    EXPECT_EQ(1u, questions.Asked().size());
    const std::vector<std::string> lines = Lines(w->StatusList);
    const std::string commands = sim.Commands();
    if (row.completes) {
      EXPECT_TRUE(boxes.Boxes().empty());
      EXPECT_EQ("Firmware Update Completed!", lines.back());
      // The restart, then the lifetime clear after it.
      ASSERT_NE(std::string::npos, commands.rfind('J'));
      EXPECT_NE(std::string::npos, commands.find('Z', commands.rfind('J')));
      EXPECT_EQ(std::vector<uint8_t>(3, 0), sim.device->Peek(Logger::kLifetimeCounterAddr, 3));
      ExpectIdentityAfterUpgrade(before, sim.Path(), 7);
    } else {
      ASSERT_EQ(1u, boxes.Boxes().size());
      EXPECT_EQ(-230, boxes.Boxes()[0].code);
      EXPECT_EQ(FailureLine(-230).ToStdString(), lines.back());
      EXPECT_EQ(0u, sim.Count('J'));
      EXPECT_EQ(0u, sim.Count('Z'));
      EXPECT_EQ(std::vector<uint8_t>(21, 0x11), sim.device->Peek(MemoryLogger::kLifetimeFirst, 21));
      EXPECT_EQ(block, sim.device->Peek(kFirstGenInfo, 256));
    }
  }
}

// A failed identity update keeps the logger's record for the port only
// where the block read back after it has lost the record. An erase that
// answered an error without running left the record in place: nothing is
// left to restore, and an erased logger upgraded next on the port is
// refused as one on which nothing was kept, with no question. An erase that
// ran, its replies lost, before a write that never landed leaves the block
// erased: the record stays, and the next erased logger there is asked about
// it (and refused on No).
TEST_F(LoggerUpgradeTest, AFailedIdentityUpdateKeepsItsRecordOnlyWhenTheBlockLostIt) {
  for (const FailedIdentityUpdate& row : FailedIdentityUpdates()) {
    SCOPED_TRACE(row.name);
    NewRow();
    SimLogger sim(Model::QZRI, 1.004f);
    ScopedPortList ports({sim.Path()});
    const BuiltImage image = BuildImage(ImageDir(), row.kept ? "stale1.s19" : "stale0.s19",
                                        sim.layout, ImageSpec{2, 0, 2, 10, 1, 0}, ImageForm::SRecord);
    ASSERT_FALSE(image.path.empty());
    const ReadBack first = ReadLogger(sim.Path());
    ErrorBoxRecorder boxes;
    // The first logger's stop question, then No to the restore question.
    ScriptedQuestions questions(row.kept ? std::vector<bool>{true, false} : std::vector<bool>{true});
    Flashwright* w = Open();
    FailIdentityUpdate(w, sim, image.path, row.faults, boxes);

    // Another logger on the port, its block erased.
    sim.device->Fill(kFirstGenInfo, 256, 0xFF);
    sim.engine->ClearRequests();
    boxes.Clear();
    Run(w, image.path);
    ASSERT_EQ(row.kept ? 2u : 1u, questions.Asked().size());
    if (row.kept) {
      const std::string question = questions.Asked()[1].text.utf8_string();
      EXPECT_NE(std::string::npos, question.find("Serial Number: " + std::to_string(first.info.Serial))) << question;
    }
    ExpectRefusedAsErased(Lines(w->StatusList), sim, boxes);
  }
}

// An erased identity block cannot be checked against any image: with no
// record kept from a cut-off attempt on the port, every image is refused
// before anything changes, also after another logger's upgrade on the port
// completed there, and when the only record kept is of a conductivity
// logger, another kind than the level logger's identity reply names.
TEST_F(LoggerUpgradeTest, AnErasedIdentityWithNoKeptRecordRefusesEveryImage) {
  const struct Row {
    const char* name;
    ImageSpec spec;
    bool afterAnotherUpgrade;
    bool conductivityRecordKept = false;
  } rows[] = {
      {"a conductivity image", ImageSpec{2, 60, 2, 3}, false},
      {"the logger's own kind of image", ImageSpec{2, 0, 2, 10}, false},
      {"after another logger's upgrade on the port", ImageSpec{2, 0, 2, 10}, true},
      {"a conductivity logger's record kept", ImageSpec{2, 0, 2, 10}, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NewRow();
    SimLogger sim(Model::QZRI, 1.004f);
    sim.device->SetDeviceMode(3);
    ScopedPortList ports({sim.Path()});
    const BuiltImage image = BuildImage(ImageDir(), std::string("erased") + std::to_string(&row - rows) + ".s19",
                                        row.spec.type == 60 ? CondRainLayout() : sim.layout, row.spec, ImageForm::SRecord);
    ASSERT_FALSE(image.path.empty());
    ErrorBoxRecorder boxes;
    ScriptedQuestions questions({});
    Flashwright* w = Open();
    if (row.afterAnotherUpgrade) {
      Run(w, image.path);
      ASSERT_EQ("Firmware Update Completed!", Lines(w->StatusList).back());
      sim.device->SetDeviceMode(3);
    }
    if (row.conductivityRecordKept) {
      struct_Info_FLASH_param conductivity = ReadLogger(sim.Path()).info;
      conductivity.Type_Code = 60;
      conductivity.Serial = 0x600001;
      ASSERT_TRUE(KeepOnFile(sim.Path(), conductivity));
    }
    sim.device->Fill(kFirstGenInfo, 256, 0xFF);
    sim.engine->ClearRequests();
    Run(w, image.path);
    EXPECT_TRUE(questions.Asked().empty());
    ExpectRefusedAsErased(Lines(w->StatusList), sim, boxes);
  }
}

// An identity update cut off after its erase, before its write landed: the
// retry on that port finds the block erased and asks whether the record the
// attempt kept is this logger's. Yes restores it; No refuses, as for a
// logger on which nothing was kept (another logger may sit on the port now).
TEST_F(LoggerUpgradeTest, AnIdentityCutOffBeforeItsWriteIsRestoredOnlyWhenTheKeptRecordIsTaken) {
  for (const bool take : {true, false}) {
    SCOPED_TRACE(take ? "Yes" : "No");
    NewRow();
    SimLogger sim(Model::QZRI, 1.004f);
    const std::string model = "LVL-0012";
    sim.device->Poke(kFirstGenInfo + 6, std::vector<uint8_t>(model.begin(), model.end()));
    ScopedPortList ports({sim.Path()});
    const BuiltImage image = BuildImage(ImageDir(), take ? "kept1.s19" : "kept0.s19", sim.layout,
                                        ImageSpec{2, 0, 2, 10, 1, 0}, ImageForm::SRecord);
    ASSERT_FALSE(image.path.empty());
    const ReadBack before = ReadLogger(sim.Path());
    ErrorBoxRecorder boxes;
    ScriptedQuestions questions({true, take});
    Flashwright* w = Open();
    // Once the firmware is verified, the identity erase's replies come back
    // garbled and the write never lands: the block reads erased.
    ScriptedFileChooser chooser({wxString::FromUTF8(image.path), wxString::FromUTF8(image.path)});
    Tool(w, Flashwright::ID_OPEN_FIRMWARE);
    FaultsOnceShown(w, *sim.engine, "Verification Done", WriteNeverLands());
    Tool(w, Flashwright::ID_START);
    onSleep = nullptr;
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ(0u, sim.Count('J'));
    sim.engine->ClearFaults();
    EXPECT_EQ(std::vector<uint8_t>(256, 0xFF), sim.device->Peek(kFirstGenInfo, 256));

    sim.engine->ClearRequests();
    boxes.Clear();
    Tool(w, Flashwright::ID_OPEN_FIRMWARE);
    Tool(w, Flashwright::ID_START);
    ASSERT_EQ(2u, questions.Asked().size());
    const std::string question = questions.Asked()[1].text.utf8_string();
    EXPECT_NE(std::string::npos, question.find("Serial Number: " + std::to_string(before.info.Serial))) << question;
    EXPECT_NE(std::string::npos, question.find("Model Number: " + model)) << question;
    EXPECT_NE(std::string::npos, question.find("Type: 0")) << question;
    EXPECT_NE(std::string::npos, question.find("Hardware: " + std::to_string(before.info.HW_Rev))) << question;
    EXPECT_EQ(w, questions.Asked()[1].parent);
    const std::vector<std::string> lines = Lines(w->StatusList);
    if (take) {
      EXPECT_TRUE(boxes.Boxes().empty());
      // The record taken is named at once; "restored" comes only once it is
      // written back, after the firmware is verified.
      const std::string takenLine = "Kept identity taken for this Datalogger: Serial Number: " +
                                    std::to_string(before.info.Serial) + ", Model Number: " + model +
                                    ", Type: 0, Hardware: " + std::to_string(before.info.HW_Rev);
      const auto taken = std::find(lines.begin(), lines.end(), takenLine);
      ASSERT_NE(lines.end(), taken) << ::testing::PrintToString(lines);
      const auto verified = std::find(taken, lines.end(), "Verification Done");
      EXPECT_NE(lines.end(), std::find(verified, lines.end(), "Datalogger identity restored from the previous attempt"));
      EXPECT_EQ("Firmware Update Completed!", lines.back());
      EXPECT_EQ(model, std::string(before.info.Model, 8));
      ExpectIdentityAfterUpgrade(before, sim.Path(), 10);
    } else {
      ExpectRefusedAsErased(lines, sim, boxes);
    }
  }
}

// The kept records of sequences of upgrades of first-generation loggers A,
// B (serial numbers of their own) on two ports, each port with a window of
// its own. A logger "left erased" had its identity erase run, every reply
// from it lost, and the write of its record never landed; one "left
// unread" had its identity update fail before the erase, with the block
// read back after it failing too. One "back" is put on a port with its
// block erased and upgraded again, answering the restore questions as the
// step says. A record belongs to its logger, not to the port it was kept
// on: it is offered on any port, the port's own records first, and lives
// until its own logger holds it again, on any port, beside those of other
// loggers, in the kept identities file: a new window offers it, a second
// window on another port keeps its own beside it. A file that cannot be
// read is named while the upgrade goes on without it; one that cannot take
// the record before the erase is named and asked about. A record the
// window holds alone goes into the file at the next step that reaches it,
// once a failure's box is answered, at the window's close and when the
// program is ended by a signal, which otherwise puts it on the standard
// error in the file's line form.
TEST_F(LoggerUpgradeTest, AKeptRecordLivesUntilItsOwnLoggerHoldsItAgain) {
  enum class Do {
    LeftErased, LeftUnread, Upgraded, Back, Stopped, NewWindow, FileHolds, DamageFile, FillFile, FileAsMade,
    FolderTaken, FolderBack, HoldLock, LetGoLock, LimitFileSize, NoTemporaryFile, BackStopped, Landed,
    CloseWindow, LeftErasedFolderBackInBox, Terminated, HungUp, Interrupted, TerminatedInPass, OnStandardError,
    ErrorsHold, FileFromErrors, CutWhileTakenElsewhere
  };
  enum class FileLine { None, CannotBeRead, NoFolder, TooLarge, LockHeld };
  struct Step {
    Do what;
    char logger;                  // the logger put on the port
    int port = 0;                 // each port has a window of its own
    std::vector<bool> answers{};  // the answers to the questions the run asks
    std::string named{};          // Back: the loggers the questions name, in turn; FileHolds: the port's, newest
                                  // first; OnStandardError, ErrorsHold: the window's records printed, oldest first
    char restored = 0;            // Back: the logger restored; 0: refused with -800
    std::string keptOn{};         // Back: where each named record was kept: '=' this port, else the port's index
  };
  const struct Row {
    const char* name;
    std::vector<Step> steps;
    FileLine line;  // a line naming the file that the last window shows
  } rows[] = {
      {"A left erased, B upgraded, A back: A is offered and restored",
       {{Do::LeftErased, 'A'}, {Do::Upgraded, 'B'}, {Do::FileHolds, 0, 0, {}, "A"},
        {Do::Back, 'A', 0, {true}, "A", 'A'}, {Do::FileHolds, 0, 0, {}, ""}},
       FileLine::None},
      {"A and B left erased, then an erased logger: B is offered first, No offers A, Yes restores A",
       {{Do::LeftErased, 'A'}, {Do::LeftErased, 'B'}, {Do::FileHolds, 0, 0, {}, "BA"},
        {Do::Back, 'A', 0, {false, true}, "BA", 'A'}, {Do::FileHolds, 0, 0, {}, "B"}},
       FileLine::None},
      {"A and B left erased, No to both: -800, both kept",
       {{Do::LeftErased, 'A'}, {Do::LeftErased, 'B'}, {Do::Back, 'A', 0, {false, false}, "BA"},
        {Do::FileHolds, 0, 0, {}, "BA"}},
       FileLine::None},
      {"A left erased twice: its one record, the newest",
       {{Do::LeftErased, 'A'}, {Do::LeftErased, 'B'}, {Do::LeftErased, 'A'}, {Do::FileHolds, 0, 0, {}, "AB"}},
       FileLine::None},
      {"A left erased, the window closed, A back in a new window: A is offered",
       {{Do::LeftErased, 'A'}, {Do::NewWindow, 0}, {Do::Back, 'A', 0, {true}, "A", 'A'}, {Do::FileHolds, 0, 0, {}, ""}},
       FileLine::None},
      {"A left erased on one port, the program started again, A back erased on another: asked, and restored",
       {{Do::LeftErased, 'A', 0}, {Do::NewWindow, 0}, {Do::Back, 'A', 1, {true}, "A", 'A', "0"},
        {Do::FileHolds, 0, 0, {}, ""}, {Do::FileHolds, 0, 1, {}, ""}},
       FileLine::None},
      {"B left erased on port 1, then A on port 0, an erased logger on port 1: the port's own B first, then A",
       {{Do::LeftErased, 'B', 1}, {Do::LeftErased, 'A', 0}, {Do::Back, 'A', 1, {false, true}, "BA", 'A', "=0"},
        {Do::FileHolds, 0, 1, {}, "B"}, {Do::FileHolds, 0, 0, {}, ""}},
       FileLine::None},
      {"A left unread on one port, A upgraded whole on another: its record is gone",
       {{Do::LeftUnread, 'A', 0}, {Do::FileHolds, 0, 0, {}, "A"}, {Do::Upgraded, 'A', 1},
        {Do::FileHolds, 0, 0, {}, ""}},
       FileLine::None},
      {"A left erased, the file damaged, A back in a new window: -800 and the file named",
       {{Do::LeftErased, 'A'}, {Do::DamageFile, 0}, {Do::NewWindow, 0}, {Do::Back, 'A', 0, {}, ""},
        {Do::FileAsMade, 0}},
       FileLine::CannotBeRead},
      {"a damaged file, A left erased (asked, Yes), A back: the window's own record is offered, the file asked about again",
       {{Do::DamageFile, 0}, {Do::LeftErased, 'A', 0, {true}}, {Do::Back, 'A', 0, {true, true}, "A", 'A'},
        {Do::FileAsMade, 0}},
       FileLine::CannotBeRead},
      {"no folder for the file, A left erased (asked, Yes), A back: the window's own record is offered, the file asked about "
       "again; restored, the standard error says the window holds none",
       {{Do::FolderTaken, 0}, {Do::LeftErased, 'A', 0, {true}}, {Do::Back, 'A', 0, {true, true}, "A", 'A'},
        {Do::ErrorsHold, 0, 0, {}, ""}},
       FileLine::NoFolder},
      {"no folder, A left erased (asked, Yes): its record is on the standard error at once; the window gone with the "
       "folder still taken, as a kill leaves it, a file made of those lines restores A back in a new program",
       {{Do::FolderTaken, 0}, {Do::LeftErased, 'A', 0, {true}}, {Do::ErrorsHold, 0, 0, {}, "A"}, {Do::NewWindow, 0},
        {Do::FolderBack, 0}, {Do::FileFromErrors, 0}, {Do::Back, 'A', 0, {true}, "A", 'A'},
        {Do::FileHolds, 0, 0, {}, ""}},
       FileLine::None},
      {"no folder for the file, asked, No: A keeps its identity, and once the folder is back it is upgraded",
       {{Do::FolderTaken, 0}, {Do::Stopped, 'A', 0, {false}}, {Do::FolderBack, 0}, {Do::Upgraded, 'A'},
        {Do::FileHolds, 0, 0, {}, ""}},
       FileLine::NoFolder},
      {"a file at the limit, A left erased (asked, Yes): the file stays as it was, A back is restored (asked again)",
       {{Do::FillFile, 0}, {Do::LeftErased, 'A', 0, {true}}, {Do::FileAsMade, 0},
        {Do::Back, 'A', 0, {true, true}, "A", 'A'},
        {Do::FileAsMade, 0}},
       FileLine::TooLarge},
      {"a lock another program holds, A left erased: the bounded wait, asked, Yes; A back is restored",
       {{Do::HoldLock, 0}, {Do::LeftErased, 'A', 0, {true}}, {Do::LetGoLock, 0}, {Do::Back, 'A', 0, {true}, "A", 'A'}},
       FileLine::LockHeld},
      {"a file-size limit at the record's write, A left erased (asked, Yes): no temporary file, A back is restored",
       {{Do::LimitFileSize, 0}, {Do::LeftErased, 'A', 0, {true}}, {Do::NoTemporaryFile, 0},
        {Do::Back, 'A', 0, {true}, "A", 'A'}},
       FileLine::TooLarge},
      {"a file at the limit, A left erased (asked, Yes), A back and its record taken, No to going on without the "
       "file: the block stays erased",
       {{Do::FillFile, 0}, {Do::LeftErased, 'A', 0, {true}}, {Do::BackStopped, 'A', 0, {true, false}}},
       FileLine::TooLarge},
      {"no folder, A left erased (asked, Yes), the folder back, B upgraded: the window's record of A lands in the "
       "file",
       {{Do::FolderTaken, 0}, {Do::LeftErased, 'A', 0, {true}}, {Do::ErrorsHold, 0, 0, {}, "A"}, {Do::FolderBack, 0},
        {Do::Upgraded, 'B'}, {Do::Landed, 0}, {Do::FileHolds, 0, 0, {}, "A"}, {Do::Back, 'A', 0, {true}, "A", 'A'},
        {Do::FileHolds, 0, 0, {}, ""}},
       FileLine::NoFolder},
      {"a lock held, A left erased (asked, Yes), the lock let go, B upgraded: the window's record of A lands in the "
       "file",
       {{Do::HoldLock, 0}, {Do::LeftErased, 'A', 0, {true}}, {Do::LetGoLock, 0}, {Do::Upgraded, 'B'},
        {Do::Landed, 0}, {Do::FileHolds, 0, 0, {}, "A"}},
       FileLine::LockHeld},
      {"no folder, A left erased (asked, Yes), the folder back, the window closed: A's record lands in the file, "
       "and A back in a new window is restored",
       {{Do::FolderTaken, 0}, {Do::LeftErased, 'A', 0, {true}}, {Do::FolderBack, 0}, {Do::NewWindow, 0},
        {Do::FileHolds, 0, 0, {}, "A"}, {Do::Back, 'A', 0, {true}, "A", 'A'}, {Do::FileHolds, 0, 0, {}, ""}},
       FileLine::None},
      {"no folder, A left erased (asked, Yes), the window's close asked about, No keeps it; the folder back, the "
       "close writes A's record",
       {{Do::FolderTaken, 0}, {Do::LeftErased, 'A', 0, {true}}, {Do::CloseWindow, 0, 0, {false}},
        {Do::FolderBack, 0}, {Do::CloseWindow, 0}, {Do::FileHolds, 0, 0, {}, "A"}},
       FileLine::NoFolder},
      {"no folder, A left erased (asked, Yes), the folder back, SIGTERM: A's record lands in the file, and A back "
       "in a new program is restored",
       {{Do::FolderTaken, 0}, {Do::LeftErased, 'A', 0, {true}}, {Do::FolderBack, 0}, {Do::Terminated, 0},
        {Do::OnStandardError, 0, 0, {}, ""}, {Do::FileHolds, 0, 0, {}, "A"}, {Do::NewWindow, 0},
        {Do::Back, 'A', 0, {true}, "A", 'A'}, {Do::FileHolds, 0, 0, {}, ""}},
       FileLine::None},
      {"no folder, A left erased (asked, Yes), SIGTERM with the folder still taken: A's record on the standard "
       "error",
       {{Do::FolderTaken, 0}, {Do::LeftErased, 'A', 0, {true}}, {Do::Terminated, 0},
        {Do::OnStandardError, 0, 0, {}, "A"}},
       FileLine::NoFolder},
      {"no folder, A and B left erased (asked, Yes), SIGINT with the folder still taken: both records on the "
       "standard error",
       {{Do::FolderTaken, 0}, {Do::LeftErased, 'A', 0, {true}}, {Do::LeftErased, 'B', 0, {true}},
        {Do::ErrorsHold, 0, 0, {}, "AB"}, {Do::Interrupted, 0}, {Do::OnStandardError, 0, 0, {}, "AB"}},
       FileLine::NoFolder},
      {"no folder, A left erased (asked, Yes), the folder back, SIGHUP: A's record lands in the file",
       {{Do::FolderTaken, 0}, {Do::LeftErased, 'A', 0, {true}}, {Do::FolderBack, 0}, {Do::HungUp, 0},
        {Do::OnStandardError, 0, 0, {}, ""}, {Do::FileHolds, 0, 0, {}, "A"}},
       FileLine::NoFolder},
      {"no folder, A left erased (asked, Yes), the folder back, SIGTERM during B's firmware pass: A's record is "
       "in the file by the pass's next yield",
       {{Do::FolderTaken, 0}, {Do::LeftErased, 'A', 0, {true}}, {Do::FolderBack, 0}, {Do::TerminatedInPass, 'B'},
        {Do::FileHolds, 0, 0, {}, "A"}},
       FileLine::NoFolder},
      {"no folder, A left erased (asked, Yes) and the folder back while its failure box is up: A's record lands "
       "once the box is answered",
       {{Do::FolderTaken, 0}, {Do::LeftErasedFolderBackInBox, 'A', 0, {true}}, {Do::Landed, 0},
        {Do::FileHolds, 0, 0, {}, "A"}},
       FileLine::NoFolder},
      {"A upgraded on port 0, its identity update cut while an erased logger on port 1 takes A's record and "
       "completes: A's record is kept again, and A back is asked and restored",
       {{Do::CutWhileTakenElsewhere, 'A', 0, {true}}, {Do::FileHolds, 0, 0, {}, "A"},
        {Do::Back, 'A', 0, {true}, "A", 'A'}, {Do::FileHolds, 0, 0, {}, ""}, {Do::FileHolds, 0, 1, {}, ""}},
       FileLine::None},
      {"two windows on two ports, each with a logger left erased: both records in the file",
       {{Do::LeftErased, 'A', 0}, {Do::LeftErased, 'B', 1}, {Do::FileHolds, 0, 0, {}, "A"},
        {Do::FileHolds, 0, 1, {}, "B"}},
       FileLine::None},
  };
  const auto serial = [](char logger) { return 0x100000u + static_cast<uint32_t>(logger); };
  const std::string damaged = "wqii-kept-identities 1\nlogger port=ttyUSB0: block=FF\n";
  const std::string folder = ConfigFolder() + "/wqii";
  const std::string stopped = "Identity update stopped before its erase: the Datalogger keeps its identity";
  const BuiltImage image =
      BuildImage(ImageDir(), "keptlist.s19", FirstGenLayout(), ImageSpec{2, 0, 2, 10, 1, 0}, ImageForm::SRecord);
  ASSERT_FALSE(image.path.empty());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NewRow();
    ::unlink(folder.c_str());  // a file in the folder's place
    SimLogger first(Model::QZRI, 1.004f);
    SimLogger second(Model::QZRI, 1.004f);
    SimLogger* sims[] = {&first, &second};
    ScopedPortList ports({first.Path(), second.Path()});
    Flashwright* windows[] = {nullptr, nullptr};
    const wxString portNames[] = {wxString::FromUTF8(first.Path() + ":"), wxString::FromUTF8(second.Path() + ":")};
    Flashwright* last = nullptr;
    std::string fileAsMade;
    std::unique_ptr<LockHolder> lockHolder;
    bool limitFileSize = false;
    std::string signalErrors;  // what the end on a signal wrote on the standard error
    const StandardErrorFile errors;
    ASSERT_TRUE(errors.Capturing());
    // The loggers whose records the last print on the standard error
    // holds, oldest first.
    const auto printed = [&](const std::string& text) {
      const KeptIdentities print = LastPrinted(text);
      std::string loggers;
      for (const auto& r : print.All<struct_Info_FLASH_param>())
        loggers += static_cast<char>(r.record.Serial - serial(0));
      return loggers;
    };
    for (const Step& step : row.steps) {
      SimLogger& sim = *sims[step.port];
      SCOPED_TRACE(testing::Message() << "step " << (&step - row.steps.data()) << " logger " << step.logger);
      // Logger `logger` on `port`, in its boot loader, its block erased when
      // asked, and the port's window open.
      const auto putLogger = [&](int port, char logger, bool erased) {
        SimLogger& on = *sims[port];
        static_cast<FirstGenLevelLogger&>(*on.device).SetIdentityOf({'O', 2, 0, 1.004f, serial(logger)});
        on.device->SetDeviceMode(3);
        if (erased) on.device->Fill(kFirstGenInfo, 256, 0xFF);
        on.engine->ClearRequests();
        if (windows[port] == nullptr) {
          windows[port] = Open();
          SelectPortOf(windows[port], on.Path());
          ASSERT_EQ(portNames[port], windows[port]->PortNames[windows[port]->PortChoice->GetSelection()]);
        }
      };
      if (step.logger != 0) {
        putLogger(step.port, step.logger, step.what == Do::Back || step.what == Do::BackStopped);
        ASSERT_FALSE(HasFatalFailure());
        last = windows[step.port];
      }
      Flashwright* w = windows[step.port];
      ErrorBoxRecorder boxes([&](const ErrorBox&) {
        if (step.what == Do::LeftErasedFolderBackInBox) {
          ASSERT_EQ(0, ::unlink(folder.c_str()));
        }
      });
      ScriptedQuestions questions(step.answers);
      // The program's end on `signal` raised by `during`, with an end that
      // leaves this process running (`atEnd` runs in its place): what every
      // window wrote on the standard error, and the signals the end was
      // called for.
      const auto endOnSignal = [&](int signal, const std::function<void()>& during,
                                   const std::function<void()>& atEnd = {}) {
        std::vector<int> ended;
        EndFlashwrightOnSignals([&](int s) {
          ended.push_back(s);
          if (atEnd) atEnd();
        });
        const size_t before = errors.Text().size();
        during();
        signalErrors = errors.Text().substr(before);
        LeaveEndSignalsAsFound();
        EXPECT_EQ(std::vector<int>{signal}, ended);
      };
      // A run whose identity update, from this run's verification on, meets
      // `faults`: a line about the file may follow the verification before
      // the identity update's first frame.
      const auto failIdentityUpdate = [&](const LetterFaults& faults) {
        ChooseImage(w, image.path);
        const unsigned shown = w->StatusList->GetCount();
        onSleep = [&, shown] {
          const std::vector<std::string> lines = Lines(w->StatusList);
          if (std::find(lines.begin() + shown, lines.end(), "Verification Done") != lines.end())
            for (const auto& [letter, fault] : faults) sim.engine->SetLetterFault(letter, fault);
        };
        // A size limit on the files this process writes, as a full disk
        // would refuse them: the record does not fit.
        struct rlimit previous {};
        ::getrlimit(RLIMIT_FSIZE, &previous);
        struct rlimit limited = previous;
        limited.rlim_cur = 64;
        if (limitFileSize) ::setrlimit(RLIMIT_FSIZE, &limited);
        Tool(w, Flashwright::ID_START);
        if (limitFileSize) ::setrlimit(RLIMIT_FSIZE, &previous);
        limitFileSize = false;
        onSleep = nullptr;
        sim.engine->ClearFaults();
        EXPECT_EQ(step.answers.size(), questions.Asked().size());
      };
      switch (step.what) {
        case Do::LeftErased:
        case Do::LeftErasedFolderBackInBox:
          failIdentityUpdate(WriteNeverLands());
          ASSERT_EQ(1u, boxes.Boxes().size());
          ASSERT_EQ(std::vector<uint8_t>(256, 0xFF), sim.device->Peek(kFirstGenInfo, 256));
          break;
        case Do::Terminated:
        case Do::HungUp:
        case Do::Interrupted: {
          const int signal = step.what == Do::Terminated ? SIGTERM : step.what == Do::HungUp ? SIGHUP : SIGINT;
          endOnSignal(signal, [&] {
            // The window does its part from the event loop, not in the
            // signal handler: nothing is written before the loop runs.
            const std::string before = ReadFileBytes(KeptFile());
            ASSERT_EQ(0, ::raise(signal));
            EXPECT_EQ(before, ReadFileBytes(KeptFile()));
            PumpEvents();
          });
          break;
        }
        case Do::TerminatedInPass: {
          ChooseImage(w, image.path);
          const unsigned shown = w->StatusList->GetCount();
          // This run's lines.
          const auto since = [&] {
            const std::vector<std::string> lines = Lines(w->StatusList);
            return std::vector<std::string>(lines.begin() + shown, lines.end());
          };
          bool raised = false;
          std::string atEnd;
          endOnSignal(
              SIGTERM,
              [&] {
                onSleep = [&] {
                  if (!raised && Holds(since(), "Load Firmware to Datalogger...")) {
                    raised = true;
                    ::raise(SIGTERM);
                  }
                };
                Tool(w, Flashwright::ID_START);
                onSleep = nullptr;
              },
              [&] {
                // The pass has not gone on yet: the end comes at its next yield.
                EXPECT_TRUE(Holds(since(), "Load Firmware to Datalogger..."));
                EXPECT_FALSE(Holds(since(), "Load Firmware to Datalogger... Done!"));
                atEnd = ReadFileBytes(KeptFile());
              });
          EXPECT_NE(std::string::npos, atEnd.find("logger port=")) << atEnd;
          // The end in this process leaves the upgrade to go on to its end.
          EXPECT_EQ("Firmware Update Completed!", Lines(w->StatusList).back());
          break;
        }
        case Do::OnStandardError: {
          // The reason, then the window's records as a file holds them,
          // from its first line on; or, once they landed, the line that says
          // so.
          if (step.named.empty()) {
            EXPECT_EQ(LandedLine(), signalErrors);
            break;
          }
          EXPECT_EQ(0u, signalErrors.find("Flashwright: Kept identities file cannot be written: " + KeptFile()))
              << signalErrors;
          EXPECT_EQ(signalErrors.substr(signalErrors.find('\n') + 1), LastKeptPrint(signalErrors));
          EXPECT_EQ(step.named, printed(signalErrors)) << signalErrors;
          break;
        }
        case Do::ErrorsHold:
          // No signal needed: the last print is what the window holds.
          EXPECT_EQ(step.named, printed(errors.Text())) << errors.Text();
          break;
        case Do::FileFromErrors: FileFromLastPrint(errors.Text()); break;
        case Do::CutWhileTakenElsewhere: {
          // This window's identity update, its record kept, waits out the
          // pause before its erase while the other window, its logger
          // erased, takes that record and completes, which removes it; then
          // this erase's replies are lost and its write never lands.
          const int otherPort = 1 - step.port;
          SimLogger& elsewhere = *sims[otherPort];
          putLogger(otherPort, 'B', true);
          ASSERT_FALSE(HasFatalFailure());
          Flashwright* other = windows[otherPort];
          ChooseImage(w, image.path);
          ChooseImage(other, image.path);
          const unsigned shown = w->StatusList->GetCount();
          int phase = 0;
          onSleep = [&] {
            const std::vector<std::string> lines = Lines(w->StatusList);
            if (phase != 0 || std::find(lines.begin() + shown, lines.end(), "Verification Done") == lines.end())
              return;
            phase = 1;
            EXPECT_EQ(1u, KeptOnFile().All<struct_Info_FLASH_param>().size());
            Tool(other, Flashwright::ID_START);
            EXPECT_EQ("Firmware Update Completed!", Lines(other->StatusList).back());
            EXPECT_TRUE(KeptOnFile().Empty());
            for (const auto& [letter, fault] : WriteNeverLands()) sim.engine->SetLetterFault(letter, fault);
            phase = 2;
          };
          Tool(w, Flashwright::ID_START);
          onSleep = nullptr;
          sim.engine->ClearFaults();
          ASSERT_EQ(2, phase);
          ASSERT_EQ(step.answers.size(), questions.Asked().size());
          EXPECT_EQ(other, questions.Asked()[0].parent);
          EXPECT_TRUE(Holds(Lines(other->StatusList), "Datalogger identity restored from the previous attempt"));
          EXPECT_EQ(serial(step.logger), ReadLogger(elsewhere.Path()).info.Serial);
          ASSERT_EQ(1u, boxes.Boxes().size());
          ASSERT_EQ(std::vector<uint8_t>(256, 0xFF), sim.device->Peek(kFirstGenInfo, 256));
          break;
        }
        case Do::LeftUnread:
          failIdentityUpdate({{'I', SimFault::Undone()}, {'C', SimFault::BadAck()}});
          ASSERT_EQ(1u, boxes.Boxes().size());
          EXPECT_EQ(serial(step.logger), ReadLogger(sim.Path()).info.Serial);
          break;
        case Do::Stopped: {
          const std::vector<uint8_t> block = sim.device->Peek(kFirstGenInfo, 256);
          failIdentityUpdate({});
          EXPECT_TRUE(boxes.Boxes().empty());
          const std::vector<std::string> lines = Lines(w->StatusList);
          ASSERT_GE(lines.size(), 2u);
          EXPECT_EQ(stopped, lines[lines.size() - 2]);
          EXPECT_EQ("Firmware Update Stopped: the user answered No", lines.back());
          EXPECT_EQ(block, sim.device->Peek(kFirstGenInfo, 256));
          EXPECT_EQ(0u, sim.Count('J'));
          break;
        }
        case Do::BackStopped: {
          Run(w, image.path);
          EXPECT_EQ(step.answers.size(), questions.Asked().size());
          const std::vector<std::string> lines = Lines(w->StatusList);
          EXPECT_TRUE(boxes.Boxes().empty());
          ASSERT_GE(lines.size(), 2u);
          EXPECT_EQ("Firmware programmed; identity restore stopped before its write: the Datalogger's identity "
                    "block stays erased",
                    lines[lines.size() - 2]);
          EXPECT_EQ("Firmware Update Stopped: the user answered No", lines.back());
          EXPECT_FALSE(Holds(lines, "Datalogger identity restored from the previous attempt"));
          EXPECT_EQ(std::vector<uint8_t>(256, 0xFF), sim.device->Peek(kFirstGenInfo, 256));
          break;
        }
        case Do::CloseWindow: {
          // Vetoed while the user keeps the window for a record the file
          // cannot take yet.
          EXPECT_EQ(step.answers.empty(), w->Close());
          ASSERT_EQ(step.answers.size(), questions.Asked().size());
          if (!step.answers.empty()) {
            EXPECT_EQ(0u, questions.Asked()[0].text.find("Kept identities file cannot be written: " + KeptFile()));
          }
          break;
        }
        case Do::Landed: {
          EXPECT_TRUE(Holds(Lines(w->StatusList),
                            "Identity kept in this window only is now in the kept identities file: " + KeptFile()));
          const std::string text = errors.Text();
          EXPECT_TRUE(text.size() >= LandedLine().size() &&
                      text.compare(text.size() - LandedLine().size(), std::string::npos, LandedLine()) == 0)
              << text;
          break;
        }
        case Do::Upgraded:
          Run(w, image.path);
          EXPECT_TRUE(boxes.Boxes().empty());
          EXPECT_TRUE(questions.Asked().empty());
          EXPECT_EQ("Firmware Update Completed!", Lines(w->StatusList).back());
          EXPECT_EQ(serial(step.logger), ReadLogger(sim.Path()).info.Serial);
          break;
        case Do::Back: {
          Run(w, image.path);
          // The restore questions, each naming its record and where it was
          // kept; an answer past them is to the question about a file that
          // cannot take the record before the erase.
          ASSERT_EQ(step.answers.size(), questions.Asked().size());
          ASSERT_LE(step.named.size(), questions.Asked().size());
          for (size_t i = 0; i < questions.Asked().size(); ++i) {
            const std::string question = questions.Asked()[i].text.utf8_string();
            if (i >= step.named.size()) {
              EXPECT_EQ(0u, question.find("Kept identities ")) << question;
              continue;
            }
            const char where = i < step.keptOn.size() ? step.keptOn[i] : '=';
            const std::string place = where == '=' ? "on this port" : "on port " + sims[where - '0']->Path();
            const std::string part = "An earlier attempt " + place + " kept the identity of Serial Number: " +
                                     std::to_string(serial(step.named[i])) + ",";
            EXPECT_NE(std::string::npos, question.find(part)) << part << " in " << question;
          }
          const std::vector<std::string> lines = Lines(w->StatusList);
          if (step.restored == 0) {
            ExpectRefusedAsErased(lines, sim, boxes);
          } else {
            EXPECT_TRUE(boxes.Boxes().empty());
            EXPECT_TRUE(Holds(lines, "Datalogger identity restored from the previous attempt"));
            EXPECT_EQ("Firmware Update Completed!", lines.back());
            EXPECT_EQ(serial(step.restored), ReadLogger(sim.Path()).info.Serial);
          }
          break;
        }
        case Do::NewWindow:
          DestroyTopLevelWindows();
          windows[0] = windows[1] = nullptr;
          break;
        case Do::FileHolds: {
          std::string kept;
          for (const auto& r : KeptOnFile().On<struct_Info_FLASH_param>(portNames[step.port]))
            kept += static_cast<char>(r.Serial - serial(0));
          EXPECT_EQ(step.named, kept) << ReadFileBytes(KeptFile());
          break;
        }
        case Do::DamageFile:
          ::mkdir(folder.c_str(), 0700);
          fileAsMade = damaged;
          ASSERT_TRUE(WriteFileBytes(KeptFile(), fileAsMade, 0600));
          break;
        case Do::FillFile: {
          // Records of other loggers up to the size a read takes: one more
          // would pass it (this port's name is longer than theirs).
          KeptIdentities full;
          struct_Info_FLASH_param other = ReadLogger(first.Path()).info;
          other.Serial = 0x200000;
          const size_t header = KeptIdentities().Text().size();
          full.Keep(wxString("ttyF:"), other);
          const size_t line = full.Text().size() - header;
          for (size_t n = (KeptIdentities::kMaxTextBytes - header) / line; n > 1; --n) {
            ++other.Serial;
            full.Keep(wxString("ttyF:"), other);
          }
          ::mkdir(folder.c_str(), 0700);
          fileAsMade = full.Text();
          ASSERT_TRUE(WriteFileBytes(KeptFile(), fileAsMade, 0600));
          break;
        }
        case Do::FileAsMade:
          EXPECT_TRUE(ReadFileBytes(KeptFile()) == fileAsMade);
          if (fileAsMade != damaged) KeptOnFile();
          break;
        case Do::FolderTaken:
          ::unlink((folder + "/kept-identities.lock").c_str());
          ::rmdir(folder.c_str());
          ASSERT_TRUE(WriteFileBytes(folder, "not a folder\n"));
          break;
        case Do::FolderBack: ASSERT_EQ(0, ::unlink(folder.c_str())); break;
        case Do::HoldLock:
          lockHolder = std::make_unique<LockHolder>(KeptFile(), LOCK_EX);
          ASSERT_TRUE(lockHolder->Held());
          break;
        case Do::LetGoLock: lockHolder.reset(); break;
        case Do::LimitFileSize: limitFileSize = true; break;
        case Do::NoTemporaryFile:
          EXPECT_EQ(std::vector<std::string>{"kept-identities.lock"}, FolderEntries(folder));
          break;
      }
    }
    ASSERT_NE(nullptr, last);
    const std::vector<std::string> lines = Lines(last->StatusList);
    std::string named;
    switch (row.line) {
      case FileLine::None: break;
      case FileLine::CannotBeRead: named = "Kept identities file cannot be read: " + KeptFile(); break;
      case FileLine::NoFolder:
        named = "Kept identities file cannot be written: " + KeptFile() + ": " + std::strerror(ENOTDIR);
        break;
      case FileLine::TooLarge:
        named = "Kept identities file cannot be written: " + KeptFile() + ": " + std::strerror(EFBIG);
        break;
      case FileLine::LockHeld:
        named = "Kept identities lock file is held by another program: " + KeptFile() + ".lock";
        break;
    }
    if (row.line != FileLine::None) {
      EXPECT_TRUE(Holds(lines, named)) << named << "\n" << ::testing::PrintToString(lines);
    } else {
      for (const std::string& l : lines) EXPECT_EQ(std::string::npos, l.find("Kept identities")) << l;
    }
  }
  ::unlink(folder.c_str());
}

// The identity erase answers an error without having run: the block keeps
// the logger's record (1.009) rather than taking 2.007 ANDed into it (which
// reads 0.001), so the retry reads 1.009 and, as for any logger of 1.009,
// clears no lifetime values.
TEST_F(LoggerUpgradeTest, AnIdentityEraseThatDidNotRunLeavesTheTrueVersionForTheRetry) {
  SimLogger sim(Model::QZRI, 1.009f);
  sim.device->Poke(MemoryLogger::kLifetimeFirst, std::vector<uint8_t>(21, 0x11));
  ScopedPortList ports({sim.Path()});
  const BuiltImage image = BuildImage(ImageDir(), "undone.s19", sim.layout, ImageSpec{2, 0, 2, 7}, ImageForm::SRecord);
  ASSERT_FALSE(image.path.empty());
  const ReadBack before = ReadLogger(sim.Path());
  const std::vector<uint8_t> block = sim.device->Peek(kFirstGenInfo, 256);
  ErrorBoxRecorder boxes;
  ScriptedQuestions questions({true});
  Flashwright* w = Open();
  FailIdentityUpdate(w, sim, image.path, {{'I', SimFault::Undone()}}, boxes);
  EXPECT_EQ(-230, boxes.Boxes()[0].code);
  EXPECT_EQ(block, sim.device->Peek(kFirstGenInfo, 256));

  sim.engine->ClearRequests();
  boxes.Clear();
  const unsigned shown = w->StatusList->GetCount();
  Run(w, image.path);
  EXPECT_TRUE(boxes.Boxes().empty());
  const std::vector<std::string> lines = Lines(w->StatusList);
  EXPECT_EQ("Firmware Update Completed!", lines.back());
  // The retry's identity lines, then no lifetime clear after the restart.
  EXPECT_TRUE(Holds(std::vector<std::string>(lines.begin() + shown, lines.end()), "Firmware Version: 1.009"));
  EXPECT_EQ('J', sim.Commands().back());
  EXPECT_EQ(0u, sim.Count('Z'));
  EXPECT_EQ(std::vector<uint8_t>(21, 0x11), sim.device->Peek(MemoryLogger::kLifetimeFirst, 21));
  const ReadBack after = ReadLogger(sim.Path());
  EXPECT_EQ(before.info.Serial, after.info.Serial);
  EXPECT_EQ(before.info.HW_Rev, after.info.HW_Rev);
  EXPECT_EQ(2, after.info.FW_Major);
  EXPECT_EQ(7, after.info.FW_Minor);
}

// The kept record goes back without an erase, so only a block that reads
// erased throughout takes it. One whose identity bytes read erased but that
// holds other bytes (an erase cut short) is left as it stands: the retry
// ends with -800 and a line that says why, and writes nothing into it.
TEST_F(LoggerUpgradeTest, AKeptIdentityIsNotWrittenIntoABlockErasedOnlyInPart) {
  SimLogger sim(Model::QZRI, 1.004f);
  ScopedPortList ports({sim.Path()});
  const BuiltImage image = BuildImage(ImageDir(), "partly.s19", sim.layout, ImageSpec{2, 0, 2, 10, 1, 0}, ImageForm::SRecord);
  ASSERT_FALSE(image.path.empty());
  ErrorBoxRecorder boxes;
  ScriptedQuestions questions({true, true});
  Flashwright* w = Open();
  FailIdentityUpdate(w, sim, image.path, WriteNeverLands(), boxes);
  // Erased but for the first two bytes of the firmware checksum.
  sim.device->Fill(kFirstGenInfo, 256, 0xFF);
  sim.device->Poke(kFirstGenInfo, {0x12, 0x34});
  const std::vector<uint8_t> partly = sim.device->Peek(kFirstGenInfo, 256);

  sim.device->ClearEvents();
  sim.engine->ClearRequests();
  boxes.Clear();
  Run(w, image.path);
  ASSERT_EQ(2u, questions.Asked().size());
  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(-800, boxes.Boxes()[0].code);
  const std::vector<std::string> lines = Lines(w->StatusList);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ("Datalogger identity block is only partly erased: the kept identity cannot be written into it",
            lines[lines.size() - 2]);
  // The record was taken, but never written back.
  EXPECT_FALSE(Holds(lines, "Datalogger identity restored from the previous attempt"));
  EXPECT_EQ("Firmware Update Failed (code -800)", lines.back());
  EXPECT_EQ(partly, sim.device->Peek(kFirstGenInfo, 256));
  for (const MemoryLogger::Event& e : sim.device->Events())
    EXPECT_FALSE(e.address >= kFirstGenInfo && e.address < kFirstGenInfo + 256) << std::hex << e.address;
  EXPECT_EQ(0u, sim.Count('J'));
}

// A text cut at a line boundary reads as an image that simply ends: without
// its end record it is refused before the first frame in every form, and a
// boot image that is cut before the logger changes.
TEST_F(LoggerUpgradeTest, ACutImageIsRefusedBeforeAnythingChanges) {
  SimLogger sim(Model::QZRI, 1.004f);
  sim.device->SetDeviceMode(3);
  ScopedPortList ports({sim.Path()});
  ErrorBoxRecorder boxes;
  ScriptedQuestions questions({});
  Flashwright* w = Open();
  ImageSpec cut{2, 0, 2, 10};
  cut.cut = true;
  const struct Row {
    const char* name;
    ImageForm form;
  } rows[] = {{"cut.s19", ImageForm::SRecord}, {"cut.hex", ImageForm::IntelHex}, {"cut.ixf", ImageForm::OemContainer}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const BuiltImage image = BuildImage(ImageDir(), row.name, sim.layout, cut, row.form);
    ASSERT_FALSE(image.path.empty());
    sim.engine->ClearRequests();
    Run(w, image.path);
    EXPECT_EQ(0u, sim.engine->Requests().size());
    const std::vector<std::string> lines = Lines(w->StatusList);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ("Firmware image ends without its end record: " + image.path, lines[lines.size() - 2]);
    EXPECT_EQ("Firmware Update Failed (code -440)", lines.back());
  }

  // The boot image a new boot loader needs, cut.
  sim.SetBootLoader(0xFF, 0x00);
  ImageSpec boot{2, 0, 1, 0, 1, 0, true, 9};
  boot.cut = true;
  const BuiltImage bootImage = BuildImage(DataFolder() + "/Boot", "QZR_BOOT.ixf", sim.layout, boot, ImageForm::OemContainer);
  ASSERT_FALSE(bootImage.path.empty());
  const BuiltImage image = BuildImage(ImageDir(), "whole.s19", sim.layout, ImageSpec{2, 0, 2, 10, 1, 2}, ImageForm::SRecord);
  ASSERT_FALSE(image.path.empty());
  sim.engine->ClearRequests();
  Run(w, image.path);
  EXPECT_FALSE(Changed(sim));
  const std::vector<std::string> lines = Lines(w->StatusList);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ("Firmware image ends without its end record: " + bootImage.path, lines[lines.size() - 3]);
  EXPECT_EQ("Firmware Update Failed (code -440)", lines.back());
  EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
