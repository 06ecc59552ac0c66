// "Run Diagnostics" end to end: the window against simulated loggers on
// pseudo-terminals in this process, through the manager, the link and the
// real serial layer. The simulated ports come through the extra-ports list;
// waits are recorded by the sleep hook and return at once.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "ControlsInView.h"
#include "GuiTest.h"
#include "ScopedPortList.h"
#include "UiSeams.h"
#include "SimLoggers.h"
#include "SondwellWindowTest.h"
#include "apps/sondwell/DiagnosticMain.h"
#include "apps/sondwell/ImageFolder.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"
#include "sim/CondRainImage.h"
#include "sim/CondRainLogger.h"
#include "sim/FirstGenImage.h"
#include "sim/FirstGenLevelLogger.h"
#include "support/TempDir.h"

namespace {

using RunDiagnosticsTest = SimWindowTest;

const std::vector<uint8_t> kSelfTestFrame = {0x00, 0x7A, 0xFF, 0x04, 0x0F,
                                             0xFF, 0x00, 0x00, 0x2C, 0x0D};

TEST_F(RunDiagnosticsTest, NoPortGivesThePortErrorAndSendsNothing) {
  auto logger = Qzri(2.006f);
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({});
  Press(w);
  ASSERT_EQ(Codes(boxes), std::vector<int>{-220});
  EXPECT_EQ(boxes.Boxes()[0].text, "Port Cannot Open!");
  EXPECT_EQ(logger->engine->RequestCount(), 0u);
  EXPECT_TRUE(w->Manager.PortName.empty());
  EXPECT_TRUE(w->RunDiagnosticsButton->IsEnabled());
  EXPECT_FALSE(w->CreateReportButton->IsEnabled());
}

// The first-generation QZRI: the stepwise self-test, and the counter as
// elapsed time up to firmware 2.006 and as an estimate from 2.007.
TEST_F(RunDiagnosticsTest, QzriRunsTheStepwiseSelfTestAndShowsItsCounterByFirmware) {
  const struct {
    float firmware;
    bool elapsed;
  } cases[] = {{2.006f, true}, {2.007f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firmware);
    auto logger = Qzri(c.firmware);
    logger->device->SetSelfTestResult({0x00, 0x80});  // the pressure sensor failed
    ErrorBoxRecorder boxes;
    ScriptedQuestions none({});
    DiagnosticMain* w = Open({logger->Path()});
    RunRecorder run(w);
    Press(w);
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].code;

    EXPECT_EQ(w->Manager.PortLabel, "Simulated port");
    EXPECT_EQ(w->SerialNumberLabel->GetLabelText(), "Serial Number: 1193046");
    // The model field is full: no NUL ends it, and nothing behind it shows.
    EXPECT_EQ(w->ModelLabel->GetLabelText(), "Model Number: ZXXXXXXX");
    EXPECT_EQ(w->FirmwareLabel->GetLabelText(),
              wxString::Format("Firmware Version: %.3fTQ", c.firmware));
    EXPECT_EQ(w->BatteryVoltageLabel->GetLabelText(), "Battery Voltage: 3.60 Volt");
    EXPECT_EQ(w->ChargeLevelLabel->GetLabelText(), "Charge Level: 0.12 mAH");
    EXPECT_EQ(w->Reading1Label->GetLabelText(), "Level: 12.346m");
    EXPECT_EQ(w->Reading2Label->GetLabelText(), wxString::FromUTF8("Temperature: 21.5\xC2\xB0" "C"));
    EXPECT_EQ(w->Reading3Label->GetLabelText(), "");
    EXPECT_EQ(w->MaxTemperatureLabel->GetLabelText(), "Max. Record Temperature: 31.250 Deg C");
    EXPECT_EQ(w->MinTemperatureLabel->GetLabelText(), "Min. Record Temperature: -2.500 Deg C");
    EXPECT_EQ(w->MaxPressureLabel->GetLabelText(), "Max. Record Pressure: 14.500 psi");
    EXPECT_TRUE(w->MaxTemperatureLabel->IsShown() && w->MinTemperatureLabel->IsShown() &&
                w->MaxPressureLabel->IsShown());
    EXPECT_FALSE(w->MaxConductivityLabel->IsShown());
    EXPECT_EQ(w->ElapsedTimeLabel->IsShown(), c.elapsed);
    EXPECT_EQ(w->EstimateLabel->IsShown(), !c.elapsed);
    EXPECT_EQ(w->ElapsedTimeLabel->GetLabelText(), "Elapsed Time: 4321 second(s)");
    EXPECT_EQ(w->EstimateLabel->GetLabelText(), "Estimate of data logs: 4321");

    // One request frame as the logger expects it, then 180 steps of a second.
    const auto tests = logger->SelfTests();
    ASSERT_EQ(tests.size(), 1u);
    EXPECT_EQ(tests[0].frame, kSelfTestFrame);
    ASSERT_EQ(run.Gauge().size(), 180u);
    for (int i = 0; i < 180; ++i) ASSERT_EQ(run.Gauge()[i], i);
    EXPECT_EQ(run.Count(1000), 180u);
    EXPECT_EQ(run.EnabledAtAttach(), std::vector<int>{});
    EXPECT_EQ(run.EnabledDuringWait(), std::vector<int>{});
    EXPECT_FALSE(w->Gauge->IsShown());
    EXPECT_FALSE(w->SelfTestRunning);

    EXPECT_EQ(Marks(w), "vvvvvvvxv v ");
    EXPECT_EQ(w->SelfTestResult[0], 0x00);
    EXPECT_EQ(w->SelfTestResult[1], 0x80);
    EXPECT_EQ(w->SelfTestRowsUi[4].Label->GetLabel(), "EEPROM Test #1" + wxString('.', 45));
    EXPECT_EQ(w->GetClientSize(), w->Panel->GetSizer()->GetMinSize());
    EXPECT_NE(w->GetSize(), wxSize(600, 600));
    EXPECT_EQ(run.EnabledControls(), (std::vector<int>{10002, 10004, 10005, 10006, 10013, 10018}));
    DestroyTopLevelWindows();
  }
}

// The program's variant of the models: a level unit outside the model's
// list keeps no preset (elsewhere 3 places), so the reading shows the
// default five.
TEST_F(RunDiagnosticsTest, ALevelUnitOutsideTheListShowsTheProgramsDecimals) {
  auto device = std::make_unique<CondRainLogger>(CondRainLogger::Conductivity());
  CondRainImage image(CondRainImage::kConductivity);
  CxBlock block;
  block.levelUnit = "psi";
  image.PutCxSettings(block);
  device->LoadMemory(image.Memory());
  device->SetReading("+21.500\xB0" "C+12.3456psi+512.00\xB5S/cm\r");
  auto logger = std::make_unique<SimLogger>(std::move(device));
  ErrorBoxRecorder boxes;
  ScriptedQuestions none({});
  DiagnosticMain* w = Open({logger->Path()});
  RunRecorder run(w);
  Press(w);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(w->Reading1Label->GetLabelText(), "Level: 12.34560psi");
}

TEST_F(RunDiagnosticsTest, QzriiRunsItsSelfTestInOneExchange) {
  auto logger = Qzrii();
  logger->device->SetSelfTestResult({0x04, 0x01});  // bootloader and battery failed
  ErrorBoxRecorder boxes;
  ScriptedQuestions none({});
  DiagnosticMain* w = Open({logger->Path()});
  RunRecorder run(w);
  Press(w);
  EXPECT_EQ(Codes(boxes), std::vector<int>{});
  EXPECT_EQ(w->SerialNumberLabel->GetLabelText(), "Serial Number: 2386092");
  EXPECT_EQ(w->FirmwareLabel->GetLabelText(), "Firmware Version: 2.006TQ");
  EXPECT_EQ(w->EstimateLabel->IsShown(), false);
  EXPECT_EQ(w->ElapsedTimeLabel->GetLabelText(), "Elapsed Time: 4321 second(s)");

  const auto tests = logger->SelfTests();
  ASSERT_EQ(tests.size(), 1u);
  EXPECT_EQ(tests[0].frame, kSelfTestFrame);
  EXPECT_EQ(run.EnabledAtAttach(), std::vector<int>{});
  EXPECT_TRUE(run.Gauge().empty());
  EXPECT_EQ(run.Count(1000), 0u);
  EXPECT_FALSE(w->Gauge->IsShown());
  EXPECT_EQ(Marks(w), "xvv v vv  x ");
  EXPECT_EQ(w->SelfTestRowsUi[4].Label->GetLabel(), "Logging Memory Test " + wxString('.', 39));
  EXPECT_EQ(w->SelfTestResult[0], 0x04);
  EXPECT_EQ(w->SelfTestResult[1], 0x01);
  EXPECT_EQ(run.EnabledControls(), (std::vector<int>{10002, 10004, 10005, 10006, 10013, 10018}));
}

// A conductivity logger, then a two-channel level logger on the same window.
TEST_F(RunDiagnosticsTest, ConductivityLoggerEnablesTheCalibrationReportUntilALevelLoggerRuns) {
  auto cxqp = Cxqp();
  cxqp->device->SetSelfTestResult({0x02, 0x00});  // the conductivity sensor failed
  auto qzri = Qzri(2.007f);
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({cxqp->Path(), qzri->Path()});
  {
    RunRecorder run(w);
    Press(w);
    EXPECT_EQ(run.Gauge().size(), 180u);
  }
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(w->ModelLabel->GetLabelText(), "Model Number: CXQP");
  EXPECT_EQ(w->FirmwareLabel->GetLabelText(), "Firmware Version: 1.100CQ");
  EXPECT_TRUE(w->MaxConductivityLabel->IsShown());
  EXPECT_EQ(w->MaxConductivityLabel->GetLabelText(), "Max. Record Conductivity: 1500.000 uS/cm");
  // Firmware 1.100 keeps an elapsed time.
  EXPECT_TRUE(w->ElapsedTimeLabel->IsShown());
  // The device's Latin-1 units come out whole.
  EXPECT_EQ(w->Reading1Label->GetLabelText(), "Level: 1.235m");
  EXPECT_EQ(w->Reading2Label->GetLabelText(), wxString::FromUTF8("Temperature: 21.50\xC2\xB0" "C"));
  EXPECT_EQ(w->Reading3Label->GetLabelText(),
            wxString::FromUTF8("Conductivity: 512.000\xC2\xB5S/cm"));
  EXPECT_EQ(Marks(w), "vvvvvvvvvxv ");
  EXPECT_TRUE(w->CalReportButton->IsEnabled());
  EXPECT_TRUE(w->CreateReportButton->IsEnabled());

  w->PortChoice->SetSelection(1);
  {
    RunRecorder run(w);
    Press(w);
    // The earlier run's report buttons are held too, and their states after
    // are this run's.
    EXPECT_EQ(run.EnabledAtAttach(), std::vector<int>{});
    EXPECT_EQ(run.EnabledDuringWait(), std::vector<int>{});
  }
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_FALSE(w->CalReportButton->IsEnabled());
  EXPECT_FALSE(w->MaxConductivityLabel->IsShown());
  EXPECT_EQ(w->Reading1Label->GetLabelText(), "Level: 12.346m");
  // Two channels: the conductivity logger's third reading went with its
  // name.
  EXPECT_EQ(w->Reading3Label->GetLabelText(), "");
  EXPECT_EQ(Marks(w), "vvvvvvvvv v ");
}

// Logger B's identity reply has no charge item and no firmware item; A's
// had both. After A, B's labels show neither, as a window that never saw A
// shows them, and B's settings carry no firmware of A's.
TEST_F(RunDiagnosticsTest, IdentityItemsALoggerDoesNotSendShowNoneOfTheLastLoggers) {
  auto a = Qzri(2.006f, "ZXXXXXXX", 11111);
  auto b = Qzri(2.006f, "ZXXXXXXX", 22222);
  b->device->SetIdentity("+3.601V+21.50Deg C+2.10BL+2HWO\r");
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({a->Path(), b->Path()});
  {
    RunRecorder run(w);
    Press(w);
  }
  ASSERT_EQ(w->ChargeLevelLabel->GetLabelText(), "Charge Level: 0.12 mAH");
  ASSERT_EQ(w->FirmwareLabel->GetLabelText(), "Firmware Version: 2.006TQ");
  w->PortChoice->SetSelection(1);
  {
    RunRecorder run(w);
    Press(w);
  }
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(w->SerialNumberLabel->GetLabelText(), "Serial Number: 22222");
  EXPECT_EQ(w->BatteryVoltageLabel->GetLabelText(), "Battery Voltage: 3.60 Volt");
  EXPECT_EQ(w->ChargeLevelLabel->GetLabelText(), "Charge Level: 0.00 mAH");
  EXPECT_EQ(w->FirmwareLabel->GetLabelText(), "Firmware Version: 0.000");
  EXPECT_EQ(w->Manager.LoggerObj->CurrentSettings.FW_Version, 0.0f);
}

TEST_F(RunDiagnosticsTest, AFailedAttachShowsItsCodeAndLeavesTheLabels) {
  const struct {
    const char* what;
    std::function<void(SimLogger&)> arrange;
    int code;
    const char* text;
  } cases[] = {
      {"silence", [](SimLogger& l) { l.engine->SetStandingFault(SimFault::Silence()); }, -200,
       "Communication Error! Check Cable Connection"},
      {"unknown letter",
       [](SimLogger& l) {
         static_cast<FirstGenLevelLogger&>(*l.device).SetIdentityOf({'Q', 2, 0, 2.006f, 1});
       },
       -240, "Unidentified Logger"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto logger = Qzri(2.006f);
    c.arrange(*logger);
    ErrorBoxRecorder boxes;
    DiagnosticMain* w = Open({logger->Path()});
    RunRecorder run(w);
    Press(w);
    ASSERT_EQ(Codes(boxes), std::vector<int>{c.code});
    EXPECT_EQ(boxes.Boxes()[0].text, c.text);
    EXPECT_EQ(w->SerialNumberLabel->GetLabelText(), "Serial Number:");
    EXPECT_EQ(w->ModelLabel->GetLabelText(), "Model Number:");
    EXPECT_TRUE(logger->SelfTests().empty());
    EXPECT_EQ(run.EnabledControls(), (std::vector<int>{10002, 10004, 10005, 10013, 10018}));
    DestroyTopLevelWindows();
  }
}

TEST_F(RunDiagnosticsTest, ACorruptReadingIsShownAndTheDiagnosticsAndSelfTestStillRun) {
  auto logger = Qzri(2.006f);
  logger->engine->SetLetterFault('A', SimFault::BadCrc());
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({logger->Path()});
  RunRecorder run(w);
  Press(w);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Communication Error! Check Cable Connection");
  EXPECT_EQ(w->Reading1Label->GetLabelText(), "");
  EXPECT_EQ(w->MaxPressureLabel->GetLabelText(), "Max. Record Pressure: 14.500 psi");
  EXPECT_EQ(Marks(w), "vvvvvvvvv v ");
  EXPECT_TRUE(w->CreateReportButton->IsEnabled());
}

// The diagnostic read fails after a good reading: its box, the diagnostic
// labels as they were, and the self-test still runs.
TEST_F(RunDiagnosticsTest, AFailedDiagnosticReadIsShownAndTheSelfTestStillRuns) {
  auto logger = Qzri(2.006f);
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({logger->Path()});
  // The extremes are memory reads; once the reading is in, they fail.
  bool armed = false;
  SetSleepHook([&](uint32_t) {
    if (armed) return;
    for (const SimRequest& r : logger->engine->Requests()) {
      if (r.Command() != 'A') continue;
      logger->engine->SetLetterFault('c', SimFault::BadCrc());
      armed = true;
      break;
    }
  });
  Press(w);
  ClearSleepHook();
  ASSERT_TRUE(armed);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Communication Error! Check Cable Connection");
  EXPECT_EQ(w->Reading1Label->GetLabelText(), "Level: 12.346m");
  EXPECT_EQ(w->MaxPressureLabel->GetLabelText(), "Max. Record Pressure");
  EXPECT_FALSE(w->MaxPressureLabel->IsShown());
  EXPECT_FALSE(w->EstimateLabel->IsShown());
  EXPECT_FALSE(w->ElapsedTimeLabel->IsShown());
  ASSERT_EQ(logger->SelfTests().size(), 1u);
  EXPECT_EQ(Marks(w), "vvvvvvvvv v ");
  EXPECT_TRUE(w->CreateReportButton->IsEnabled());
}

// After a conductivity logger's good run, a run that fails at the attach and
// one that fails at the self-test leave the report button, the rows and their
// bytes as they were; the calibration report goes, since the attach may
// have replaced the model it reads.
TEST_F(RunDiagnosticsTest, FailedRunsKeepTheReportButtonsOfTheLastGoodRun) {
  auto cxqp = Cxqp();
  cxqp->device->SetSelfTestResult({0x02, 0x00});
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({cxqp->Path()});
  {
    RunRecorder run(w);
    Press(w);
  }
  ASSERT_TRUE(boxes.Boxes().empty());
  ASSERT_TRUE(w->CalReportButton->IsEnabled());
  ASSERT_TRUE(w->CreateReportButton->IsEnabled());
  const std::string marks = Marks(w);

  const struct {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"attach", [&] { cxqp->engine->SetStandingFault(SimFault::Silence()); }},
      {"self-test", [&] { cxqp->engine->SetLetterFault('Z', SimFault::BadCrc()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cxqp->engine->ClearFaults();
    c.arrange();
    boxes.Clear();
    {
      RunRecorder run(w);
      Press(w);
      EXPECT_EQ(run.EnabledAtAttach(), std::vector<int>{});
    }
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_TRUE(w->RunDiagnosticsButton->IsEnabled());
    EXPECT_TRUE(w->CreateReportButton->IsEnabled());
    EXPECT_FALSE(w->CalReportButton->IsEnabled());
    EXPECT_EQ(Marks(w), marks);
    EXPECT_EQ(w->SelfTestResult[0], 0x02);
    EXPECT_EQ(w->SelfTestResult[1], 0x00);
  }
}

// Logger A passes its self-test, then a run on logger B fails. When B's
// attach put B into the labels and its self-test failed, both report
// buttons are disabled and the rows show no result: a report would name B
// without its self-test. When B's attach failed, labels and rows are still
// A's, and both stay enabled. A good run of B enables both over B's own
// rows.
TEST_F(RunDiagnosticsTest, AFailedRunOnAnotherLoggerDisablesBothReportButtonsUntilItsRunPasses) {
  const struct {
    const char* what;
    std::function<void(SimLogger&)> fail;
    const char* serial;
    bool enabled;  // the report buttons, and A's marks on the rows
  } cases[] = {
      {"self-test", [](SimLogger& l) { l.engine->SetLetterFault('Z', SimFault::BadCrc()); },
       "Serial Number: 22222", false},
      {"attach", [](SimLogger& l) { l.engine->SetStandingFault(SimFault::Silence()); },
       "Serial Number: 11111", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DestroyTopLevelWindows();
    auto a = Qzrii(2.006f, 11111);
    auto b = Qzrii(2.006f, 22222);
    b->device->SetSelfTestResult({0x04, 0x01});
    ErrorBoxRecorder boxes;
    DiagnosticMain* w = Open({a->Path(), b->Path()});
    {
      RunRecorder run(w);
      Press(w);
    }
    ASSERT_TRUE(boxes.Boxes().empty());
    ASSERT_TRUE(w->CreateReportButton->IsEnabled());
    ASSERT_TRUE(w->EmailReportButton->IsEnabled());
    const std::string marksOfA = Marks(w);

    w->PortChoice->SetSelection(1);
    c.fail(*b);
    {
      RunRecorder run(w);
      Press(w);
    }
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(w->SerialNumberLabel->GetLabelText(), c.serial);
    EXPECT_EQ(Marks(w), c.enabled ? marksOfA : "------------");
    EXPECT_EQ(w->CreateReportButton->IsEnabled(), c.enabled);
    EXPECT_EQ(w->EmailReportButton->IsEnabled(), c.enabled);
    EXPECT_TRUE(w->RunDiagnosticsButton->IsEnabled());

    b->engine->ClearFaults();
    {
      RunRecorder run(w);
      Press(w);
    }
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(w->SerialNumberLabel->GetLabelText(), "Serial Number: 22222");
    EXPECT_EQ(Marks(w), "xvv v vv  x ");
    EXPECT_TRUE(w->CreateReportButton->IsEnabled());
    EXPECT_TRUE(w->EmailReportButton->IsEnabled());
  }
}

// Two loggers of two generations on two ports. The rows a run drew belong
// to its logger: beside the labels of another logger they show no result,
// as before any run, and a failed run there leaves them so; the bytes the
// report would read go with them. Only a passing run draws marks again, on
// either logger.
TEST_F(RunDiagnosticsTest, RowsBesideAnotherLoggersLabelsShowNoResultUntilItsRunPasses) {
  auto a = Qzrii(2.006f, 11111);
  auto b = Qzri(2.006f, "ZXXXXXXX", 22222);
  b->device->SetSelfTestResult({0x00, 0x80});  // the pressure sensor failed
  const wxString eeprom = "EEPROM Test #1" + wxString('.', 45);
  const wxString logging = "Logging Memory Test " + wxString('.', 39);
  const struct {
    const char* what;
    int port;  // 0 A, 1 B
    bool selfTestFails;
    const char* serial;
    const char* marks;
    const wxString& memoryRow;
    uint8_t low;  // SelfTestResult[1]
  } steps[] = {
      {"A passes", 0, false, "Serial Number: 11111", "vvv v vv  v ", logging, 0x00},
      {"B fails", 1, true, "Serial Number: 22222", "------------", eeprom, 0x00},
      {"B passes", 1, false, "Serial Number: 22222", "vvvvvvvxv v ", eeprom, 0x80},
      {"B fails again", 1, true, "Serial Number: 22222", "vvvvvvvxv v ", eeprom, 0x80},
      {"back to A, which fails", 0, true, "Serial Number: 11111", "------------", eeprom, 0x00},
      {"A passes again", 0, false, "Serial Number: 11111", "vvv v vv  v ", logging, 0x00},
  };
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({a->Path(), b->Path()});
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    SimLogger& logger = s.port == 0 ? *a : *b;
    logger.engine->ClearFaults();
    if (s.selfTestFails) logger.engine->SetLetterFault('Z', SimFault::BadCrc());
    w->PortChoice->SetSelection(s.port);
    boxes.Clear();
    {
      RunRecorder run(w);
      Press(w);
    }
    if (s.selfTestFails) {
      ASSERT_EQ(boxes.Boxes().size(), 1u);
      EXPECT_EQ(boxes.Boxes()[0].text, "Communication Error! Check Cable Connection");
    } else {
      EXPECT_TRUE(boxes.Boxes().empty());
    }
    // The run reached the self-test: its attach put the logger in the labels.
    EXPECT_FALSE(logger.SelfTests().empty());
    logger.engine->ClearRequests();
    EXPECT_EQ(w->SerialNumberLabel->GetLabelText(), s.serial);
    EXPECT_EQ(Marks(w), s.marks);
    EXPECT_EQ(w->SelfTestRowsUi[4].Label->GetLabel(), s.memoryRow);
    EXPECT_EQ(w->SelfTestResult[0], 0x00);
    EXPECT_EQ(w->SelfTestResult[1], s.low);
    EXPECT_EQ(w->CreateReportButton->IsEnabled(), std::string(s.marks) != "------------");
    // The twelve rows of an untested window fit in it as at start.
    PumpEvents();
    EXPECT_TRUE(ShownControlsInView(w));
  }
}

// The logger's line cut at the attach, at the self-test and while the
// calibration report reads the slots: each ends with the communication
// box, and stderr names the task, the port and the cause.
TEST_F(RunDiagnosticsTest, ALinkCutAtEachDeviceTaskShowsTheCommunicationBoxAndNamesItsCause) {
  const struct {
    const char* task;
    std::function<std::unique_ptr<SimLogger>()> make;
    // Before the press that meets the cut line; the report's case presses
    // its own button after a good run, and cuts the line as its path is
    // chosen.
    std::function<void(SimLogger&)> cut;
    bool calibrationReport;
  } cases[] = {
      {"attach", [] { return Qzrii(); },
       [](SimLogger& l) { l.engine->SetStandingFault(SimFault::HangUp()); }, false},
      {"self-test", [] { return Qzrii(); },
       [](SimLogger& l) { l.engine->SetLetterFault('Z', SimFault::HangUp()); }, false},
      {"calibration report", [] { return Cxqp(); },
       [](SimLogger& l) { l.engine->SetStandingFault(SimFault::HangUp()); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.task);
    DestroyTopLevelWindows();
    auto logger = c.make();
    ErrorBoxRecorder boxes;
    DiagnosticMain* w = Open({logger->Path()});
    if (c.calibrationReport) {
      RunRecorder run(w);
      Press(w);
      ASSERT_TRUE(boxes.Boxes().empty());
    }
    if (!c.calibrationReport) c.cut(*logger);
    testing::internal::CaptureStderr();
    {
      RunRecorder run(w);
      if (c.calibrationReport) {
        // The report identifies the logger before it asks for the path; the
        // line goes once the path is chosen, so the slot reads meet it.
        const FileChooser previous = SetFileChooser([&](const FileRequest&) {
          c.cut(*logger);
          return wxString::FromUTF8(m_data.File("cal.txt"));
        });
        Press(w, DiagnosticMain::ID_CAL_REPORT);
        SetFileChooser(previous);
      } else {
        Press(w);
      }
    }
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(logger->engine->HungUp());
    ASSERT_EQ(Codes(boxes), std::vector<int>{-200});
    EXPECT_EQ(boxes.Boxes()[0].text, "Communication Error! Check Cable Connection");
    const std::string named = std::string(c.task) + " failed on " + logger->Path() + ": " +
                              std::strerror(EIO) + " (code " + std::to_string(EIO) + ")\n";
    EXPECT_NE(stderrText.find(named), std::string::npos) << stderrText;
    EXPECT_FALSE(w->Manager.SerialPort.IsOpen());
    EXPECT_TRUE(w->RunDiagnosticsButton->IsEnabled());
  }
}

// The attach runs under the wait dialog, which goes with the attach.
TEST_F(RunDiagnosticsTest, TheAttachRunsUnderAWaitDialogThatGoesWithIt) {
  auto logger = Qzrii();
  DiagnosticMain* w = Open({logger->Path()});
  RunRecorder run(w);
  bool shownAtAttach = false;
  run.AtAttach([&] {
    wxWindow* box = wxWindow::FindWindowById(10086, w);
    shownAtAttach = box != nullptr && box->IsShown() && box->GetParent() == w;
  });
  Press(w);
  EXPECT_TRUE(shownAtAttach);
  EXPECT_EQ(wxWindow::FindWindowById(10086, w), nullptr);
}

// The bytes kept for the report always belong to the rows on screen.
// Nothing shown is cut off or scrolled out of view: at start, during the
// two-part self-test's wait, after a failed run and after a good one. The
// extremes and the counter give the right column its longest texts.
TEST_F(RunDiagnosticsTest, TheWindowShowsAllItsContentsThroughARun) {
  auto logger = Qzri(2.006f);
  PutExtremes(*logger->device, kFirstGenDiag, {-12.5f, 31.25f, 1234.5f, 0.0f, 86400});
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({logger->Path()});
  EXPECT_TRUE(ShownControlsInView(w)) << "at start";

  logger->engine->SetLetterFault('Z', SimFault::BadCrc());
  {
    RunRecorder run(w);
    bool waited = false;
    run.At(3, [&] {
      waited = true;
      EXPECT_EQ(w->ElapsedTimeLabel->GetLabelText(), "Elapsed Time: 86400 second(s)");
      EXPECT_TRUE(ShownControlsInView(w)) << "during the wait";
    });
    Press(w);
    EXPECT_TRUE(waited);
  }
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  PumpEvents();
  EXPECT_TRUE(ShownControlsInView(w)) << "after a failed run";

  logger->engine->ClearFaults();
  {
    RunRecorder run(w);
    Press(w);
  }
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  PumpEvents();
  EXPECT_EQ(Marks(w), "vvvvvvvvv v ");
  EXPECT_TRUE(ShownControlsInView(w)) << "after a good run";
}

TEST_F(RunDiagnosticsTest, ACorruptSelfTestReplyLeavesTheRowsAndTheirBytes) {
  auto logger = Qzri(2.006f);
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({logger->Path()});

  logger->engine->SetLetterFault('Z', SimFault::BadCrc());
  {
    RunRecorder run(w);
    Press(w);
    EXPECT_EQ(run.Gauge().size(), 180u);
  }
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Communication Error! Check Cable Connection");
  EXPECT_EQ(Marks(w), "------------");
  // The labels name a logger whose self-test did not complete.
  EXPECT_FALSE(w->CreateReportButton->IsEnabled());
  EXPECT_FALSE(w->EmailReportButton->IsEnabled());
  EXPECT_TRUE(w->RunDiagnosticsButton->IsEnabled());
  // The result read failed after the wait: the gauge stays, at 0.
  EXPECT_TRUE(w->Gauge->IsShown());
  EXPECT_EQ(w->Gauge->GetValue(), 0);

  logger->engine->ClearFaults();
  logger->device->SetSelfTestResult({0x01, 0x02});  // EEPROM #3, program memory
  {
    RunRecorder run(w);
    Press(w);
  }
  EXPECT_EQ(Marks(w), "vxvvvvvvx v ");
  EXPECT_TRUE(w->CreateReportButton->IsEnabled());

  boxes.Clear();
  logger->device->SetSelfTestResult({0x00, 0x00});
  logger->engine->SetLetterFault('Z', SimFault::BadCrc());
  {
    RunRecorder run(w);
    Press(w);
  }
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(Marks(w), "vxvvvvvvx v ");
  EXPECT_EQ(w->SelfTestResult[0], 0x01);
  EXPECT_EQ(w->SelfTestResult[1], 0x02);
  EXPECT_TRUE(w->CreateReportButton->IsEnabled());
}

// A close during the wait comes as the user's does: queued, and handled
// inside the wait's safe yield. Under the address sanitizer a window freed
// under the loop fails here.
TEST_F(RunDiagnosticsTest, CloseDuringTheSelfTestWait) {
  const struct {
    const char* what;
    bool force;
    std::vector<bool> answers;
    bool closes;
  } cases[] = {
      {"yes", false, {true}, true},
      {"no", false, {false}, false},
      {"forced", true, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto logger = Qzri(2.006f);
    ErrorBoxRecorder boxes;
    ScriptedQuestions questions(c.answers);
    wxWeakRef<DiagnosticMain> w = Open({logger->Path()});
    RunRecorder run(w.get());
    run.At(5, [&] {
      w->CallAfter([&] { w->Close(c.force); });
    });
    Press(w.get());
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(questions.Asked().size(), c.answers.size());
    if (c.closes) {
      EXPECT_EQ(run.Gauge().size(), 5u);
      PumpEvents();
      EXPECT_FALSE(w);
    } else {
      ASSERT_TRUE(w);
      EXPECT_EQ(run.Gauge().size(), 180u);
      EXPECT_EQ(Marks(w.get()), "vvvvvvvvv v ");
      EXPECT_EQ(questions.Asked()[0].text,
                "Self Test is running, Do you still want to close the Window?");
      DestroyTopLevelWindows();
    }
  }
}

// A close the toolkit cannot refuse, handled while the attach still runs:
// the run stops before the self-test, and the window goes once the handler
// returns.
TEST_F(RunDiagnosticsTest, AForcedCloseDuringTheAttachEndsTheRunQuietly) {
  auto logger = Qzri(2.006f);
  ErrorBoxRecorder boxes;
  ScriptedQuestions none({});
  wxWeakRef<DiagnosticMain> w = Open({logger->Path()});
  RunRecorder run(w.get());
  run.AtAttach([&] {
    w->Close(true);
    EXPECT_TRUE(w->ClosePending());
  });
  Press(w.get());
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(logger->SelfTests().empty());
  PumpEvents();
  EXPECT_FALSE(w);
}

// The one-call self-test sets no flag the close guard could see.
TEST_F(RunDiagnosticsTest, ANoQuestionCloseAfterTheOneCallSelfTestClosesAtOnce) {
  auto logger = Qzrii();
  ScriptedQuestions none({});
  wxWeakRef<DiagnosticMain> w = Open({logger->Path()});
  Press(w.get());
  EXPECT_FALSE(w->SelfTestRunning);
  w->Close();
  PumpEvents();
  EXPECT_FALSE(w);
}

// The hidden "Read DataLogger Info": the labels without a self-test, so no
// report of them either.
TEST_F(RunDiagnosticsTest, ReadDataLoggerInfoFillsTheLabelsAndRunsNoSelfTest) {
  auto logger = Qzri(2.007f);
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({logger->Path()});
  RunRecorder run(w);
  Press(w, DiagnosticMain::ID_READ_INFO);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(w->ModelLabel->GetLabelText(), "Model Number: ZXXXXXXX");
  EXPECT_EQ(w->Reading1Label->GetLabelText(), "Level: 12.346m");
  EXPECT_EQ(w->EstimateLabel->GetLabelText(), "Estimate of data logs: 4321");
  EXPECT_TRUE(logger->SelfTests().empty());
  EXPECT_EQ(Marks(w), "------------");
  EXPECT_EQ(run.EnabledControls(), (std::vector<int>{10002, 10004, 10005, 10013}));
}

// A reply of 63 tokens, more than any logger has channels.
TEST_F(RunDiagnosticsTest, AFullReadingReplyStaysInItsItems) {
  auto logger = Qzri(2.006f);
  logger->device->SetReading(std::string(64, '+'));
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({logger->Path()});
  RunRecorder run(w);
  Press(w);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(w->Reading1Label->GetLabelText(), "Level: 0.000");
  EXPECT_EQ(w->Reading2Label->GetLabelText(), "Temperature: 0.0");
}

}  // namespace
