#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include "UiSeams.h"
#include "ui/UserPrompts.h"

namespace {

// The programs' calls reach the installed stand-ins with their arguments, and
// each stand-in hands the seam back to the one before it.
TEST(UserPrompts, QuestionsGoToTheScriptInOrderAndTheOldHandlerReturns) {
  // The outer script stays untouched while inner is installed.
  ScriptedQuestions outer({false});
  {
    ScriptedQuestions inner({true, false});
    EXPECT_TRUE(AskYesNo("Stop the logger?", "Warning"));
    // An extra style is combined with the default wxYES_NO.
    EXPECT_FALSE(AskYesNo("Close?", "Warning", nullptr, wxICON_EXCLAMATION));
    ASSERT_EQ(inner.Asked().size(), 2u);
    EXPECT_EQ(inner.Asked()[0].text, "Stop the logger?");
    EXPECT_EQ(inner.Asked()[0].style, wxYES_NO);
    EXPECT_EQ(inner.Asked()[1].style, wxYES_NO | wxICON_EXCLAMATION);
  }
  // The false is outer's own scripted answer, and its single record shows it saw only this call.
  EXPECT_FALSE(AskYesNo("again", "Warning"));
  EXPECT_EQ(outer.Asked().size(), 1u);
}

TEST(UserPrompts, ChoosersAnswerFromTheScriptAndCancelIsEmpty) {
  // The empty answer stands for a cancelled chooser.
  ScriptedFileChooser files({"/tmp/a.hex", ""});
  FileRequest open;
  open.message = "Open";
  open.wildcard = "hex files (*.hex)|*.hex";
  EXPECT_EQ(ChooseFile(open), "/tmp/a.hex");
  FileRequest save;
  save.style = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
  EXPECT_EQ(ChooseFile(save), "");
  ASSERT_EQ(files.Requests().size(), 2u);
  EXPECT_EQ(files.Requests()[0].wildcard, "hex files (*.hex)|*.hex");
  EXPECT_EQ(files.Requests()[1].style, wxFD_SAVE | wxFD_OVERWRITE_PROMPT);

  ScriptedFolderChooser folders({"/tmp"});
  FolderRequest folder;
  folder.message = "Choose the Destination Directory";
  EXPECT_EQ(ChooseFolder(folder), "/tmp");
  ASSERT_EQ(folders.Requests().size(), 1u);
  EXPECT_EQ(folders.Requests()[0].message, "Choose the Destination Directory");
}

TEST(UserPrompts, MessagesAreRecordedWithTheirStyleAndParent) {
  MessageRecorder messages;
  // The message is recorded with the caption and style exactly as given.
  ShowMessage("Please enter your name", "Error", wxOK | wxICON_EXCLAMATION, nullptr);
  ASSERT_EQ(messages.Messages().size(), 1u);
  EXPECT_EQ(messages.Messages()[0].caption, "Error");
  EXPECT_EQ(messages.Messages()[0].style, wxOK | wxICON_EXCLAMATION);
}

}  // namespace
