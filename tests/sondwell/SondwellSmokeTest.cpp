// Sondwell against devsim in real time: a second-generation logger in a
// process of its own whose self-test answers after about two seconds, every
// wait real. The window opens with devsim's port in its list, "Run
// Diagnostics" is pressed, and the labels and marks are those of the logger.
// And the program as shipped, started and closed as a user does.
#include <chrono>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/choice.h>

#include "ProgramWindowProcess.h"
#include "ScopedPortList.h"
#include "SondwellWindowTest.h"
#include "UiSeams.h"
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

}  // namespace
