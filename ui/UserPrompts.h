#pragma once
// The questions and choosers the programs put to the user, as free functions
// with a replaceable handler. The programs call these in place of the
// toolkit's message boxes and file dialogs; the defaults show the real
// dialogs. Tests install handlers that record each request and answer it from
// a script, since a modal dialog cannot be clicked under test.
//
// While a request is up, whatever its handler, no wait box is on screen
// (WaitDialogAside): a box that stays on top could cover it.
//
// Every Set...() call installs its handler (an empty function restores the
// default) and returns the handler it replaces, so a test can put it back.
// GUI thread only.
#include <functional>

#include <wx/filedlg.h>
#include <wx/string.h>

class wxDialog;
class wxWindow;

// A message box with only an OK button. `style` holds wxOK and the icon, as
// for wxMessageBox.
void ShowMessage(const wxString& text, const wxString& caption, long style, wxWindow* parent);
using MessageHandler = std::function<void(const wxString& text, const wxString& caption, long style,
                                          wxWindow* parent)>;
MessageHandler SetMessageHandler(MessageHandler handler);

// A question with Yes and No buttons; true for Yes. `icon` is one of the
// wxICON_... flags, or 0 for the toolkit's own choice; the handler receives
// wxYES_NO | icon.
bool AskYesNo(const wxString& text, const wxString& caption, wxWindow* parent = nullptr,
              long icon = 0);
using YesNoHandler = std::function<bool(const wxString& text, const wxString& caption, long style,
                                        wxWindow* parent)>;
YesNoHandler SetYesNoHandler(YesNoHandler handler);

// A file-open or file-save dialog, with wxFileDialog's arguments.
struct FileRequest {
  wxWindow* parent = nullptr;
  wxString message;
  wxString defaultDir;
  wxString defaultFile;
  wxString wildcard = wxFileSelectorDefaultWildcardStr;
  long style = wxFD_OPEN;
  wxString name = wxFileDialogNameStr;
};
// The chosen path, or the empty text when the user cancelled.
wxString ChooseFile(const FileRequest& request);
using FileChooser = std::function<wxString(const FileRequest& request)>;
FileChooser SetFileChooser(FileChooser chooser);

// A folder dialog, with wxDirDialog's arguments.
struct FolderRequest {
  wxWindow* parent = nullptr;
  wxString message;
  wxString defaultPath;
};
// The chosen folder, or the empty text when the user cancelled.
wxString ChooseFolder(const FolderRequest& request);
using FolderChooser = std::function<wxString(const FolderRequest& request)>;
FolderChooser SetFolderChooser(FolderChooser chooser);

// Shows a dialog of the program's own modally and answers its end code
// (wxID_OK, wxID_CANCEL, ...). The handler receives the dialog built and
// ready to show: a test stand-in fills or reads its controls and answers an
// id in place of the user.
int ShowModalDialog(wxDialog& dialog);
using ModalRunner = std::function<int(wxDialog& dialog)>;
ModalRunner SetModalRunner(ModalRunner runner);
