// The dialog as built, the file choice and the program's run.
#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/toolbar.h>

#include "FlashwrightTest.h"
#include "ScopedPortList.h"
#include "UiSeams.h"
#include "platform/SignalDisposition.h"

namespace {

class FlashwrightDialogTest : public FlashwrightTest {};

// A load failure is recorded as a test failure, but the invalid image is still returned, and
// SamePixels then rejects it because IsOk is false.
wxImage FileImage(const std::string& path) {
  wxImage image;
  EXPECT_TRUE(image.LoadFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
  return image;
}

// Compares only the RGB planes, width*height*3 bytes (1200 for a 20x20 bitmap), so alpha is
// ignored; invalid images or images of different sizes never match.
bool SamePixels(const wxImage& a, const wxImage& b) {
  return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
         std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
}

// Depth-first over all descendants: a child is tested before its own children are searched.
// Returns the first static text whose label matches exactly, or null.
wxStaticText* LabelWithText(wxWindow* root, const wxString& text) {
  for (wxWindow* child : root->GetChildren()) {
    if (auto* label = dynamic_cast<wxStaticText*>(child); label != nullptr && label->GetLabel() == text) return label;
    if (wxStaticText* found = LabelWithText(child, text)) return found;
  }
  return nullptr;
}

// ASSERT_NE returns only from this helper, so a null window records a failure and the caller goes
// on.
void ExpectFont(wxWindow* w, int points, bool bold) {
  ASSERT_NE(w, nullptr);
  const wxFont font = w->GetFont();
  EXPECT_EQ(points, font.GetPointSize());
  EXPECT_EQ(bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL, font.GetWeight());
  EXPECT_EQ("Tahoma", font.GetFaceName());
}

TEST_F(FlashwrightDialogTest, EveryControlAsBuilt) {
  ScopedPortList ports({"/dev/pts/90", "/dev/pts/91"});
  // Creation by class name works only for a class registered with wx's dynamic-class macros; the
  // object is deleted at once because only its type is checked.
  wxObject* made = wxCreateDynamicObject("Flashwright");
  ASSERT_NE(nullptr, dynamic_cast<Flashwright*>(made));
  delete made;

  Flashwright* w = Open();
  EXPECT_EQ(Flashwright::ID_FLASHWRIGHT, w->GetId());
  EXPECT_EQ("Flashwright", w->GetTitle());
  EXPECT_EQ(Flashwright::kStyle, w->GetWindowStyleFlag() & Flashwright::kStyle);
  EXPECT_TRUE(w->GetExtraStyle() & wxWS_EX_BLOCK_EVENTS);
  // Fitted to its contents, not the size asked.
  EXPECT_EQ(w->GetSizer()->GetMinSize().GetWidth() <= w->GetClientSize().GetWidth(), true);
  EXPECT_NE(wxSize(500, 300), w->GetSize());
  EXPECT_FALSE(w->GetIcon().IsOk());

  wxToolBar* tools = w->ToolBar;
  EXPECT_EQ(Flashwright::ID_TOOLBAR, tools->GetId());
  EXPECT_TRUE(tools->HasFlag(wxTB_FLAT));
  EXPECT_TRUE(tools->HasFlag(wxTB_HORIZONTAL));
  EXPECT_EQ(1, tools->GetToolSeparation());
  EXPECT_EQ(wxSize(20, 20), tools->GetToolBitmapSize());
  ASSERT_EQ(4u, tools->GetToolsCount());
  EXPECT_EQ(Flashwright::ID_OPEN_FIRMWARE, tools->GetToolByPos(0)->GetId());
  EXPECT_EQ(Flashwright::ID_START, tools->GetToolByPos(1)->GetId());
  EXPECT_TRUE(tools->GetToolByPos(2)->IsSeparator());
  EXPECT_EQ(Flashwright::ID_LOAD_SETTINGS, tools->GetToolByPos(3)->GetId());
  // Only the file tool starts enabled; the start tool is enabled once a file is chosen, as the
  // file-choice test shows.
  EXPECT_TRUE(tools->GetToolEnabled(Flashwright::ID_OPEN_FIRMWARE));
  EXPECT_FALSE(tools->GetToolEnabled(Flashwright::ID_START));
  EXPECT_FALSE(tools->GetToolEnabled(Flashwright::ID_LOAD_SETTINGS));
  const struct {
    int id;
    const char* file;
  } bitmaps[] = {{Flashwright::ID_OPEN_FIRMWARE, "OpenFirmware.png"},
                 {Flashwright::ID_START, "ApplySettings.png"},
                 {Flashwright::ID_LOAD_SETTINGS, "SaveDefaultSettings.png"}};
  // Each tool's bitmap must match, pixel for pixel, the copy that SetUp placed in the test's own
  // data folder.
  for (const auto& b : bitmaps) {
    const wxImage shown = tools->FindById(b.id)->GetNormalBitmap().ConvertToImage();
    EXPECT_TRUE(SamePixels(shown, FileImage(DataFolder() + "/Images/" + b.file))) << b.file;
  }

  ASSERT_NE(nullptr, w->PleaseWaitLabel);
  EXPECT_EQ("Please Wait", w->PleaseWaitLabel->GetLabel());
  EXPECT_FALSE(w->PleaseWaitLabel->IsShown());
  ExpectFont(w->PleaseWaitLabel, 18, true);
  for (const char* text : {"Com Port:", "Baud Rate:", "Version: 1.2.4"}) {
    SCOPED_TRACE(text);
    wxStaticText* label = LabelWithText(w, text);
    ExpectFont(label, 10, false);
    // Guarded because the assertion inside ExpectFont does not stop this test.
    if (label != nullptr) {
      EXPECT_NE(nullptr, dynamic_cast<wxStaticBox*>(label->GetParent()));
    }
  }
  // Both lists sit directly in a bold labelled static box, start empty and allow only single
  // selection.
  for (wxListBox* list : {w->FileInfoList, w->StatusList}) {
    auto* box = dynamic_cast<wxStaticBox*>(list->GetParent());
    ASSERT_NE(nullptr, box);
    ExpectFont(box, 10, true);
    EXPECT_TRUE(list->HasFlag(wxLB_SINGLE));
    EXPECT_EQ(0u, list->GetCount());
  }
  EXPECT_EQ("File Information", dynamic_cast<wxStaticBox*>(w->FileInfoList->GetParent())->GetLabel());
  EXPECT_EQ("Datalogger Status", dynamic_cast<wxStaticBox*>(w->StatusList->GetParent())->GetLabel());
  EXPECT_EQ(Flashwright::ID_FILE_INFO, w->FileInfoList->GetId());
  EXPECT_EQ(Flashwright::ID_STATUS, w->StatusList->GetId());
  EXPECT_EQ(100, w->FileInfoList->GetMinSize().GetHeight());
  EXPECT_EQ(200, w->StatusList->GetMinSize().GetHeight());
  ExpectFont(dynamic_cast<wxStaticBox*>(w->PortChoice->GetParent()), 10, true);
  EXPECT_EQ("Com Port Settings", dynamic_cast<wxStaticBox*>(w->PortChoice->GetParent())->GetLabel());

  EXPECT_EQ(Flashwright::ID_PORT, w->PortChoice->GetId());
  EXPECT_EQ(200, w->PortChoice->GetMinSize().GetWidth());
  ASSERT_EQ(2u, w->PortChoice->GetCount());
  EXPECT_EQ("Simulated port (/dev/pts/90)", w->PortChoice->GetString(0));
  EXPECT_EQ("Simulated port (/dev/pts/91)", w->PortChoice->GetString(1));
  // With ports present, the first one starts selected.
  EXPECT_EQ(0, w->PortChoice->GetSelection());
  EXPECT_EQ(Flashwright::ID_DEVICE_KIND, w->DeviceKindChoice->GetId());
  ASSERT_EQ(2u, w->DeviceKindChoice->GetCount());
  EXPECT_EQ("9600", w->DeviceKindChoice->GetString(0));
  EXPECT_EQ("115200", w->DeviceKindChoice->GetString(1));
  EXPECT_EQ(0, w->DeviceKindChoice->GetSelection());
  EXPECT_EQ(Flashwright::ID_GAUGE, w->Gauge->GetId());
  EXPECT_EQ(100, w->Gauge->GetRange());
  EXPECT_EQ(0, w->Gauge->GetValue());
  EXPECT_TRUE(w->Gauge->IsVertical() == false);

  // The image records start as the handheld unit's defaults say.
  EXPECT_EQ(1, w->FileFlashInfo.HW_Ver);
  EXPECT_EQ(29, w->FileFlashInfo.Type_Code);
  EXPECT_EQ(0, w->FileInfoFlash.Type_Code);
}

// With no ports and the tool bitmaps deleted, the dialog still opens with an empty port choice,
// 20x20 valid tool bitmaps and no error box.
TEST_F(FlashwrightDialogTest, NoPortLeavesTheChoiceEmptyAndAMissingBitmapGivesABlankTool) {
  ScopedPortList ports;
  // Deletes the copies SetUp made; the return value is ignored.
  for (const char* name : {"OpenFirmware.png", "ApplySettings.png", "SaveDefaultSettings.png"})
    std::remove((DataFolder() + "/Images/" + name).c_str());
  ErrorBoxRecorder boxes;
  Flashwright* w = Open();
  EXPECT_EQ(0u, w->PortChoice->GetCount());
  EXPECT_EQ(wxNOT_FOUND, w->PortChoice->GetSelection());
  for (int id : {Flashwright::ID_OPEN_FIRMWARE, Flashwright::ID_START, Flashwright::ID_LOAD_SETTINGS}) {
    const wxBitmap& bitmap = w->ToolBar->FindById(id)->GetNormalBitmap();
    ASSERT_TRUE(bitmap.IsOk());
    EXPECT_EQ(wxSize(20, 20), bitmap.GetSize());
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(FlashwrightDialogTest, TheFileChoiceListsAndReadsTheThreeFormsAndEnablesTheStart) {
  ScopedPortList ports;
  const ImageSpec spec{2, 0, 2, 7};
  const BuiltImage s19 = BuildImage(ImageDir(), "a.s19", FirstGenLayout(), spec, ImageForm::SRecord);
  const BuiltImage hex = BuildImage(ImageDir(), "b.hex", FirstGenLayout(), spec, ImageForm::IntelHex);
  const BuiltImage ixf = BuildImage(ImageDir(), "c.ixf", FirstGenLayout(), spec, ImageForm::OemContainer);
  ASSERT_FALSE(s19.path.empty());
  ASSERT_FALSE(hex.path.empty());
  ASSERT_FALSE(ixf.path.empty());
  const std::string capitals = ImageDir() + "/D.IXF";
  ASSERT_TRUE(WriteFileBytes(capitals, ReadFileBytes(ixf.path)));
  // The long folder name only makes the line wide; this test never writes a file at that path.
  const std::string deep = ImageDir() + "/" + std::string(80, 'f') + "/firmware.s19";

  Flashwright* w = Open();
  // One answer for each click of the file tool, in order: cancel (the empty string), the
  // capitalised copy, the three forms, then the long path.
  ScriptedFileChooser chooser({"", wxString::FromUTF8(capitals), wxString::FromUTF8(s19.path),
                               wxString::FromUTF8(hex.path), wxString::FromUTF8(ixf.path),
                               wxString::FromUTF8(deep)});
  // Cancel changes nothing.
  Tool(w, Flashwright::ID_OPEN_FIRMWARE);
  EXPECT_TRUE(w->FileInfoList->IsEmpty());
  EXPECT_FALSE(w->ToolBar->GetToolEnabled(Flashwright::ID_START));
  EXPECT_TRUE(w->FilePath.empty());
  ASSERT_EQ(1u, chooser.Requests().size());
  const FileRequest& r = chooser.Requests()[0];
  EXPECT_EQ(w, r.parent);
  EXPECT_EQ("Please select a firmware file", r.message);
  EXPECT_EQ("", r.defaultDir);
  EXPECT_EQ("", r.defaultFile);
  EXPECT_EQ("ixf files (*.ixf)|*.ixf|s19 files (*.s19)|*.s19|hex files (*.hex)|*.hex", r.wildcard);
  EXPECT_EQ(wxFD_OPEN, r.style);
  EXPECT_EQ("filedlg", r.name);

  // Capitals: listed, not read, the start enabled all the same.
  Tool(w, Flashwright::ID_OPEN_FIRMWARE);
  EXPECT_EQ(Lines(w->FileInfoList), std::vector<std::string>{"Firmware File Name: " + capitals});
  EXPECT_TRUE(w->ToolBar->GetToolEnabled(Flashwright::ID_START));
  EXPECT_EQ(wxString::FromUTF8(capitals), w->FilePath);

  const std::vector<std::string> identity = {"Datalogger Type: IXA Q&ZR mini", "Model Number:SIM-ONLY",
                                             "Firmware Version: 2.007"};
  for (const BuiltImage* image : {&s19, &hex, &ixf}) {
    SCOPED_TRACE(image->path);
    const size_t before = w->FileInfoList->GetCount();
    Tool(w, Flashwright::ID_OPEN_FIRMWARE);
    std::vector<std::string> lines = Lines(w->FileInfoList);
    // Lines from earlier choices stay in the list, so only those added by this click are compared.
    lines.erase(lines.begin(), lines.begin() + static_cast<long>(before));
    std::vector<std::string> expected = {"Firmware File Name: " + image->path};
    expected.insert(expected.end(), identity.begin(), identity.end());
    EXPECT_EQ(expected, lines);
    EXPECT_EQ(static_cast<int>(w->FileInfoList->GetCount()) - 1, w->FileInfoList->GetSelection());
    // The checksum read from each form must equal the program sum BuildImage computed over both
    // program areas.
    EXPECT_EQ(image->programSum, w->FileInfoFlash.FW_Chksum);
    EXPECT_FLOAT_EQ(1.0f, w->FileBLParam.Version);
  }

  // A long path widens the dialog so that its line can be read whole.
  Tool(w, Flashwright::ID_OPEN_FIRMWARE);
  PumpEvents();
  EXPECT_TRUE(LineShownWhole(w->FileInfoList, wxString::FromUTF8("Firmware File Name: " + deep)));
  // Reading the three forms leaves nothing in the test's $TMPDIR apart from the helpers' own
  // folders.
  EXPECT_EQ(std::vector<std::string>(), TmpEntries());
}

TEST_F(FlashwrightDialogTest, TheProgramsRunEndsWithStatusZero) {
  ScopedPortList ports;
  // Queued before the modal run starts, so it runs once the modal loop dispatches events and ends
  // the dialog with cancel; the run must still return 0.
  wxTheApp->CallAfter([] {
    for (wxWindow* top : wxTopLevelWindows)
      if (auto* dialog = dynamic_cast<Flashwright*>(top); dialog != nullptr && dialog->IsModal())
        dialog->EndModal(wxID_CANCEL);
  });
  EXPECT_EQ(0, RunFlashwright());
}

// The signals that end the program are taken only where the program found
// them not ignored, and let go, each is back as it was found: the
// toolkit's own catcher, left in place by the removal of its handler,
// would go on taking the signal and dropping it.
TEST_F(FlashwrightDialogTest, TheEndSignalsAreTakenOnlyWhereNotIgnoredAndLetGoAsFound) {
  // Saves the process's SIGHUP disposition so that it can be restored after the test sets SIGHUP
  // to ignored.
  const SignalDisposition processHangUp(SIGHUP);
  ASSERT_NE(SIG_ERR, std::signal(SIGHUP, SIG_IGN));
  // Reads the current handler without changing it, because the new action passed is null.
  const auto handler = [](int signal) {
    struct sigaction now = {};
    sigaction(signal, nullptr, &now);
    return now.sa_handler;
  };
  std::vector<int> ended;
  EndFlashwrightOnSignals([&](int signal) { ended.push_back(signal); });
  // SIGHUP was ignored when found, so it is left ignored; SIGTERM and SIGINT were not, so they are
  // now caught.
  EXPECT_EQ(SIG_IGN, handler(SIGHUP));
  for (const int signal : {SIGTERM, SIGINT}) {
    EXPECT_NE(SIG_DFL, handler(signal)) << signal;
    EXPECT_NE(SIG_IGN, handler(signal)) << signal;
  }
  // The ignored SIGHUP reaches nobody; events are pumped before the check so that anything queued
  // on the event loop can run.
  ASSERT_EQ(0, std::raise(SIGHUP));
  ASSERT_EQ(0, std::raise(SIGTERM));
  PumpEvents();
  EXPECT_EQ(std::vector<int>{SIGTERM}, ended);

  // When released, SIGTERM and SIGINT are back to their default dispositions and SIGHUP stays
  // ignored.
  LeaveEndSignalsAsFound();
  EXPECT_EQ(SIG_IGN, handler(SIGHUP));
  EXPECT_EQ(SIG_DFL, handler(SIGTERM));
  EXPECT_EQ(SIG_DFL, handler(SIGINT));
  EXPECT_EQ(0, processHangUp.Restore());
}

}  // namespace
