// Sondwell against devsim in real time: a second-generation logger in a
// process of its own, every wait real. The window opens with devsim's port
// in its list; "Run Diagnostics" (the self-test answers after about two
// seconds) gives the logger's labels and marks, "Read Memory Dump" its
// memory. And the program as shipped, started and closed as a user does.
#include <chrono>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filefn.h>
#include <wx/listbox.h>

#include "ProgramWindowProcess.h"
#include "ScopedPortList.h"
#include "SondwellWindowTest.h"
#include "UiSeams.h"
#include "apps/sondwell/DumpFileList.h"
#include "sim/NGLogger.h"
#include "support/DevsimProcess.h"
#include "support/TempDir.h"

namespace {

using SondwellSmokeTest = SondwellWindowTest;

TEST_F(SondwellSmokeTest, RunDiagnosticsOnDevsimWithTheRealWaits) {
  DevsimProcess sim({"--personality", "qzrii", "--reply-delay", "Z:2000"});
  ASSERT_FALSE(sim.Slave().empty());
  ScopedPortList ports({sim.Slave()});
  ErrorBoxRecorder boxes;
  ScriptedQuestions none({});
  DiagnosticMain* w = Open();
  ASSERT_EQ(w->PortChoice->GetCount(), 1u);

  const auto start = std::chrono::steady_clock::now();
  Press(w);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  EXPECT_TRUE(boxes.Boxes().empty());
  // The self-test's two seconds, and the opens of the attach and of each
  // operation after it.
  EXPECT_GE(ms, 2000);
  EXPECT_LT(ms, 60000);

  EXPECT_EQ(w->SerialNumberLabel->GetLabelText(), "Serial Number: 2241624");
  EXPECT_EQ(w->ModelLabel->GetLabelText(), "Model Number: Z10");
  EXPECT_EQ(w->FirmwareLabel->GetLabelText(), "Firmware Version: 2.006TQ");
  EXPECT_EQ(w->Reading1Label->GetLabelText(), "Level: 12.346m");
  EXPECT_EQ(Marks(w), "vvv v vv  v ");
  EXPECT_EQ(w->SelfTestRowsUi[4].Label->GetLabel(), "Logging Memory Test " + wxString('.', 39));
  EXPECT_TRUE(w->RunDiagnosticsButton->IsEnabled());
  EXPECT_TRUE(w->CreateReportButton->IsEnabled());
}

// The real program: it shows its window, and ends by itself with code 0
// when the window's close box is used, nothing on its standard error (no
// GTK critical or warning, no assertion, no sanitizer report).
TEST(SondwellProgramTest, StartsAndClosesCleanly) {
  TempDir dir;
  const std::string errors = dir.File("stderr.txt");
  ProgramWindowProcess program("sondwell", errors);
  ASSERT_TRUE(program.Started());
  ASSERT_TRUE(program.WaitForWindow("Sondwell Version 1.2.0", 60000)) << ReadFileBytes(errors);
  program.RequestClose();
  EXPECT_EQ(program.WaitForExit(60000), 0);
  EXPECT_EQ(ReadFileBytes(errors), "");
}

// "Read Memory Dump" of devsim's logger with every wait real: the image is
// the header and the simulated memory, and the split lists its files.
TEST_F(SondwellSmokeTest, ReadMemoryDumpOfDevsimWithTheRealWaits) {
  DevsimProcess sim({"--personality", "qzrii"});
  ASSERT_FALSE(sim.Slave().empty());
  ScopedPortList ports({sim.Slave()});
  TempDir out;
  ErrorBoxRecorder boxes;
  ScriptedQuestions none({});
  ScriptedFolderChooser folder({wxString::FromUTF8(out.Path())});
  std::vector<wxString> listed;
  ScriptedModal list({[&](wxDialog& d) {
    auto& files = dynamic_cast<DumpFileList&>(d);
    for (unsigned i = 0; i < files.FileList->GetCount(); ++i)
      listed.push_back(files.FileList->GetString(i));
    return int(wxID_OK);
  }});
  DiagnosticMain* w = Open();
  Press(w, DiagnosticMain::ID_READ_DUMP);
  EXPECT_TRUE(boxes.Boxes().empty());

  // The same logger in this process holds the same memory.
  NGLogger same(NGLogger::Identity{'O', 3, 0, 2.006f, 0x223458});
  same.LoadLevelDemo();
  const std::vector<uint8_t> memory = same.Peek(0, NGLogger::kImageSize);
  const std::string image = ReadFileBytes(out.File("Z10_2241624.hex"));
  ASSERT_EQ(image.size(), 32u + memory.size());
  EXPECT_EQ(image.substr(0, 4), "QHEX");
  EXPECT_TRUE(image.substr(32) == std::string(memory.begin(), memory.end()));
  EXPECT_FALSE(listed.empty());
  for (const wxString& file : listed) EXPECT_TRUE(wxFileExists(file)) << file;
  EXPECT_TRUE(w->RunDiagnosticsButton->IsEnabled());
}

}  // namespace
