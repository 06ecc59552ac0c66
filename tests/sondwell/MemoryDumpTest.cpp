// "Read Memory Dump" against simulated loggers: the image file byte for
// byte, the read frames, the gauge, the controls held while it runs, the
// close guard, and every way it can fail.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include "SimLoggers.h"
#include "apps/sondwell/DumpFileList.h"
#include "apps/sondwell/DumpNames.h"
#include "datafiles/tqv_file_handler.h"
#include "UiSeams.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace {

constexpr uint32_t kDumpPauseMs = 50;
constexpr size_t kHeader = 32;
constexpr size_t kBlock = 256;
constexpr size_t kViewCheckBlock = 5;

// What the window showed at each block's pause: the gauge, the enabled
// controls at the first, and an action at a chosen block.
class DumpRecorder {
 public:
  explicit DumpRecorder(DiagnosticMain* w) : m_window(w) {
    SetSleepHook([this](uint32_t ms) {
      if (ms != kDumpPauseMs || !m_window || !m_window->Gauge->IsShown()) return;
      m_gauge.push_back(m_window->Gauge->GetValue());
      if (m_gauge.size() == 1) {
        m_enabled = EnabledIds(m_window.get());
        m_range = m_window->Gauge->GetRange();
      }
      // A few yields on, the panel has been laid out around the gauge.
      if (m_gauge.size() == kViewCheckBlock) {
        // In the scrolling window's visible area, where the panel's own
        // position is the scroll offset.
        const int top = m_window->Panel->GetPosition().y + m_window->Gauge->GetPosition().y;
        const int bottom = top + m_window->Gauge->GetSize().y;
        m_gaugeInView = top >= 0 && bottom <= m_window->ScrollArea->GetClientSize().y;
      }
      if (m_action && m_gauge.size() == m_actionBlock) m_action();
    });
  }
  ~DumpRecorder() { ClearSleepHook(); }
  // `action` runs in the pause before block `block` is read.
  void At(size_t block, std::function<void()> action) {
    m_actionBlock = block;
    m_action = std::move(action);
  }
  static std::vector<int> EnabledIds(DiagnosticMain* w) {
    std::vector<int> ids;
    for (int id : {10002, 10004, 10005, 10006, 10008, 10013, 10018}) {
      wxWindow* c = wxWindow::FindWindowById(id, w);
      if (c != nullptr && c->IsEnabled()) ids.push_back(id);
    }
    return ids;
  }
  const std::vector<int>& Gauge() const { return m_gauge; }
  const std::vector<int>& EnabledAtFirstBlock() const { return m_enabled; }
  bool GaugeInView() const { return m_gaugeInView; }
  int Range() const { return m_range; }

 private:
  wxWeakRef<DiagnosticMain> m_window;
  std::vector<int> m_gauge;
  std::vector<int> m_enabled;
  bool m_gaugeInView = false;
  int m_range = 0;
  size_t m_actionBlock = 0;
  std::function<void()> m_action;
};

// The dump's read frames: from the first frame of block 0 on.
std::vector<std::vector<uint8_t>> DumpFrames(const SimLogger& logger) {
  const std::vector<uint8_t> first = {0x00, 0x63, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x93, 0x2D};
  std::vector<std::vector<uint8_t>> frames;
  for (const SimRequest& r : logger.engine->Requests()) {
    if (r.frame == first) frames.clear();
    if (r.frame == first || !frames.empty()) frames.push_back(r.frame);
  }
  return frames;
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The names of the files in a folder, in name order.
std::vector<std::string> FolderFiles(const std::string& folder) {
  wxArrayString found;
  wxDir::GetAllFiles(wxString::FromUTF8(folder), &found, wxEmptyString, wxDIR_FILES);
  std::vector<std::string> names;
  for (const wxString& file : found) names.push_back(file.AfterLast('/').utf8_string());
  std::sort(names.begin(), names.end());
  return names;
}

// The lock another program holds on a port, which keeps this one out.
class PortHeldElsewhere {
 public:
  explicit PortHeldElsewhere(const std::string& path)
      : m_fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
    EXPECT_GE(m_fd, 0) << path;
    if (m_fd >= 0) {
      EXPECT_EQ(::flock(m_fd, LOCK_EX | LOCK_NB), 0);
    }
  }
  ~PortHeldElsewhere() {
    if (m_fd >= 0) ::close(m_fd);
  }
  PortHeldElsewhere(const PortHeldElsewhere&) = delete;
  PortHeldElsewhere& operator=(const PortHeldElsewhere&) = delete;

 private:
  int m_fd;
};

// A soft limit on the size of the files this process writes, SIGXFSZ as
// `signal` says, so the write that crosses it fails; both put back on
// leaving.
class FileSizeCap {
 public:
  FileSizeCap(rlim_t bytes, FileSizeSignal signal) {
    getrlimit(RLIMIT_FSIZE, &m_old);
    sigaction(SIGXFSZ, nullptr, &m_oldAction);
    SetFileSizeSignal(signal);
    rlimit capped = m_old;
    capped.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
  }
  ~FileSizeCap() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    sigaction(SIGXFSZ, &m_oldAction, nullptr);
  }
  FileSizeCap(const FileSizeCap&) = delete;
  FileSizeCap& operator=(const FileSizeCap&) = delete;

 private:
  rlimit m_old{};
  struct sigaction m_oldAction {};
};

class MemoryDumpTest : public SimWindowTest {
 protected:
  // Presses "Read Memory Dump" with the folder chosen.
  void Dump(DiagnosticMain* w, const std::string& folder) {
    ScriptedFolderChooser chooser({wxString::FromUTF8(folder)});
    Press(w, DiagnosticMain::ID_READ_DUMP);
    ASSERT_EQ(chooser.Requests().size(), 1u);
    EXPECT_EQ(chooser.Requests()[0].message, "Choose the Destination Directory");
    EXPECT_EQ(chooser.Requests()[0].defaultPath, "");
  }

  // A good "Run Diagnostics" afterwards: the port is free again.
  void ExpectRunWorks(DiagnosticMain* w, SimLogger& logger) {
    logger.engine->ClearFaults();
    ErrorBoxRecorder boxes;
    RunRecorder run(w);
    Press(w);
    EXPECT_EQ(Codes(boxes), std::vector<int>{});
  }

  TempDir m_out;
};

TEST_F(MemoryDumpTest, TheImageIsTheHeaderAndTheWholeMemory) {
  const struct {
    const char* what;
    std::function<std::unique_ptr<SimLogger>()> make;
    const char* name;
    std::vector<uint8_t> header;
    size_t blocks;
    std::vector<uint8_t> lastFrame;
  } cases[] = {
      {"QZRI", [] { return Qzri(2.006f, "AB/CD", 12345); }, "AB_CD_12345.hex",
       {0x51, 0x48, 0x45, 0x58, 0x02, 0x00, 0x02, 0x06, 0x00, 0x30, 0x39}, 1056,
       {0x00, 0x63, 0xFF, 0xFF, 0x04, 0x1F, 0x00, 0x62, 0x64}},
      {"QZRII", [] { return Qzrii(3.004f, 12345); }, "Z10_12345.hex",
       {0x51, 0x48, 0x45, 0x58, 0x03, 0x00, 0x03, 0x04, 0x00, 0x30, 0x39}, 1024,
       {0x00, 0x63, 0xFF, 0xFF, 0x03, 0xFF, 0x00, 0x63, 0x9C}},
      {"CXQP", [] { return Cxqp(); }, nullptr, {}, 1056,
       {0x00, 0x63, 0xFF, 0xFF, 0x04, 0x1F, 0x00, 0x62, 0x64}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto logger = c.make();
    ErrorBoxRecorder boxes;
    ScriptedQuestions none({});
    std::vector<wxString> listed;
    ScriptedModal list({[&](wxDialog& d) {
      auto& files = dynamic_cast<DumpFileList&>(d);
      for (unsigned i = 0; i < files.FileList->GetCount(); ++i)
        listed.push_back(files.FileList->GetString(i));
      return int(wxID_OK);
    }});
    DiagnosticMain* w = Open({logger->Path()});
    DumpRecorder run(w);
    Dump(w, m_out.Path());
    EXPECT_EQ(Codes(boxes), std::vector<int>{});
    ASSERT_EQ(list.Shown().size(), 1u);
    EXPECT_EQ(list.Shown()[0].className, "DumpFileList");
    EXPECT_EQ(list.Shown()[0].title, "File List");
    EXPECT_EQ(list.Shown()[0].parent, w);
    // The split of the new image: each listed file is there, its samples
    // with the family's channels (three on the conductivity logger).
    for (const wxString& file : listed) EXPECT_TRUE(wxFileExists(file)) << file;
    if (c.header.empty()) {
      ASSERT_FALSE(listed.empty());
      tqv_file_handler ixa;
      ASSERT_EQ(ixa.OpenTqvFile(listed[0]), 0);
      LoggerSettings settings;
      ASSERT_EQ(ixa.ReadTqvSettings(&settings), 0);
      long seconds = 0;
      uint32_t ms = 0;
      std::vector<float> values;
      ASSERT_EQ(ixa.ReadTqvData(seconds, ms, values), 1);
      EXPECT_EQ(values.size(), 3u);
    }

    const LoggerSettings& settings = w->Manager.LoggerObj->CurrentSettings;
    const std::string name = c.name ? c.name
                                    : (ImageFileName(settings)).ToStdString();
    const std::string image = ReadFileBytes(m_out.File(name));
    ASSERT_EQ(image.size(), kHeader + kBlock * c.blocks) << name;
    EXPECT_FALSE(wxFileExists(m_out.File(name + ".part")));
    if (!c.header.empty()) {
      std::vector<uint8_t> header = c.header;
      header.resize(kHeader, 0);
      EXPECT_EQ(image.substr(0, kHeader), Bytes(header));
    } else {
      EXPECT_EQ(image.substr(0, 4), "QHEX");
      EXPECT_EQ(uint8_t(image[5]), 0x3C);
    }
    EXPECT_TRUE(image.substr(kHeader) == Bytes(logger->device->Peek(0, kBlock * c.blocks)));

    const auto frames = DumpFrames(*logger);
    ASSERT_EQ(frames.size(), c.blocks);
    for (size_t i = 0; i < frames.size(); ++i) {
      const uint32_t address = uint32_t(i * kBlock);
      ASSERT_EQ(std::vector<uint8_t>(frames[i].begin(), frames[i].begin() + 7),
                (std::vector<uint8_t>{0x00, 0x63, 0xFF, 0xFF, uint8_t(address >> 16),
                                      uint8_t(address >> 8), uint8_t(address)}))
          << i;
    }
    EXPECT_EQ(frames.back(), c.lastFrame);

    // The gauge: one step per block after the first, then back to 0 and
    // gone. The second generation reads its memory without pauses, so
    // only the first generation's steps can be watched.
    if (c.blocks == 1056) {
      EXPECT_EQ(run.Range(), 1055);
      EXPECT_TRUE(run.GaugeInView());
      ASSERT_EQ(run.Gauge().size(), c.blocks - 1);
      for (size_t i = 0; i < run.Gauge().size(); ++i) ASSERT_EQ(run.Gauge()[i], int(i + 1));
      EXPECT_EQ(run.EnabledAtFirstBlock(), std::vector<int>{});
    }
    EXPECT_EQ(w->Gauge->GetRange(), 1055);
    EXPECT_FALSE(w->Gauge->IsShown());
    EXPECT_EQ(w->Gauge->GetValue(), 0);
    EXPECT_FALSE(w->DumpRunning);
    // Every control held while it ran, and given back.
    EXPECT_EQ(DumpRecorder::EnabledIds(w), (std::vector<int>{10002, 10004, 10005, 10013, 10018}));
    DestroyTopLevelWindows();
  }
}

TEST_F(MemoryDumpTest, AModelFieldWithoutItsNulGivesAllEightBytes) {
  auto logger = Qzri(2.006f, "ZXXXXXXX", 12345);
  ScriptedQuestions none({});
  ScriptedModal list({[](wxDialog&) { return int(wxID_OK); }});
  DiagnosticMain* w = Open({logger->Path()});
  DumpRecorder run(w);
  Dump(w, m_out.Path());
  EXPECT_TRUE(wxFileExists(m_out.File("ZXXXXXXX_12345.hex")));
}

TEST_F(MemoryDumpTest, NoPortShowsThePortErrorAndSendsNothing) {
  auto logger = Qzri(2.006f);
  ErrorBoxRecorder boxes;
  ScriptedFolderChooser none({});
  DiagnosticMain* w = Open({});
  Press(w, DiagnosticMain::ID_READ_DUMP);
  EXPECT_EQ(Codes(boxes), std::vector<int>{-220});
  EXPECT_EQ(logger->engine->RequestCount(), 0u);
}

TEST_F(MemoryDumpTest, ACancelledFolderDialogWritesNothing) {
  auto logger = Qzri(2.006f);
  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({logger->Path()});
  Dump(w, "");
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(DumpFrames(*logger).empty());
  EXPECT_FALSE(w->Gauge->IsShown());
}

// The logger falls silent at block 7, or its line is cut at block 53 (an
// image of the same name lies in the folder from before): the
// communication box, the blocks before it kept under the partial image's
// name and that name in a message, the image's own name as it was, no
// split. A cut line is also named on stderr, with its cause.
TEST_F(MemoryDumpTest, ALoggerThatFailsMidDumpLeavesAPartialImageNamedAsSuch) {
  const struct {
    const char* what;
    size_t block;
    SimFault fault;
    bool cut;
  } cases[] = {
      {"silent", 7, SimFault::Silence(), false},
      {"cut", 53, SimFault::HangUp(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DestroyTopLevelWindows();
    TempDir out;
    const std::string image = out.File("AB_12345.hex");
    const std::string part = image + ".part";
    if (c.cut) {
      ASSERT_TRUE(WriteFileBytes(image, "an earlier image"));
    }
    auto logger = Qzri(2.006f, "AB", 12345);
    ErrorBoxRecorder boxes;
    MessageRecorder messages;
    ScriptedModal noList({});
    DiagnosticMain* w = Open({logger->Path()});
    testing::internal::CaptureStderr();
    {
      DumpRecorder run(w);
      run.At(c.block, [&] { logger->engine->SetStandingFault(c.fault); });
      Dump(w, out.Path());
    }
    const std::string stderrText = testing::internal::GetCapturedStderr();
    ASSERT_EQ(Codes(boxes), std::vector<int>{-200});
    EXPECT_EQ(boxes.Boxes()[0].text, "Communication Error! Check Cable Connection");
    if (c.cut) {
      EXPECT_EQ(ReadFileBytes(image), "an earlier image");
    } else {
      EXPECT_FALSE(wxFileExists(image));
    }
    EXPECT_EQ(ReadFileBytes(part).size(), kHeader + kBlock * c.block);
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text,
              "The memory dump is incomplete. The blocks read so far are kept in\n" +
                  wxString::FromUTF8(part));
    EXPECT_EQ(messages.Messages()[0].caption, "Warning");
    EXPECT_EQ(messages.Messages()[0].parent, w);
    const std::string named = "memory dump failed on " + logger->Path() + ": " +
                              std::strerror(EIO) + " (code " + std::to_string(EIO) + ")\n";
    EXPECT_EQ(stderrText.find(named) != std::string::npos, c.cut) << stderrText;
    EXPECT_TRUE(w->Gauge->IsShown());
    EXPECT_EQ(w->Gauge->GetValue(), 0);
    EXPECT_FALSE(w->DumpRunning);
    EXPECT_FALSE(w->Manager.SerialPort.IsOpen());
    EXPECT_TRUE(w->ReadDumpButton->IsEnabled());
    if (!c.cut) ExpectRunWorks(w, *logger);
  }
}

// A re-dump into a folder that holds the image of an earlier dump and the
// partial images of earlier failed ones (and maybe a link under a partial
// image's name that leads nowhere); the logger's reply to block 1 is
// corrupt.
// What lay in the folder is as it was, and nothing was created through the
// link; block 0 is kept under the first partial name that was free, which
// the message names. A dump that then runs to its end replaces the image
// and leaves every partial image.
TEST_F(MemoryDumpTest, AFailedReDumpKeepsTheEarlierImageAndPartialImages) {
  const struct {
    const char* what;
    std::vector<std::string> earlier;
    const char* danglingLink;
    const char* kept;
  } cases[] = {
      {"no partial image", {}, nullptr, "AB_12345.hex.part"},
      {"one", {"AB_12345.hex.part"}, nullptr, "AB_12345.hex.2.part"},
      {"two", {"AB_12345.hex.2.part", "AB_12345.hex.part"}, nullptr, "AB_12345.hex.3.part"},
      {"a gap", {"AB_12345.hex.3.part", "AB_12345.hex.part"}, nullptr, "AB_12345.hex.2.part"},
      {"a link", {}, "AB_12345.hex.part", "AB_12345.hex.2.part"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DestroyTopLevelWindows();
    TempDir out;
    const std::string image = out.File("AB_12345.hex");
    ASSERT_TRUE(WriteFileBytes(image, "an earlier image"));
    for (const std::string& name : c.earlier)
      ASSERT_TRUE(WriteFileBytes(out.File(name), "blocks of " + name));
    if (c.danglingLink) {
      ASSERT_EQ(::symlink(out.File("nowhere").c_str(), out.File(c.danglingLink).c_str()), 0);
    }
    auto logger = Qzri(2.006f, "AB", 12345);
    ErrorBoxRecorder boxes;
    MessageRecorder messages;
    DiagnosticMain* w = Open({logger->Path()});
    {
      ScriptedModal noList({});
      DumpRecorder run(w);
      run.At(1, [&] { logger->engine->SetStandingFault(SimFault::BadCrc()); });
      Dump(w, out.Path());
    }
    ASSERT_EQ(Codes(boxes), std::vector<int>{-210});
    EXPECT_EQ(ReadFileBytes(image), "an earlier image");
    for (const std::string& name : c.earlier)
      EXPECT_EQ(ReadFileBytes(out.File(name)), "blocks of " + name);
    EXPECT_FALSE(wxFileExists(out.File("nowhere")));
    const std::string kept = out.File(c.kept);
    EXPECT_EQ(ReadFileBytes(kept).size(), kHeader + kBlock);
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0].text,
              "The memory dump is incomplete. The blocks read so far are kept in\n" +
                  wxString::FromUTF8(kept));
    std::vector<std::string> files = c.earlier;
    if (c.danglingLink) files.push_back(c.danglingLink);
    files.push_back("AB_12345.hex");
    files.push_back(c.kept);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(FolderFiles(out.Path()), files);

    logger->engine->ClearFaults();
    boxes.Clear();
    {
      ScriptedModal list({[](wxDialog&) { return int(wxID_OK); }});
      DumpRecorder run(w);
      Dump(w, out.Path());
    }
    EXPECT_EQ(Codes(boxes), std::vector<int>{});
    EXPECT_EQ(ReadFileBytes(image).size(), kHeader + kBlock * 1056);
    for (const std::string& name : c.earlier)
      EXPECT_EQ(ReadFileBytes(out.File(name)), "blocks of " + name);
    EXPECT_EQ(ReadFileBytes(kept).size(), kHeader + kBlock);
    EXPECT_FALSE(wxFileExists(out.File("nowhere")));
    // The split's text data files beside them, and no partial image more.
    std::vector<std::string> after;
    for (const std::string& name : FolderFiles(out.Path()))
      if (name.size() < 4 || name.substr(name.size() - 4) != ".ixa") after.push_back(name);
    EXPECT_EQ(after, files);
  }
}

// The dump fails at its start: the port refused when the dump opens it
// (another program took it after the attach), or the line cut at the first
// block. The box of that failure alone: no partial image of a header with
// no block, no message that blocks were kept, the earlier image as it was,
// no split.
TEST_F(MemoryDumpTest, ADumpThatFailsAtItsStartKeepsNoPartialImage) {
  const struct {
    const char* what;
    bool holdPort;
    int code;
    const char* text;
  } cases[] = {
      {"port refused", true, -220, "Port Cannot Open!"},
      {"line cut", false, -200, "Communication Error! Check Cable Connection"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DestroyTopLevelWindows();
    TempDir out;
    ASSERT_TRUE(WriteFileBytes(out.File("AB_12345.hex"), "an earlier image"));
    auto logger = Qzri(2.006f, "AB", 12345);
    ErrorBoxRecorder boxes;
    MessageRecorder messages;
    ScriptedModal noList({});
    DiagnosticMain* w = Open({logger->Path()});
    std::unique_ptr<PortHeldElsewhere> held;
    // Between the attach and the dump: the folder dialog.
    FolderChooser previous = SetFolderChooser([&](const FolderRequest&) {
      if (c.holdPort)
        held = std::make_unique<PortHeldElsewhere>(logger->Path());
      else
        logger->engine->SetStandingFault(SimFault::HangUp());
      return wxString::FromUTF8(out.Path());
    });
    {
      DumpRecorder run(w);
      Press(w, DiagnosticMain::ID_READ_DUMP);
    }
    SetFolderChooser(std::move(previous));
    held.reset();
    ASSERT_EQ(Codes(boxes), std::vector<int>{c.code});
    EXPECT_EQ(boxes.Boxes()[0].text, c.text);
    EXPECT_TRUE(messages.Messages().empty());
    EXPECT_EQ(FolderFiles(out.Path()), std::vector<std::string>{"AB_12345.hex"});
    EXPECT_EQ(ReadFileBytes(out.File("AB_12345.hex")), "an earlier image");
    EXPECT_TRUE(DumpFrames(*logger).size() <= 1u);
    EXPECT_FALSE(w->DumpRunning);
    EXPECT_FALSE(w->Manager.SerialPort.IsOpen());
    EXPECT_TRUE(w->ReadDumpButton->IsEnabled());
  }
}

// An image that cannot be created: no memory is read, and the user hears.
TEST_F(MemoryDumpTest, AnImageThatCannotBeCreatedStopsBeforeTheFirstRead) {
  auto logger = Qzri(2.006f);
  ASSERT_TRUE(WriteFileBytes(m_out.File("plain"), "x"));
  ErrorBoxRecorder boxes;
  ScriptedModal noList({});
  DiagnosticMain* w = Open({logger->Path()});
  Dump(w, m_out.File("plain"));
  ASSERT_EQ(Codes(boxes), std::vector<int>{-400});
  EXPECT_EQ(boxes.Boxes()[0].text, "File Open Error");
  EXPECT_TRUE(DumpFrames(*logger).empty());
  ExpectRunWorks(w, *logger);
}

// A write that fails at block 10: the dump stops, the image goes, the port
// is closed. In this process, as in the program, a limit's signal at its
// default action would end the dump with the partial image left behind.
TEST_F(MemoryDumpTest, AFailedWriteStopsTheDumpAndRemovesTheImage) {
  for (const FileSizeSignal signal : {FileSizeSignal::Ignored, FileSizeSignal::ProgramStart}) {
    SCOPED_TRACE(FileSizeSignalName(signal));
    TempDir out;
    auto logger = Qzri(2.006f, "AB", 12345);
    ErrorBoxRecorder boxes;
    ScriptedModal noList({});
    DiagnosticMain* w = Open({logger->Path()});
    {
      DumpRecorder run(w);
      FileSizeCap cap(kHeader + kBlock * 10, signal);
      Dump(w, out.Path());
    }
    ASSERT_EQ(Codes(boxes), std::vector<int>{-400});
    EXPECT_EQ(DumpFrames(*logger).size(), 11u);
    EXPECT_EQ(FolderFiles(out.Path()), std::vector<std::string>{});
    EXPECT_FALSE(w->DumpRunning);
    ExpectRunWorks(w, *logger);
    DestroyTopLevelWindows();
  }
}

// A whole dump whose image cannot take its name (a folder holds it): the
// blocks are not thrown away but stay under the partial's name, and the
// user is told where.
TEST_F(MemoryDumpTest, AWholeDumpThatCannotTakeItsNameIsKeptUnderThePartialName) {
  auto logger = Qzri(2.006f, "AB", 12345);
  ASSERT_TRUE(wxMkdir(m_out.File("AB_12345.hex")));
  ASSERT_TRUE(WriteFileBytes(m_out.File("AB_12345.hex/inside"), "x"));
  ErrorBoxRecorder boxes;
  MessageRecorder messages;
  ScriptedModal noList({});
  DiagnosticMain* w = Open({logger->Path()});
  {
    DumpRecorder run(w);
    Dump(w, m_out.Path());
  }
  ASSERT_EQ(Codes(boxes), std::vector<int>{-400});
  const std::string kept = m_out.File("AB_12345.hex.part");
  EXPECT_EQ(ReadFileBytes(kept).size(), kHeader + kBlock * 1056);
  ASSERT_EQ(messages.Messages().size(), 1u);
  EXPECT_EQ(messages.Messages()[0].text,
            "The memory dump is complete, but the image could not take its name. It is kept in\n" +
                wxString::FromUTF8(kept));
  EXPECT_FALSE(w->DumpRunning);
  ExpectRunWorks(w, *logger);
}

// A close during the yield after block 20, as the user's comes: queued and
// handled inside the dump's safe yield. Under the address sanitizer a window
// freed under the loop fails here.
TEST_F(MemoryDumpTest, CloseDuringTheDump) {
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
    // A folder of its own: a stopped dump keeps its partial image.
    TempDir out;
    auto logger = Qzri(2.006f, "AB", 12345);
    ErrorBoxRecorder boxes;
    ScriptedQuestions questions(c.answers);
    // Only a dump that runs to its end is split.
    std::vector<ScriptedModal::Answer> lists;
    if (!c.closes) lists.push_back([](wxDialog&) { return int(wxID_OK); });
    ScriptedModal list(lists);
    wxWeakRef<DiagnosticMain> w = Open({logger->Path()});
    testing::internal::CaptureStderr();
    {
      DumpRecorder run(w.get());
      run.At(20, [&] { w->CallAfter([&] { w->Close(c.force); }); });
      Dump(w.get(), out.Path());
    }
    const std::string stderrText = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(questions.Asked().size(), c.answers.size());
    const std::string part = out.File("AB_12345.hex.part");
    EXPECT_EQ(wxFileExists(out.File("AB_12345.hex")), !c.closes);
    EXPECT_EQ(wxFileExists(part), c.closes);
    const std::string image = ReadFileBytes(c.closes ? part : out.File("AB_12345.hex"));
    if (c.closes) {
      // Blocks 0 to 20 are in the partial image, which stderr names, and
      // nothing was read after them.
      EXPECT_EQ(image.size(), kHeader + kBlock * 21);
      EXPECT_NE(stderrText.find("memory dump stopped: the blocks read are kept in " + part + "\n"),
                std::string::npos)
          << stderrText;
      EXPECT_EQ(DumpFrames(*logger).size(), 21u);
      // The window goes at the next idle time; the port went already.
      ASSERT_TRUE(w);
      EXPECT_FALSE(w->Manager.SerialPort.IsOpen());
      PumpEvents();
      EXPECT_FALSE(w);
    } else {
      ASSERT_TRUE(w);
      EXPECT_EQ(questions.Asked()[0].text,
                "Memory Dump is running, Do you still want to close the Window?");
      EXPECT_EQ(image.size(), kHeader + kBlock * 1056);
      DestroyTopLevelWindows();
    }
  }
}

// "HexTo_xtq": the split of a chosen image, without a logger.
TEST_F(MemoryDumpTest, HexToXtqSplitsAChosenImageAndShowsItsFailures) {
  FirstGenImage image;
  image.PutSettings(FgBlock{});
  FgLog log;
  log.slot = 3;
  log.samples = FgLog::Ramp(20);
  image.PutLog(log);
  const std::string header = "QHEX" + std::string("\x02\x00\x02\x06\x00\x30\x39", 7) +
                             std::string(21, '\0');
  const std::string bytes = header + Bytes(image.Memory());
  ASSERT_TRUE(WriteFileBytes(m_out.File("AB_12345.hex"), bytes));
  ASSERT_TRUE(WriteFileBytes(m_out.File("odd.hex"), "QHEX\x02\x63" + std::string(40, '\0')));
  const wxString log3 = wxString::FromUTF8(m_out.File("AB_12345log3.ixa"));

  ErrorBoxRecorder boxes;
  DiagnosticMain* w = Open({});
  const struct {
    const char* what;
    std::string path;
    std::vector<int> codes;
    std::vector<wxString> listed;  // empty: no list
  } cases[] = {
      {"good", m_out.File("AB_12345.hex"), {}, {log3}},
      {"cancel", "", {}, {}},
      {"missing", m_out.File("missing.hex"), {-400}, {}},
      {"unknown type", m_out.File("odd.hex"), {-240}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.Clear();
    std::vector<wxString> listed;
    std::vector<ScriptedModal::Answer> lists;
    if (!c.listed.empty())
      lists.push_back([&](wxDialog& d) {
        auto& files = dynamic_cast<DumpFileList&>(d);
        for (unsigned i = 0; i < files.FileList->GetCount(); ++i)
          listed.push_back(files.FileList->GetString(i));
        return int(wxID_OK);
      });
    ScriptedModal list(lists);
    ScriptedFileChooser open({wxString::FromUTF8(c.path)});
    Press(w, DiagnosticMain::ID_HEX_TO_XTQ);
    EXPECT_EQ(open.Requests()[0].message, "Open");
    EXPECT_EQ(open.Requests()[0].wildcard, "hex files (*.hex)|*.hex");
    EXPECT_EQ(open.Requests()[0].style, wxFD_OPEN);
    EXPECT_EQ(Codes(boxes), c.codes);
    EXPECT_EQ(listed, c.listed);
  }
  EXPECT_TRUE(wxFileExists(log3));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "Unidentified Logger");

  // A file that cannot be written: one box, then the list without it.
  ASSERT_TRUE(wxRemoveFile(log3));
  ASSERT_TRUE(wxMkdir(log3));
  boxes.Clear();
  std::vector<wxString> listed;
  ScriptedModal list({[&](wxDialog& d) {
    listed.push_back(wxString::Format("%u", dynamic_cast<DumpFileList&>(d).FileList->GetCount()));
    return int(wxID_OK);
  }});
  ScriptedFileChooser open({wxString::FromUTF8(m_out.File("AB_12345.hex"))});
  Press(w, DiagnosticMain::ID_HEX_TO_XTQ);
  EXPECT_EQ(Codes(boxes), std::vector<int>{-400});
  EXPECT_EQ(listed, std::vector<wxString>{"0"});
}

}  // namespace
