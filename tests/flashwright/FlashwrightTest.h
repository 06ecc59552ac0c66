#pragma once
// Shared pieces of Flashwright's window tests: a fixture with the image
// readers, a settings store of fixture codes and pass phrases (the
// simulated loggers take their codes from it when built), a data folder of
// its own with the build's tool bitmaps, a fresh $TMPDIR, a configuration
// folder of its own ($XDG_CONFIG_HOME, where the kept identities file
// lies: no test touches the user's), and a sleep hook that records every
// wait, returns at once and lets a test act during it.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/listbox.h>
#include <wx/toolbar.h>

#include "FlashwrightImages.h"
#include "GuiTest.h"
#include "UiSeams.h"
#include "apps/flashwright/Flashwright.h"
#include "apps/flashwright/KeptIdentities.h"
#include "apps/flashwright/KeptIdentityFile.h"
#include "firmware/FirmwareFixtures.h"
#include "platform/SettingsStore.h"
#include "platform/Time.h"
#include "sim/SimEngine.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "ui/QuietImage.h"

// The fixture codes: the first-generation code (tq) doubles as the
// manager's second, the Petite/OEM code (ngpt) as its first, as the
// shipped defaults pair them.
constexpr char kFixtureStore[] =
    "[access]\ntq=0x1A2B3C4D\nngpt=0x5E6F7081\nmanager1=0x5E6F7081\nmanager2=0x1A2B3C4D\nloader=0x31415926\nloaderlock=0x27182818\n"
    "[phrases]\nQZR=TestQZR1\nQXP=TestQXP22\nTQA=Pass1234\nZQO=TestZQO333\nDQG=TestDQG4444\n";
// Texts that must never show in a line, a box or a trace.
inline std::vector<std::string> FixtureSecrets() {
  return {"1A2B3C4D", "5E6F7081", "1a2b3c4d", "5e6f7081", "TestQZR1", "TestQXP22", "Pass1234", "TestZQO333"};
}

// Faults by request letter.
using LetterFaults = std::vector<std::pair<char, SimFault>>;
// An identity update that erases the block, its erase's replies lost, and
// whose write of the record never lands: the block stays erased.
inline LetterFaults WriteNeverLands() { return {{'I', SimFault::BadAck()}, {'D', SimFault::Undone()}}; }

// The identity updates that fail, for the logger and the handheld unit
// alike, and whether the block read back after one has lost the device's
// record, so that the record is still kept for the port.
struct FailedIdentityUpdate {
  const char* name;
  LetterFaults faults;
  bool kept;
};
inline std::vector<FailedIdentityUpdate> FailedIdentityUpdates() {
  return {{"the erase not run", {{'I', SimFault::Undone()}}, false},
          {"the erase run, the write never landed", WriteNeverLands(), true}};
}

class FlashwrightTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    ASSERT_EQ(m_config.Path() + "/wqii/kept-identities", KeptIdentityFile::DefaultPath());
    RegisterImageHandlers();
    ASSERT_TRUE(WriteFileBytes(m_dir.File("settings.ini"), kFixtureStore, 0600));
    SettingsStore::Instance().SetPaths(m_dir.File("settings.ini"), "");
    ::mkdir(m_data.File("Images").c_str(), 0755);
    ::mkdir(m_data.File("Boot").c_str(), 0755);
    for (const char* name : {"OpenFirmware.png", "ApplySettings.png", "SaveDefaultSettings.png"}) {
      WriteFileBytes(m_data.File(std::string("Images/") + name),
                     ReadFileBytes(std::string(WQ_BIN_DIR) + "/Images/" + name));
    }
    SetFlashwrightDataFolder(m_data.Path());
    const char* tmp = std::getenv("TMPDIR");
    m_hadTmp = tmp != nullptr;
    if (m_hadTmp) m_previousTmp = tmp;
    setenv("TMPDIR", m_tmp.Path().c_str(), 1);
    SetSleepHook([this](uint32_t ms) {
      waits.push_back(ms);
      if (onSleep) onSleep();
    });
  }
  void TearDown() override {
    ClearSleepHook();
    if (m_hadTmp)
      setenv("TMPDIR", m_previousTmp.c_str(), 1);
    else
      unsetenv("TMPDIR");
    SetFlashwrightDataFolder("");
    SettingsStore::Instance().UseDefaultPaths();
    GuiTest::TearDown();
  }

  // The dialog as the program creates it, shown (modeless here) and painted.
  Flashwright* Open() {
    auto* dialog = new Flashwright(nullptr);
    dialog->Show();
    PumpEvents();
    return dialog;
  }

  static void Tool(Flashwright* w, int id) {
    wxCommandEvent click(wxEVT_TOOL, id);
    click.SetEventObject(w->ToolBar);
    w->ToolBar->ProcessWindowEvent(click);
  }

  // Selects the simulated device's port, "Simulated port (<path>)".
  static void SelectPortOf(Flashwright* w, const std::string& path) {
    const int index = w->PortChoice->FindString(wxString::FromUTF8("Simulated port (" + path + ")"));
    ASSERT_NE(wxNOT_FOUND, index) << path;
    w->PortChoice->SetSelection(index);
  }

  // The file tool, with `path` chosen.
  static void ChooseImage(Flashwright* w, const std::string& path) {
    ScriptedFileChooser chooser({wxString::FromUTF8(path)});
    Tool(w, Flashwright::ID_OPEN_FIRMWARE);
  }

  static std::vector<std::string> Lines(wxListBox* list) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < list->GetCount(); ++i) out.push_back(list->GetString(i).ToStdString());
    return out;
  }

  // The questions asked, one to each part, in turn, each naming its part.
  static void ExpectQuestionsName(const ScriptedQuestions& questions, const std::vector<std::string>& parts) {
    ASSERT_EQ(parts.size(), questions.Asked().size());
    for (size_t i = 0; i < parts.size(); ++i) {
      const std::string question = questions.Asked()[i].text.utf8_string();
      EXPECT_NE(std::string::npos, question.find(parts[i])) << parts[i] << " in " << question;
    }
  }

  // Whether `list` holds `line` and shows it whole: its text no wider than
  // the list less a cell's margins, and the dialog inside the screen.
  static ::testing::AssertionResult LineShownWhole(wxListBox* list, const wxString& line) {
    if (list->FindString(line, true) == wxNOT_FOUND) return ::testing::AssertionFailure() << "no line " << line;
    constexpr int kCellMargins = 12;
    const int text = list->GetTextExtent(line).x;
    const int room = list->GetClientSize().x - kCellMargins;
    if (text > room) return ::testing::AssertionFailure() << "a line of " << text << " px in " << room << " px";
    const wxRect screen = wxDisplay(0u).GetClientArea();
    const wxRect dialog = wxGetTopLevelParent(list)->GetScreenRect();
    if (!screen.Contains(dialog))
      return ::testing::AssertionFailure() << "the dialog at " << dialog.x << "," << dialog.y << " " << dialog.width
                                           << "x" << dialog.height << " leaves the screen";
    return ::testing::AssertionSuccess();
  }

  // Names left in the test's $TMPDIR, but the folders of the test's own
  // helpers (the port list's sysfs tree).
  std::vector<std::string> TmpEntries() const {
    std::vector<std::string> left;
    for (const std::string& name : FolderEntries(m_tmp.Path()))
      if (name.rfind("wqtest-", 0) != 0) left.push_back(name);
    return left;
  }

  // From the first wait at which `line` is the last status line on, every
  // request of `letter` gets `fault`; the device still carries it out
  // unless the fault leaves it undone.
  void FaultOnceShown(Flashwright* w, SimEngine& engine, const std::string& line, char letter, SimFault fault) {
    FaultsOnceShown(w, engine, line, {{letter, fault}});
  }
  // The same for several letters, each with its own fault.
  void FaultsOnceShown(Flashwright* w, SimEngine& engine, const std::string& line, LetterFaults faults) {
    onSleep = [w, &engine, line, faults] {
      if (w->StatusList->IsEmpty() || w->StatusList->GetString(w->StatusList->GetCount() - 1) != line) return;
      for (const auto& [letter, fault] : faults) engine.SetLetterFault(letter, fault);
    };
  }

  // The windows closed and the kept identities forgotten: a row of a table
  // starts as on a machine where nothing was kept (a pseudo-terminal's
  // name, the port a record is kept for, comes back for later devices).
  void NewRow() {
    DestroyTopLevelWindows();
    ::unlink(KeptFile().c_str());
  }
  std::string KeptFile() const { return KeptIdentityFile::DefaultPath(); }
  // What the kept identities file holds; a file that cannot be read fails.
  KeptIdentities KeptOnFile() const {
    KeptIdentities kept;
    KeptIdentityFile::Failure failure = KeptIdentityFile::Failure::None;
    EXPECT_EQ(0, KeptIdentityFile(KeptFile()).Read(&kept, &failure)) << KeptFile();
    return kept;
  }
  // `record` kept in the file on the port of the device at `path`, as
  // another program keeps it; false when the file would not take it.
  template <class Record>
  bool KeepOnFile(const std::string& path, const Record& record) const {
    KeptIdentityFile::Failure failure = KeptIdentityFile::Failure::None;
    return KeptIdentityFile(KeptFile()).Change([&](KeptIdentities& kept) {
      kept.Keep(wxString::FromUTF8(path + ":"), record);
      return true;
    }, &failure) == 0;
  }
  const std::string& ConfigFolder() const { return m_config.Path(); }

  // The last print, on the standard error `errors`, of the records a window
  // holds alone: from the kept identities file's first line on, up to the
  // next line of the program's own; empty when there is none.
  static std::string LastKeptPrint(const std::string& errors) {
    const std::string header = "\n" + KeptIdentities().Text();
    const size_t at = errors.rfind(header);
    if (at == std::string::npos) return "";
    const size_t end = errors.find("\nFlashwright: ", at + 1);
    return errors.substr(at + 1, end == std::string::npos ? std::string::npos : end - at);
  }
  // What the last such print holds; one the reader refuses fails.
  static KeptIdentities LastPrinted(const std::string& errors) {
    const std::string print = LastKeptPrint(errors);
    KeptIdentities read;
    EXPECT_FALSE(print.empty()) << errors;
    EXPECT_EQ(0, KeptIdentities::Parse(print, &read)) << errors;
    return read;
  }
  // The kept identities file made of the last print's lines, as a user
  // makes it from the session's log.
  void FileFromLastPrint(const std::string& errors) const {
    ::mkdir((ConfigFolder() + "/wqii").c_str(), 0700);
    EXPECT_TRUE(WriteFileBytes(KeptFile(), LastKeptPrint(errors), 0600));
  }
  // The line that says a window's records landed in the file.
  std::string LandedLine() const {
    return "Flashwright: the identities this window held alone are now in the kept identities file: " + KeptFile() +
           "\n";
  }

  const std::string& DataFolder() const { return m_data.Path(); }
  std::string ImageDir() const { return m_dir.Path(); }

  std::vector<uint32_t> waits;
  std::function<void()> onSleep;

 private:
  TempDir m_config;
  ScopedEnv m_configHome{"XDG_CONFIG_HOME", m_config.Path().c_str()};
  TempDir m_dir;
  TempDir m_data;
  TempDir m_tmp;
  bool m_hadTmp = false;
  std::string m_previousTmp;
};
