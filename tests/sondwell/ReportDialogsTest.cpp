// The two report dialogs shown for real: their controls, and what OK,
// Cancel and the close box do while the modal loop runs.
#include <memory>

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "GuiTest.h"
#include "UiSeams.h"
#include "apps/sondwell/CreateReport.h"
#include "apps/sondwell/DumpFileList.h"

namespace {

using ReportDialogsTest = GuiTest;

// The style bits each dialog must carry at least; the tests mask the window style with it, so
// extra bits a dialog sets do not fail them.
constexpr long kDialogStyle =
    wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL;

// Presses a button the way a click does: it finds the button by id among the dialog's descendants
// and sends it a wxEVT_BUTTON, which then propagates up to the dialog's handlers. If no window has
// that id, the ASSERT returns from this function before any event is sent.
void Click(wxWindow* dialog, int id) {
  wxWindow* button = wxWindow::FindWindowById(id, dialog);
  ASSERT_NE(button, nullptr) << id;
  wxCommandEvent click(wxEVT_BUTTON, id);
  click.SetEventObject(button);
  button->ProcessWindowEvent(click);
}

// wxCreateDynamicObject finds a class only by the name it was registered under, so this checks
// both registrations and that each registered class is a wxDialog.
TEST_F(ReportDialogsTest, BothDialogsCanBeCreatedByTheirNames) {
  for (const char* name : {"CreateReport", "DumpFileList"}) {
    std::unique_ptr<wxObject> made(wxCreateDynamicObject(name));
    ASSERT_NE(made, nullptr) << name;
    EXPECT_TRUE(made->IsKindOf(wxCLASSINFO(wxDialog))) << name;
    EXPECT_EQ(made->GetClassInfo()->GetClassName(), wxString(name));
  }
}

// Built with no parent and never shown, so only what the constructor lays out is checked.
TEST_F(ReportDialogsTest, CreateReportHoldsFiveFieldsAndTwoButtons) {
  CreateReport dialog(nullptr);
  EXPECT_EQ(dialog.GetId(), 10014);
  EXPECT_EQ(dialog.GetTitle(), "Create Report");
  EXPECT_EQ(dialog.GetWindowStyleFlag() & kDialogStyle, kDialogStyle);
  EXPECT_TRUE(dialog.GetExtraStyle() & wxWS_EX_BLOCK_EVENTS);
  // Fitted to its controls: that size is also the least it can take.
  EXPECT_EQ(dialog.GetSize(), dialog.GetMinSize());
  // Each text field's id, member pointer and the label expected next to it; a leading '*' marks a
  // required field.
  const struct {
    int id;
    wxTextCtrl* control;
    const char* label;
  } fields[] = {{10015, dialog.NameCtrl, "*Name"},
                {10000, dialog.CompanyCtrl, "Company"},
                {10001, dialog.PhoneCtrl, "*Phone Number"},
                {10002, dialog.FaxCtrl, "Fax Number"},
                {10003, dialog.EmailCtrl, "Email"}};
  for (const auto& f : fields) {
    SCOPED_TRACE(f.label);
    ASSERT_NE(f.control, nullptr);
    EXPECT_EQ(f.control->GetId(), f.id);
    EXPECT_TRUE(f.control->IsEmpty());
    EXPECT_EQ(f.control->GetSize().x, 200);
    EXPECT_TRUE(f.control->IsSingleLine());
    // The label stands just before its field.
    wxWindow* label = f.control->GetPrevSibling();
    ASSERT_NE(wxDynamicCast(label, wxStaticText), nullptr);
    EXPECT_EQ(label->GetLabel(), f.label);
  }
  EXPECT_EQ(dialog.OkButton->GetId(), 10016);
  EXPECT_EQ(dialog.OkButton->GetLabel(), "Ok");
  EXPECT_EQ(dialog.CancelButton->GetId(), 10017);
  EXPECT_EQ(dialog.CancelButton->GetLabel(), "Cancel");
}

// CallAfter queues the script, so it runs only once ShowModal's loop handles events and the dialog
// is already modal. The first OK, with every field empty, gives the name box. The second, with a
// name and nine phone characters, gives the phone box. The third, with ten, ends the loop with
// wxID_OK.
TEST_F(ReportDialogsTest, OkClosesOnlyWithANameAndTenPhoneCharacters) {
  MessageRecorder boxes;
  CreateReport dialog(nullptr);
  bool ran = false;
  // Shows that the queued script ran at all; if it had not, the checks inside it would pass
  // unseen.
  dialog.CallAfter([&] {
    ran = true;
    Click(&dialog, CreateReport::ID_OK);
    ASSERT_EQ(boxes.Messages().size(), 1u);
    EXPECT_EQ(boxes.Messages()[0].text, "Please enter your name");
    EXPECT_EQ(boxes.Messages()[0].caption, "Error");
    EXPECT_EQ(boxes.Messages()[0].style, wxOK | wxICON_EXCLAMATION);
    EXPECT_EQ(boxes.Messages()[0].parent, &dialog);
    EXPECT_TRUE(dialog.IsModal());

    dialog.NameCtrl->SetValue("Jo");
    dialog.PhoneCtrl->SetValue("123456789");
    Click(&dialog, CreateReport::ID_OK);
    ASSERT_EQ(boxes.Messages().size(), 2u);
    EXPECT_EQ(boxes.Messages()[1].text, "Please enter your phone number (at least 10 digits)");
    EXPECT_EQ(boxes.Messages()[1].parent, &dialog);
    EXPECT_EQ(dialog.PhoneCtrl->GetValue(), "123456789");
    EXPECT_TRUE(dialog.IsModal());

    // Ten characters, counting dash, space and letters, are enough: the check counts characters,
    // not digits.
    dialog.PhoneCtrl->SetValue("12-34 56ab");
    dialog.CompanyCtrl->SetValue("Acme & Co");
    dialog.FaxCtrl->SetValue("f");
    dialog.EmailCtrl->SetValue("jo@example.com");
    Click(&dialog, CreateReport::ID_OK);
  });
  EXPECT_EQ(dialog.ShowModal(), wxID_OK);
  EXPECT_TRUE(ran);
  // Still two, because the final OK shows no box.
  EXPECT_EQ(boxes.Messages().size(), 2u);
  const struct_DReport_Hdr details = dialog.Details();
  EXPECT_EQ(details.Name, "Jo");
  EXPECT_EQ(details.Company, "Acme & Co");
  EXPECT_EQ(details.PhoneNo, "12-34 56ab");
  EXPECT_EQ(details.FaxNo, "f");
  EXPECT_EQ(details.Email, "jo@example.com");
}

// Each pass has its own recorder and dialog, so the close box and Cancel are checked apart; both
// must end the loop with wxID_CANCEL and no box.
TEST_F(ReportDialogsTest, CancelAndTheCloseBoxEndWithCancelAndNoBox) {
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "cancel");
    MessageRecorder boxes;
    CreateReport dialog(nullptr);
    dialog.CallAfter([&] {
      if (closeBox)
        dialog.Close();
      else
        Click(&dialog, CreateReport::ID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(boxes.Messages().empty());
  }
}

// A list dialog that was never filled still closes normally through its OK button.
TEST_F(ReportDialogsTest, AnEmptyFileListClosesWithOk) {
  DumpFileList dialog(nullptr);
  EXPECT_EQ(dialog.GetId(), 0);
  EXPECT_EQ(dialog.GetTitle(), "File List");
  EXPECT_EQ(dialog.GetWindowStyleFlag() & kDialogStyle, kDialogStyle);
  ASSERT_NE(dialog.FileList, nullptr);
  EXPECT_EQ(dialog.FileList->GetId(), 10011);
  EXPECT_EQ(dialog.FileList->GetSize(), wxSize(350, 250));
  EXPECT_TRUE(dialog.FileList->HasFlag(wxLB_SINGLE));
  EXPECT_EQ(dialog.FileList->GetCount(), 0u);
  // wxDynamicCast yields null when the window with that id is not a wxButton, so the ASSERT also
  // covers a wrong type.
  auto* ok = wxDynamicCast(wxWindow::FindWindowById(10012, &dialog), wxButton);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->GetLabel(), "OK");
  dialog.CallAfter([&] { Click(&dialog, DumpFileList::ID_OK); });
  EXPECT_EQ(dialog.ShowModal(), wxID_OK);
}

}  // namespace
