/*
 * A modal dialog that shows names in a single-selection list box above an OK button. Create builds
 * the controls, fits the dialog to its sizer and centres it on the screen; pressing OK ends the
 * modal loop with wxID_OK.
 */
#include "apps/sondwell/DumpFileList.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/sizer.h>

wxIMPLEMENT_DYNAMIC_CLASS(DumpFileList, wxDialog);

wxBEGIN_EVENT_TABLE(DumpFileList, wxDialog)
  EVT_BUTTON(DumpFileList::ID_OK, DumpFileList::OnButton6Click)
wxEND_EVENT_TABLE()

namespace {
constexpr int kBorder = 5;
const wxSize kListSize(350, 250);
}  // namespace

DumpFileList::DumpFileList() { Init(); }

DumpFileList::DumpFileList(wxWindow* parent, wxWindowID id, const wxString& caption,
                           const wxPoint& pos, const wxSize& size, long style) {
  // Init runs first so that FileList stays null until CreateControls makes the list.
  Init();
  Create(parent, id, caption, pos, size, style);
}

DumpFileList::~DumpFileList() = default;

bool DumpFileList::Create(wxWindow* parent, wxWindowID id, const wxString& caption,
                          const wxPoint& pos, const wxSize& size, long style) {
  // Set before the dialog exists, this keeps command events from the list and button from reaching
  // the parent window.
  SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
  wxDialog::Create(parent, id, caption, pos, size, style);
  CreateControls();
  // The minimum size becomes that of the 350×250 list and the button, plus their 5-pixel borders.
  if (GetSizer() != nullptr) GetSizer()->SetSizeHints(this);
  Centre(wxBOTH | wxCENTRE_ON_SCREEN);
  return true;
}

void DumpFileList::Init() { FileList = nullptr; }

void DumpFileList::CreateControls() {
  auto* column = new wxBoxSizer(wxVERTICAL);
  SetSizer(column);
  FileList = new wxListBox(this, ID_FILE_LIST, wxDefaultPosition, kListSize, 0, nullptr,
                           wxLB_SINGLE);
  // Proportion 0 with wxGROW: the list widens with the dialog but keeps its height.
  column->Add(FileList, 0, wxGROW | wxALL, kBorder);
  column->Add(new wxButton(this, ID_OK, _("OK")), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, kBorder);
}

void DumpFileList::OnButton6Click(wxCommandEvent& event) {
  // ShowModal then returns wxID_OK.
  event.Skip(false);
  EndModal(wxID_OK);
}

// No bitmap resources: any name gives the null bitmap.
wxBitmap DumpFileList::GetBitmapResource(const wxString&) { return wxNullBitmap; }

wxIcon DumpFileList::GetIconResource(const wxString&) { return wxNullIcon; }

bool DumpFileList::ShowToolTips() { return true; }
