// The reports and the report mail in the window, against simulated loggers:
// the diagnostic report made from the labels on screen, the calibration
// history read from a conductivity logger, and what the mail client gets
// (through xdg-email and a MAILER recorder).
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filefn.h>
#include <wx/textctrl.h>

#include "MailUrl.h"
#include "SimLoggers.h"
#include "UiSeams.h"
#include "apps/sondwell/CreateReport.h"
#include "apps/sondwell/ImageFolder.h"
#include "datafiles/DataFileClock.h"
#include "datafiles/hex_file_handler.h"
#include "platform/MailClient.h"
#include "sim/CondRainImage.h"
#include "support/TempDir.h"

namespace {

constexpr std::time_t kNow = 1600000000;  // 2020/09/13 12:26:40 UTC
const std::string kRule(56, '*');

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start) + "<no CR LF>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// Fills the contact dialog and closes it with OK.
ScriptedModal::Answer Contact(const char* name = "Jo", const char* phone = "1234567890") {
  return [=](wxDialog& dialog) {
    auto& contact = dynamic_cast<CreateReport&>(dialog);
    contact.NameCtrl->SetValue(name);
    contact.CompanyCtrl->SetValue("Acme & Co");
    contact.PhoneCtrl->SetValue(phone);
    contact.EmailCtrl->SetValue("jo@example.com");
    return int(wxID_OK);
  };
}

// A conductivity logger of another serial number than Cxqp's.
std::unique_ptr<SimLogger> OtherConductivityLogger() {
  auto device = std::make_unique<CondRainLogger>(CondRainLogger::Conductivity());
  CondRainImage image(CondRainImage::kConductivity);
  CxBlock block;
  block.serial = 654321;
  image.PutCxSettings(block);
  device->LoadMemory(image.Memory());
  return std::make_unique<SimLogger>(std::move(device));
}

// The read of a calibration slot.
bool ReadsCalSlot(const SimRequest& r) {
  return r.Command() == 'C' && r.frame.size() == 9 && r.frame[3] == 0x3F;
}

// A request for the calibration ring: the newest record's address (O) or
// the read of a slot.
bool ReadsCalibration(const SimRequest& r) { return r.Command() == 'O' || ReadsCalSlot(r); }

// The identification's first request, which every check of the logger on
// the port starts with.
bool AsksIdentity(const SimRequest& r) { return r.Command() == 'K'; }

// What the calibration report answers for a logger on the port that is not
// the one the window shows.
const char kOtherLoggerRefusal[] =
    "The logger on the port is not the one the window shows. Run Diagnostics on it first.";

// The texts of the messages recorded, each of which must have `w` as its
// parent.
std::vector<std::string> MessageTexts(const MessageRecorder& messages, const wxWindow* w) {
  std::vector<std::string> texts;
  for (const MessageBox& message : messages.Messages()) {
    texts.push_back(message.text.utf8_string());
    EXPECT_EQ(message.parent, w);
  }
  return texts;
}

// A memory-image file of a conductivity logger's memory.
std::string ConductivityImage(const CondRainImage& image, uint32_t serial = 0x123456) {
  HexFileDesc desc;
  std::copy_n("QHEX", 4, desc.magic);
  desc.hw_ver = 2;
  desc.type_code = 60;
  desc.fw_ver = 1.1f;
  desc.serial_no = serial;
  uint8_t header[hex_file_handler::kHeaderSize];
  hex_file_handler::EncodeHeader(desc, header);
  const std::vector<uint8_t>& memory = image.Memory();
  return std::string(header, header + sizeof header) + std::string(memory.begin(), memory.end());
}

class ReportsTest : public SimWindowTest {
 protected:
  void SetUp() override {
    SimWindowTest::SetUp();
    const char* tz = std::getenv("TZ");
    m_oldTz = tz ? tz : "";
    setenv("TZ", "UTC", 1);
    tzset();
    DataFileClock::SetSource([] { return kNow; });
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + m_mail.File("urls") +
                               "'\nexit 0\n";
    ASSERT_TRUE(WriteFileBytes(m_mail.File("recorder"), script, 0755));
    setenv("MAILER", m_mail.File("recorder").c_str(), 1);
    SetMailClientCommand("xdg-email", 10000);
  }
  void TearDown() override {
    unsetenv("MAILER");
    SetMailClientCommand("", 0);
    DataFileClock::SetSource(nullptr);
    if (m_oldTz.empty())
      unsetenv("TZ");
    else
      setenv("TZ", m_oldTz.c_str(), 1);
    tzset();
    SimWindowTest::TearDown();
  }

  std::string Urls() const {
    std::string text = ReadFileBytes(m_mail.File("urls"));
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  std::string Data(const std::string& name) const { return m_data.File(name); }

  // The one port a window opened on PlugPort() lists, which leads to the
  // logger plugged into it last.
  std::string PlugPort() const { return m_dir.File("port"); }
  void Plug(const SimLogger& logger) const {
    const std::string port = PlugPort();
    std::remove(port.c_str());
    ASSERT_EQ(symlink(logger.Path().c_str(), port.c_str()), 0) << std::strerror(errno);
  }
  // Plugs `logger` in and opens `*w` on PlugPort(), whose "Run Diagnostics"
  // on it passes with no box and enables the calibration report.
  void RunOnPlugged(const SimLogger& logger, DiagnosticMain** w) {
    Plug(logger);
    ErrorBoxRecorder boxes;
    *w = Open({PlugPort()});
    {
      RunRecorder run(*w);
      Press(*w);
    }
    ASSERT_TRUE(boxes.Boxes().empty());
    ASSERT_TRUE((*w)->CalReportButton->IsEnabled());
  }

  // Presses "Email Report" on `w`, saves the diagnostic report under its
  // default name for `serial`, and checks the mail: that report, and the
  // calibration report `calibration` unless it is empty.
  void ExpectEmailReport(DiagnosticMain* w, const std::string& serial,
                         const std::string& calibration) {
    ScriptedModal dialogs({Contact()});
    const std::string report = Data(serial + "_Report.txt");
    ScriptedFileChooser save({wxString::FromUTF8(report)});
    Press(w, DiagnosticMain::ID_EMAIL_REPORT);
    std::string expected = "mailto:support@example.com?subject=Datalogger%20Diagnostic%20Report-" +
                           serial + "&attach=" + UrlEncoded(Resolved(report));
    if (!calibration.empty()) expected += "&attach=" + UrlEncoded(Resolved(calibration));
    EXPECT_EQ(Urls(), expected);
  }

  TempDir m_mail;
  std::string m_oldTz;
};

TEST_F(ReportsTest, CreateReportAfterAQzriiRunWritesTheLabelsAndTheRowsThatRan) {
  auto logger = Qzrii(2.006f, 12345);
  logger->device->SetSelfTestResult({0x04, 0x01});  // boot loader and battery failed
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({logger->Path()});
  {
    RunRecorder run(w);
    Press(w);
  }
  ASSERT_TRUE(boxes.Boxes().empty());
  const std::string path = Data("chosen.txt");
  ScriptedModal dialogs({Contact()});
  ScriptedFileChooser save({wxString::FromUTF8(path)});
  Press(w, DiagnosticMain::ID_CREATE_REPORT);
  EXPECT_TRUE(boxes.Boxes().empty());

  ASSERT_EQ(dialogs.Shown().size(), 1u);
  EXPECT_EQ(dialogs.Shown()[0].className, "CreateReport");
  EXPECT_EQ(dialogs.Shown()[0].id, 10014);
  EXPECT_EQ(dialogs.Shown()[0].title, "Create Report");
  EXPECT_EQ(dialogs.Shown()[0].parent, w);
  ASSERT_EQ(save.Requests().size(), 1u);
  EXPECT_EQ(save.Requests()[0].message, "Save Report As...");
  EXPECT_EQ(save.Requests()[0].defaultDir, "");
  EXPECT_EQ(save.Requests()[0].defaultFile, wxString::FromUTF8(Data("12345_Report.txt")));
  EXPECT_EQ(save.Requests()[0].wildcard, "txt files (*.txt)|*.txt");
  EXPECT_EQ(save.Requests()[0].style, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  EXPECT_EQ(w->ReportPath, wxString::FromUTF8(path));

  const std::vector<std::string> expected = {
      "Date=2020/09/13 12:26:40",
      "Name=Jo",
      "Company=Acme & Co",
      "PhoneNo=1234567890",
      "FaxNo=",
      "Email=jo@example.com",
      "Serial Number: 12345",
      w->ModelLabel->GetLabelText().utf8_string(),
      "Firmware Version: 2.006TQ",
      w->BatteryVoltageLabel->GetLabelText().utf8_string(),
      w->ChargeLevelLabel->GetLabelText().utf8_string(),
      "Level: 12.346m",
      "Temperature: 21.5\xC2\xB0" "C",
      "",
      "Max. Record Temperature: 31.250 Deg C",
      "Min. Record Temperature: -2.500 Deg C",
      "Max. Record Pressure: 14.500 psi",
      "Elapsed Time: 4321 second(s)",
      w->SelfTestRowsUi[0].Label->GetLabelText().utf8_string() + "Failed",
      w->SelfTestRowsUi[1].Label->GetLabelText().utf8_string() + "Passed",
      w->SelfTestRowsUi[2].Label->GetLabelText().utf8_string() + "Passed",
      "Logging Memory Test " + std::string(39, '.') + "Passed",
      w->SelfTestRowsUi[6].Label->GetLabelText().utf8_string() + "Passed",
      w->SelfTestRowsUi[7].Label->GetLabelText().utf8_string() + "Passed",
      w->SelfTestRowsUi[10].Label->GetLabelText().utf8_string() + "Failed",
  };
  EXPECT_EQ(Lines(ReadFileBytes(path)), expected);
  EXPECT_TRUE(Urls().empty());
}

// Logger A passes its self-test; then a run whose self-test fails with -210
// after its attach. When that run was another logger's, the rows show no
// result and neither report button is enabled while the labels name it
// without a self-test of it; once a run of it passes, its report names it
// and holds its own rows, in the file "Create Report" writes and in the one
// "Email Report" mails. A's own failed run keeps A's rows in A's report.
TEST_F(ReportsTest, AReportHoldsTheSelfTestOfTheLoggerItNames) {
  const struct {
    const char* what;
    bool other;
    size_t failedLines;
  } cases[] = {
      {"another logger", true, 2},
      {"the same logger", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DestroyTopLevelWindows();
    auto a = Qzrii(2.006f, 11111);
    auto b = Qzrii(2.006f, 22222);
    b->device->SetSelfTestResult({0x04, 0x01});  // boot loader and battery failed
    ErrorBoxRecorder boxes;
    DiagnosticMain* w = Open({a->Path(), b->Path()});
    {
      RunRecorder run(w);
      Press(w);
    }
    ASSERT_TRUE(boxes.Boxes().empty());
    const std::string marks = Marks(w);
    SimLogger& second = c.other ? *b : *a;
    w->PortChoice->SetSelection(c.other ? 1 : 0);
    second.engine->SetLetterFault('Z', SimFault::BadCrc());
    {
      RunRecorder run(w);
      Press(w);
    }
    ASSERT_EQ(Codes(boxes), std::vector<int>{-210});
    // The same logger's rows keep the state of its last good run.
    EXPECT_EQ(Marks(w), c.other ? "------------" : marks);
    EXPECT_EQ(w->CreateReportButton->IsEnabled(), !c.other);
    EXPECT_EQ(w->EmailReportButton->IsEnabled(), !c.other);
    if (c.other) {
      second.engine->ClearFaults();
      {
        RunRecorder run(w);
        Press(w);
      }
      ASSERT_EQ(Codes(boxes), std::vector<int>{-210});
      EXPECT_NE(Marks(w), marks);
    }
    const std::string serial = c.other ? "22222" : "11111";
    const std::string path = Data(serial + "_Report.txt");
    for (int button : {DiagnosticMain::ID_CREATE_REPORT, DiagnosticMain::ID_EMAIL_REPORT}) {
      SCOPED_TRACE(button);
      ASSERT_TRUE(wxWindow::FindWindowById(button, w)->IsEnabled());
      ScriptedModal dialogs({Contact()});
      ScriptedFileChooser save({wxString::FromUTF8(path)});
      Press(w, button);
      const std::vector<std::string> lines = Lines(ReadFileBytes(path));
      ASSERT_GT(lines.size(), 6u);
      EXPECT_EQ(lines[6], "Serial Number: " + serial);
      const auto endsWith = [](const std::string& line, const char* end) {
        const std::string tail = line.size() >= 6 ? line.substr(line.size() - 6) : "";
        return tail == end;
      };
      const auto passed = std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return endsWith(l, "Passed"); });
      const auto failed = std::count_if(lines.begin(), lines.end(),
                                        [&](const std::string& l) { return endsWith(l, "Failed"); });
      EXPECT_EQ(size_t(passed + failed), 7u);
      EXPECT_EQ(size_t(failed), c.failedLines);
    }
    EXPECT_NE(Urls().find(UrlEncoded(Resolved(path))), std::string::npos) << Urls();
  }
}

// Two loggers of different kinds, A then B on one window, B's run meeting
// a failed reading, a failed diagnostic read, both or neither, and its
// self-test passing. B's labels and B's report are those a window that
// never saw A shows for the same run of B, and hold none of A's texts.
enum class Kind { kSecondGenerationLevel, kFirstGenerationLevel, kConductivity };
enum class Fails { kReading, kDiagnosticRead, kBoth, kNothing };

struct ShownLoggerCase {
  Kind a;
  Kind b;
  Fails fails;
};

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kSecondGenerationLevel: return "SecondGenerationLevel";
    case Kind::kFirstGenerationLevel: return "FirstGenerationLevel";
    case Kind::kConductivity: return "Conductivity";
  }
  return "";
}

const char* FailsName(Fails fails) {
  switch (fails) {
    case Fails::kReading: return "ReadingFails";
    case Fails::kDiagnosticRead: return "DiagnosticReadFails";
    case Fails::kBoth: return "BothFail";
    case Fails::kNothing: return "NothingFails";
  }
  return "";
}

void PrintTo(const ShownLoggerCase& c, std::ostream* os) {
  *os << KindName(c.a) << " then " << KindName(c.b) << ", " << FailsName(c.fails);
}

std::vector<ShownLoggerCase> ShownLoggerCases() {
  const std::pair<Kind, Kind> pairs[] = {
      {Kind::kSecondGenerationLevel, Kind::kFirstGenerationLevel},
      {Kind::kFirstGenerationLevel, Kind::kSecondGenerationLevel},
      {Kind::kSecondGenerationLevel, Kind::kConductivity},
      {Kind::kConductivity, Kind::kSecondGenerationLevel},
      {Kind::kFirstGenerationLevel, Kind::kConductivity},
      {Kind::kConductivity, Kind::kFirstGenerationLevel},
  };
  std::vector<ShownLoggerCase> cases;
  for (const auto& [a, b] : pairs)
    for (Fails fails : {Fails::kReading, Fails::kDiagnosticRead, Fails::kBoth, Fails::kNothing})
      cases.push_back({a, b, fails});
  return cases;
}

class ReportOfShownLoggerTest : public ReportsTest,
                                public testing::WithParamInterface<ShownLoggerCase> {
 protected:
  // A logger of `kind`; `own` gives it readings, extremes and a counter no
  // other logger of the test has.
  static std::unique_ptr<SimLogger> Make(Kind kind, bool own) {
    std::unique_ptr<SimLogger> logger;
    const uint32_t(*diag)[5] = &kFirstGenDiag;
    switch (kind) {
      case Kind::kSecondGenerationLevel:
        // Firmware 2.007: its counter is an estimate, where the others'
        // is an elapsed time.
        logger = Qzrii(2.007f, 22222);
        diag = &kNGDiag;
        break;
      case Kind::kFirstGenerationLevel: logger = Qzri(2.006f, "ZXXXXXXX", 11111); break;
      case Kind::kConductivity: logger = Cxqp(); break;
    }
    if (own) {
      logger->device->SetReading(kind == Kind::kConductivity
                                     ? "+7.250\xB0" "C+3.2100m+777.00\xB5S/cm\r"
                                     : "+7.250\xB0" "C+3.2100m\r");
      PutExtremes(*logger->device, *diag, {-7.75f, 41.5f, 22.25f, 987.5f, 765});
    }
    return logger;
  }

  // "Run Diagnostics" on the logger at `port`, with the failures `fails`
  // names; the self-test passes.
  static void Run(DiagnosticMain* w, int port, SimLogger& logger, Fails fails) {
    logger.engine->ClearFaults();
    logger.engine->ClearRequests();
    if (fails == Fails::kReading || fails == Fails::kBoth)
      logger.engine->SetLetterFault('A', SimFault::BadCrc());
    // The attach reads memory too: the diagnostic read fails from the
    // first wait after the reading went out.
    bool armed = fails != Fails::kDiagnosticRead && fails != Fails::kBoth;
    SetSleepHook([&](uint32_t) {
      if (armed) return;
      for (const SimRequest& r : logger.engine->Requests()) {
        if (r.Command() != 'A') continue;
        logger.engine->SetLetterFault('C', SimFault::BadCrc());
        armed = true;
        break;
      }
    });
    ErrorBoxRecorder boxes;
    w->PortChoice->SetSelection(port);
    Press(w);
    ClearSleepHook();
    logger.engine->ClearFaults();
    const size_t failures = fails == Fails::kBoth ? 2 : fails == Fails::kNothing ? 0 : 1;
    EXPECT_EQ(boxes.Boxes().size(), failures);
    EXPECT_FALSE(logger.SelfTests().empty());
  }

  // The reading and diagnostic labels.
  static std::array<const wxStaticText*, 9> ReadLabels(DiagnosticMain* w) {
    return {w->Reading1Label,       w->Reading2Label,       w->Reading3Label,
            w->MaxTemperatureLabel, w->MinTemperatureLabel, w->MaxPressureLabel,
            w->MaxConductivityLabel, w->EstimateLabel,      w->ElapsedTimeLabel};
  }
  // Their texts, each with whether it is shown.
  static std::vector<std::string> Labels(DiagnosticMain* w) {
    std::vector<std::string> labels;
    for (const wxStaticText* label : ReadLabels(w))
      labels.push_back(label->GetLabelText().utf8_string() + (label->IsShown() ? "" : " (hidden)"));
    return labels;
  }

  // The lines "Create Report" writes now.
  std::vector<std::string> Report(DiagnosticMain* w) {
    EXPECT_TRUE(w->CreateReportButton->IsEnabled());
    const std::string path = Data("report.txt");
    ScriptedModal dialogs({Contact()});
    ScriptedFileChooser save({wxString::FromUTF8(path)});
    Press(w, DiagnosticMain::ID_CREATE_REPORT);
    return Lines(ReadFileBytes(path));
  }
};

TEST_P(ReportOfShownLoggerTest, BsLabelsAndReportHoldNothingOfA) {
  const ShownLoggerCase& c = GetParam();
  auto b = Make(c.b, false);

  DiagnosticMain* fresh = Open({b->Path()});
  Run(fresh, 0, *b, c.fails);
  const std::vector<std::string> labelsOfB = Labels(fresh);
  const std::vector<std::string> reportOfB = Report(fresh);
  DestroyTopLevelWindows();

  auto a = Make(c.a, true);
  DiagnosticMain* w = Open({a->Path(), b->Path()});
  Run(w, 0, *a, Fails::kNothing);
  std::vector<std::string> textsOfA;
  for (const wxStaticText* label : ReadLabels(w))
    if (!label->GetLabelText().empty()) textsOfA.push_back(label->GetLabelText().utf8_string());
  Run(w, 1, *b, c.fails);
  const std::vector<std::string> labels = Labels(w);
  const std::vector<std::string> report = Report(w);

  EXPECT_EQ(labels, labelsOfB);
  EXPECT_EQ(report, reportOfB);
  for (const std::string& text : textsOfA) {
    EXPECT_EQ(std::count(labels.begin(), labels.end(), text), 0) << text;
    EXPECT_EQ(std::count(labels.begin(), labels.end(), text + " (hidden)"), 0) << text;
    EXPECT_EQ(std::count(report.begin(), report.end(), text), 0) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(
    AThenB, ReportOfShownLoggerTest, testing::ValuesIn(ShownLoggerCases()),
    [](const testing::TestParamInfo<ShownLoggerCase>& info) {
      return std::string(KindName(info.param.a)) + "Then" + KindName(info.param.b) + "_" +
             FailsName(info.param.fails);
    });

// Right after start: the labels as the window opens, no row line (no test
// ran), the default serial number in name and subject.
TEST_F(ReportsTest, EmailReportRightAfterStart) {
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({});
  ScriptedModal dialogs({Contact()});
  const std::string path = Data("-1_Report.txt");
  ScriptedFileChooser save({wxString::FromUTF8(path)});
  Press(w, DiagnosticMain::ID_EMAIL_REPORT);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(save.Requests()[0].defaultFile, wxString::FromUTF8(path));
  const std::vector<std::string> lines = Lines(ReadFileBytes(path));
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[6], "Serial Number:");
  EXPECT_EQ(lines[7], "Model Number:");
  EXPECT_EQ(Urls(), "mailto:support@example.com?subject=Datalogger%20Diagnostic%20Report--1"
                    "&attach=" + UrlEncoded(Resolved(path)));
}

TEST_F(ReportsTest, CancelInEitherDialogWritesAndMailsNothing) {
  for (int cancelled : {0, 1}) {
    SCOPED_TRACE(cancelled);
    ErrorBoxRecorder boxes;
    DiagnosticMain* w = Open({});
    ScriptedModal dialogs(
        {cancelled == 0 ? ScriptedModal::Answer([](wxDialog&) { return int(wxID_CANCEL); })
                        : Contact()});
    ScriptedFileChooser save(cancelled == 0 ? std::vector<wxString>{}
                                            : std::vector<wxString>{""});
    Press(w, DiagnosticMain::ID_EMAIL_REPORT);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_FALSE(wxFileExists(Data("-1_Report.txt")));
    EXPECT_TRUE(Urls().empty());
    DestroyTopLevelWindows();
  }
}

// A report that cannot be written is not mailed.
TEST_F(ReportsTest, AReportPathThatIsAFolderGivesTheBoxAndNoMail) {
  ASSERT_TRUE(wxMkdir(Data("folder.txt")));
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({});
  ScriptedModal dialogs({Contact()});
  ScriptedFileChooser save({wxString::FromUTF8(Data("folder.txt"))});
  Press(w, DiagnosticMain::ID_EMAIL_REPORT);
  ASSERT_EQ(Codes(boxes), std::vector<int>{-400});
  EXPECT_TRUE(wxDirExists(Data("folder.txt")));
  EXPECT_TRUE(Urls().empty());
}

// Paths go to the file system and to the mail client as they are.
TEST_F(ReportsTest, AFolderNameAbove127IsKeptInFileAndMail) {
  const std::string folder = Data("Pr\xC3\xBC" "fung-\xC3\xA9");
  ASSERT_TRUE(wxMkdir(wxString::FromUTF8(folder)));
  SetDataFolder(folder);
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({});
  ScriptedModal dialogs({Contact()});
  const wxString path = wxString::FromUTF8(folder + "/-1_Report.txt");
  ScriptedFileChooser save({path});
  Press(w, DiagnosticMain::ID_EMAIL_REPORT);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_FALSE(ReadFileBytes(folder + "/-1_Report.txt").empty());
  EXPECT_NE(Urls().find("/Pr%C3%BCfung-%C3%A9/-1%5FReport.txt"), std::string::npos) << Urls();
}

// The conductivity logger's calibration ring read from the slot it names
// onward, the report of its records, and the mail that then carries both
// reports.
TEST_F(ReportsTest, CalibrationReportReadsTheRingAndGoesWithTheMail) {
  auto logger = Cxqp();
  static_cast<CondRainLogger&>(*logger->device).SetNewestCalAddress(0x3FFC0);
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({logger->Path()});
  {
    RunRecorder run(w);
    Press(w);
  }
  ASSERT_TRUE(w->CalReportButton->IsEnabled());
  const int serial = w->ShownSerial();
  const std::string cal = Data(std::to_string(serial) + "_CalReport.txt");
  logger->engine->ClearRequests();
  std::vector<uint32_t> waits;
  SetSleepHook([&](uint32_t ms) { waits.push_back(ms); });
  {
    ScriptedFileChooser save({wxString::FromUTF8(cal)});
    Press(w, DiagnosticMain::ID_CAL_REPORT);
    EXPECT_EQ(save.Requests()[0].defaultFile, wxString::FromUTF8(cal));
    EXPECT_EQ(save.Requests()[0].style, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  }
  ClearSleepHook();
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(w->CalReportPath, wxString::FromUTF8(cal));
  EXPECT_EQ(wxWindow::FindWindowById(10086, w), nullptr);

  std::vector<uint32_t> addresses;
  for (const SimRequest& r : logger->engine->Requests())
    if (r.Command() == 'C' && r.frame.size() == 9 && r.frame[3] == 0x3F)
      addresses.push_back(uint32_t(r.frame[4]) << 16 | uint32_t(r.frame[5]) << 8 | r.frame[6]);
  std::vector<uint32_t> ring = {0x3FFC0};
  for (uint32_t k = 0; k < 15; ++k) ring.push_back(0x3FC00 + 64 * k);
  EXPECT_EQ(addresses, ring);
  EXPECT_GE(std::count(waits.begin(), waits.end(), 50u), 16);

  const std::vector<std::string> lines = Lines(ReadFileBytes(cal));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], kRule);
  EXPECT_EQ(lines[1], "Logger Serial Number: " + std::to_string(serial));
  // Twelve records of the sixteen slots, each in its block of 13 lines.
  EXPECT_EQ(lines.size(), 2u + 12u * 13u);
  EXPECT_EQ(lines[3], "Calibration Date: " + std::string("July 29, 2023 04:26:40"));

  // "Email Report" takes the calibration report of the default name along.
  ScriptedModal dialogs({Contact()});
  const std::string report = Data(std::to_string(serial) + "_Report.txt");
  ScriptedFileChooser save({wxString::FromUTF8(report)});
  Press(w, DiagnosticMain::ID_EMAIL_REPORT);
  EXPECT_EQ(Urls(), "mailto:support@example.com?subject=Datalogger%20Diagnostic%20Report-" +
                        std::to_string(serial) + "&attach=" + UrlEncoded(Resolved(report)) +
                        "&attach=" + UrlEncoded(Resolved(cal)));
}

TEST_F(ReportsTest, CalibrationReportFailuresAreShown) {
  auto logger = Cxqp();
  ASSERT_TRUE(WriteFileBytes(Data("plain"), "x"));
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({logger->Path()});
  {
    RunRecorder run(w);
    Press(w);
  }
  ASSERT_TRUE(boxes.Boxes().empty());
  {
    ScriptedFileChooser save({wxString::FromUTF8(Data("plain/cal.txt"))});
    SetSleepHook([](uint32_t) {});
    Press(w, DiagnosticMain::ID_CAL_REPORT);
    ClearSleepHook();
  }
  EXPECT_EQ(Codes(boxes), std::vector<int>{-400});

  // The fifth slot read fails: its box, and the records before it stay.
  boxes.Clear();
  size_t reads = 0;
  {
    ScriptedFileChooser save({wxString::FromUTF8(Data("cal.txt"))});
    // Four good reads, then silence.
    SetSleepHook([&](uint32_t ms) {
      if (ms != 50) return;
      if (++reads == 5) logger->engine->SetStandingFault(SimFault::Silence());
    });
    Press(w, DiagnosticMain::ID_CAL_REPORT);
    ClearSleepHook();
  }
  logger->engine->ClearFaults();
  EXPECT_EQ(Codes(boxes), std::vector<int>{-200});
  const std::vector<std::string> lines = Lines(ReadFileBytes(Data("cal.txt")));
  EXPECT_GE(lines.size(), 2u);
  EXPECT_EQ((lines.size() - 2) % 13, 0u);
}

// The calibration report reads the model of the last attach: once a split
// or a failed run replaced it, the button goes.
TEST_F(ReportsTest, TheCalibrationReportGoesWithTheAttachedModel) {
  auto logger = Cxqp();
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({logger->Path()});
  {
    RunRecorder run(w);
    Press(w);
  }
  ASSERT_TRUE(w->CalReportButton->IsEnabled());
  w->ParseHexDumpFile(wxString::FromUTF8(Data("missing.hex")));
  EXPECT_TRUE(w->CalReportButton->IsEnabled()) << "an image that did not open changed nothing";
  CondRainImage image(CondRainImage::kConductivity);
  image.PutCxSettings(CxBlock{});
  ASSERT_TRUE(WriteFileBytes(Data("cx.hex"), ConductivityImage(image)));
  ScriptedModal list({[](wxDialog&) { return int(wxID_OK); }});
  w->ParseHexDumpFile(wxString::FromUTF8(Data("cx.hex")));
  EXPECT_FALSE(w->CalReportButton->IsEnabled());
  EXPECT_FALSE(w->LoggerAttached());
}

// The calibration records are read from whichever logger is on the port.
// Once another conductivity logger took the place of the one the window
// shows, the button asks it for its identity, refuses with a message to run
// the diagnostics first, and writes nothing: no path is asked for, no file
// is left, no slot is read. The shown logger back on the port gets its
// report.
TEST_F(ReportsTest, TheCalibrationReportIsMadeOnlyForTheLoggerTheWindowShows) {
  auto a = Cxqp();
  auto b = OtherConductivityLogger();
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = nullptr;
  ASSERT_NO_FATAL_FAILURE(RunOnPlugged(*a, &w));
  const std::string serial = std::to_string(w->ShownSerial());

  Plug(*b);
  SetSleepHook([](uint32_t) {});
  {
    MessageRecorder messages;
    ScriptedFileChooser none({});
    Press(w, DiagnosticMain::ID_CAL_REPORT);
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text,
              "The logger on the port is not the one the window shows. Run Diagnostics on it "
              "first.");
    EXPECT_EQ(messages.Messages()[0].parent, w);
  }
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(std::filesystem::is_empty(m_data.Path()));
  std::string asked;
  for (const SimRequest& r : b->engine->Requests()) asked += r.Command();
  EXPECT_NE(asked.find('K'), std::string::npos) << asked;
  // The walk starts at the newest record's address, which O answers.
  EXPECT_EQ(asked.find('O'), std::string::npos) << asked;
  EXPECT_EQ(w->SerialNumberLabel->GetLabelText(), "Serial Number: " + serial);
  EXPECT_TRUE(w->CalReportButton->IsEnabled());

  Plug(*a);
  const std::string cal = Data(serial + "_CalReport.txt");
  {
    ScriptedFileChooser save({wxString::FromUTF8(cal)});
    Press(w, DiagnosticMain::ID_CAL_REPORT);
    EXPECT_EQ(save.Requests()[0].defaultFile, wxString::FromUTF8(cal));
  }
  ClearSleepHook();
  EXPECT_TRUE(boxes.Boxes().empty());
  const std::vector<std::string> lines = Lines(ReadFileBytes(cal));
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines[1], "Logger Serial Number: " + serial);
}

// The logger on the port can change while the save dialog is open: the
// slots are read only once the logger on the port proved again, after the
// path was chosen, to be the one the window shows. Another conductivity
// logger put in its place meanwhile gets the same refusal as before the
// dialog, neither logger is asked for a slot, and the chosen path keeps what
// it held: nothing, or an earlier report.
TEST_F(ReportsTest, ALoggerSwappedWhileTheSaveDialogIsOpenIsRefused) {
  const struct {
    const char* what;
    const char* earlier;  // the file at the chosen path before, if any
  } cases[] = {{"no file at the path", nullptr}, {"an earlier report at the path", "earlier\r\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DestroyTopLevelWindows();
    auto a = Cxqp();
    auto b = OtherConductivityLogger();
    DiagnosticMain* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(RunOnPlugged(*a, &w));
    ErrorBoxRecorder boxes;
    const std::string cal = Data("cal.txt");
    std::remove(cal.c_str());
    if (c.earlier) {
      ASSERT_TRUE(WriteFileBytes(cal, c.earlier));
    }

    SetSleepHook([](uint32_t) {});
    {
      MessageRecorder messages;
      ScriptedFileChooser save({wxString::FromUTF8(cal)});
      // B takes A's place while the dialog is open, after A passed the
      // check before it.
      FileChooser answer;
      answer = SetFileChooser([&](const FileRequest& request) {
        Plug(*b);
        a->engine->ClearRequests();
        b->engine->ClearRequests();
        return answer(request);
      });
      Press(w, DiagnosticMain::ID_CAL_REPORT);
      SetFileChooser(std::move(answer));
      EXPECT_EQ(save.Requests().size(), 1u);
      EXPECT_EQ(MessageTexts(messages, w), std::vector<std::string>{kOtherLoggerRefusal});
    }
    ClearSleepHook();
    EXPECT_TRUE(boxes.Boxes().empty());
    for (const SimLogger* logger : {a.get(), b.get()}) {
      const std::vector<SimRequest> requests = logger->engine->Requests();
      EXPECT_EQ(std::count_if(requests.begin(), requests.end(), ReadsCalibration), 0);
    }
    if (c.earlier) {
      EXPECT_EQ(ReadFileBytes(cal), c.earlier);
    } else {
      EXPECT_FALSE(wxFileExists(cal));
    }
  }
}

// Every slot read opens the port anew, so the logger on it can change
// between two reads. The report is written only once the logger on the
// port, asked again after the last read, proved to be the one the window
// shows: another logger put in its place during the reads gets the same
// refusal as before the dialog, its reads and A's make no report, the path
// holds none (an earlier report there was the one this report replaces),
// and "Email Report" mails no calibration report. The reads keep one port
// cycle each, with no identification between them.
TEST_F(ReportsTest, ALoggerSwappedDuringTheSlotReadsIsRefused) {
  const struct {
    const char* what;
    std::unique_ptr<SimLogger> (*other)();
    long after;           // the slot reads A answered before the swap
    const char* earlier;  // the file at the path before, if any
  } cases[] = {
      {"another conductivity logger after one read", OtherConductivityLogger, 1, nullptr},
      {"another conductivity logger after eight reads", OtherConductivityLogger, 8, nullptr},
      {"a level logger of the same serial after one read",
       [] { return Qzrii(2.006f, 0x123456); }, 1, nullptr},
      {"another conductivity logger after eight reads, an earlier report at the path",
       OtherConductivityLogger, 8, "earlier\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DestroyTopLevelWindows();
    std::remove(m_mail.File("urls").c_str());
    auto a = Cxqp();
    auto b = c.other();
    DiagnosticMain* w = nullptr;
    ASSERT_NO_FATAL_FAILURE(RunOnPlugged(*a, &w));
    ErrorBoxRecorder boxes;
    const std::string serial = std::to_string(w->ShownSerial());
    const std::string cal = Data(serial + "_CalReport.txt");
    std::remove(cal.c_str());
    if (c.earlier) {
      ASSERT_TRUE(WriteFileBytes(cal, c.earlier));
    }
    a->engine->ClearRequests();

    // B takes A's place in the pause after A's n-th slot read, while that
    // read's port is still open: the next read opens the port on B.
    bool swapped = false;
    SetSleepHook([&](uint32_t) {
      const std::vector<SimRequest> requests = a->engine->Requests();
      if (!swapped && std::count_if(requests.begin(), requests.end(), ReadsCalSlot) == c.after) {
        Plug(*b);
        swapped = true;
      }
    });
    {
      MessageRecorder messages;
      ScriptedFileChooser save({wxString::FromUTF8(cal)});
      Press(w, DiagnosticMain::ID_CAL_REPORT);
      EXPECT_EQ(MessageTexts(messages, w), std::vector<std::string>{kOtherLoggerRefusal});
    }
    ClearSleepHook();
    ASSERT_TRUE(swapped);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_FALSE(wxFileExists(cal));

    // B answered the rest of the sixteen reads, and was asked who it is
    // only after the last of them; A was not asked after its first read.
    const std::vector<SimRequest> fromA = a->engine->Requests();
    const auto firstRead = std::find_if(fromA.begin(), fromA.end(), ReadsCalSlot);
    EXPECT_EQ(std::count_if(firstRead, fromA.end(), AsksIdentity), 0);
    const std::vector<SimRequest> fromB = b->engine->Requests();
    EXPECT_EQ(std::count_if(fromB.begin(), fromB.end(), ReadsCalSlot), 16 - c.after);
    const auto lastRead = std::find_if(fromB.rbegin(), fromB.rend(), ReadsCalSlot);
    EXPECT_EQ(std::count_if(lastRead, fromB.rend(), AsksIdentity), 0);
    EXPECT_EQ(std::count_if(fromB.rbegin(), lastRead, AsksIdentity), 1);

    ExpectEmailReport(w, serial, std::string());
  }
}

// "Email Report" takes along the calibration report of the default name,
// which only a conductivity logger writes: a level logger of the same
// serial number mails its own report alone.
TEST_F(ReportsTest, OnlyAConductivityLoggerMailsTheCalibrationReportOfItsSerial) {
  const struct {
    const char* what;
    int port;
    bool calibration;
  } cases[] = {
      {"the conductivity logger", 0, true},
      {"a level logger of its serial number", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DestroyTopLevelWindows();
    std::remove(m_mail.File("urls").c_str());
    auto conductivity = Cxqp();
    auto level = Qzrii(2.006f, 0x123456);
    ErrorBoxRecorder boxes;
    DiagnosticMain* w = Open({conductivity->Path(), level->Path()});
    {
      RunRecorder run(w);
      Press(w);
    }
    ASSERT_TRUE(w->CalReportButton->IsEnabled());
    const std::string serial = std::to_string(w->ShownSerial());
    const std::string cal = Data(serial + "_CalReport.txt");
    {
      ScriptedFileChooser save({wxString::FromUTF8(cal)});
      SetSleepHook([](uint32_t) {});
      Press(w, DiagnosticMain::ID_CAL_REPORT);
      ClearSleepHook();
    }
    ASSERT_TRUE(wxFileExists(cal));
    w->PortChoice->SetSelection(c.port);
    {
      RunRecorder run(w);
      Press(w);
    }
    ASSERT_TRUE(boxes.Boxes().empty());
    ASSERT_EQ(std::to_string(w->ShownSerial()), serial);

    ExpectEmailReport(w, serial, c.calibration ? cal : std::string());
  }
}

// After a split of another logger's image, names and subject keep the
// serial number the labels show.
TEST_F(ReportsTest, ASplitLeavesTheShownSerialInNamesAndSubject) {
  auto logger = Qzrii(2.006f, 12345);
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({logger->Path()});
  {
    RunRecorder run(w);
    Press(w);
  }
  CondRainImage image(CondRainImage::kConductivity);
  CxBlock block;
  block.serial = 777;
  image.PutCxSettings(block);
  ASSERT_TRUE(WriteFileBytes(Data("cx.hex"), ConductivityImage(image, 777)));
  {
    ScriptedModal list({[](wxDialog&) { return int(wxID_OK); }});
    w->ParseHexDumpFile(wxString::FromUTF8(Data("cx.hex")));
  }
  ASSERT_EQ(w->Manager.LoggerObj->CurrentSettings.SerialNum, 777);
  ScriptedModal dialogs({Contact()});
  ScriptedFileChooser save({wxString::FromUTF8(Data("12345_Report.txt"))});
  Press(w, DiagnosticMain::ID_EMAIL_REPORT);
  EXPECT_EQ(save.Requests()[0].defaultFile, wxString::FromUTF8(Data("12345_Report.txt")));
  EXPECT_NE(Urls().find("Report-12345&"), std::string::npos) << Urls();
}

// Empty slots print nothing, and the walk still reads no more than the
// sixteen slots.
TEST_F(ReportsTest, EmptySlotsPrintNothingAndTheWalkStopsAtSixteen) {
  const struct {
    const char* what;
    int records;  // in the slot the walk starts at
    size_t lines;
  } cases[] = {{"all empty", 0, 2}, {"one record", 1, 2 + 13}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto device = std::make_unique<CondRainLogger>(CondRainLogger::Conductivity());
    CondRainImage image(CondRainImage::kConductivity);
    image.PutCxSettings(CxBlock{});
    for (unsigned k = 0; k < 16; ++k) image.EraseCalSlot(k);
    if (c.records) image.PutCalRecord(3, 1700000000);
    device->LoadMemory(image.Memory());
    device->SetNewestCalAddress(CondRainLogger::kCalRing + 3 * CondRainLogger::kCalSlot);
    device->SetReading("+21.500\xB0" "C+1.2345m+512.00\xB5S/cm\r");
    auto logger = std::make_unique<SimLogger>(std::move(device));
    ErrorBoxRecorder boxes;
    DiagnosticMain* w = Open({logger->Path()});
    {
      RunRecorder run(w);
      Press(w);
    }
    ASSERT_TRUE(w->CalReportButton->IsEnabled());
    logger->engine->ClearRequests();
    {
      ScriptedFileChooser save({wxString::FromUTF8(Data("cal.txt"))});
      SetSleepHook([](uint32_t) {});
      Press(w, DiagnosticMain::ID_CAL_REPORT);
      ClearSleepHook();
    }
    EXPECT_TRUE(boxes.Boxes().empty());
    size_t reads = 0;
    for (const SimRequest& r : logger->engine->Requests())
      if (r.Command() == 'C' && r.frame.size() == 9 && r.frame[3] == 0x3F) ++reads;
    EXPECT_EQ(reads, 16u);
    const std::vector<std::string> lines = Lines(ReadFileBytes(Data("cal.txt")));
    EXPECT_EQ(lines.size(), c.lines);
    if (c.records) {
      EXPECT_EQ(lines[3], "Calibration Date: November 14, 2023 22:13:20");
    }
    DestroyTopLevelWindows();
  }
}

}  // namespace
