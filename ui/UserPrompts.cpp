/*
 * Each request function holds a WaitDialogAside for the whole handler call, then forwards to a
 * handler kept in a function-local static. That static starts, on first use, as a default that
 * shows the real toolkit dialog. Each Set function goes through Replace, which moves the old
 * handler out, installs the new one (or the default when the new one is empty) and returns the
 * old. A slot therefore never holds an empty function.
 */
#include "ui/UserPrompts.h"

#include <utility>

#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/msgdlg.h>

#include "ui/WaitDialogAside.h"

namespace {

void MessageBoxMessage(const wxString& text, const wxString& caption, long style,
                       wxWindow* parent) {
  wxMessageBox(text, caption, style, parent);
}

bool MessageBoxYesNo(const wxString& text, const wxString& caption, long style,
                     wxWindow* parent) {
  // Only wxYES counts as yes; closing the box any other way answers false.
  return wxMessageBox(text, caption, style, parent) == wxYES;
}

wxString FileDialogChooser(const FileRequest& r) {
  wxFileDialog dialog(r.parent, r.message, r.defaultDir, r.defaultFile, r.wildcard, r.style,
                      wxDefaultPosition, wxDefaultSize, r.name);
  // Cancel, or any end code other than wxID_OK, gives the empty text.
  return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

wxString DirDialogChooser(const FolderRequest& r) {
  wxDirDialog dialog(r.parent, r.message, r.defaultPath);
  return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
}

int DialogShowModal(wxDialog& dialog) { return dialog.ShowModal(); }

// Installs `next`, or the default when it is empty, and hands back the old one.
template <class Handler>
Handler Replace(Handler& slot, Handler next, Handler fallback) {
  Handler old = std::move(slot);
  // `next` is tested for emptiness before it is moved, so an empty handler falls back to the
  // default.
  slot = next ? std::move(next) : std::move(fallback);
  return old;
}

MessageHandler& Messages() {
  static MessageHandler handler = MessageBoxMessage;
  return handler;
}
YesNoHandler& Questions() {
  static YesNoHandler handler = MessageBoxYesNo;
  return handler;
}
FileChooser& Files() {
  static FileChooser chooser = FileDialogChooser;
  return chooser;
}
FolderChooser& Folders() {
  static FolderChooser chooser = DirDialogChooser;
  return chooser;
}

ModalRunner& Modals() {
  static ModalRunner runner = DialogShowModal;
  return runner;
}

}  // namespace

void ShowMessage(const wxString& text, const wxString& caption, long style, wxWindow* parent) {
  WaitDialogAside aside;
  Messages()(text, caption, style, parent);
}

MessageHandler SetMessageHandler(MessageHandler handler) {
  return Replace(Messages(), std::move(handler), MessageHandler(MessageBoxMessage));
}

bool AskYesNo(const wxString& text, const wxString& caption, wxWindow* parent, long icon) {
  WaitDialogAside aside;
  // wxYES_NO is added here, so every handler receives the Yes and No buttons whatever icon the
  // caller passes.
  return Questions()(text, caption, wxYES_NO | icon, parent);
}

YesNoHandler SetYesNoHandler(YesNoHandler handler) {
  return Replace(Questions(), std::move(handler), YesNoHandler(MessageBoxYesNo));
}

wxString ChooseFile(const FileRequest& request) {
  WaitDialogAside aside;
  return Files()(request);
}

FileChooser SetFileChooser(FileChooser chooser) {
  return Replace(Files(), std::move(chooser), FileChooser(FileDialogChooser));
}

wxString ChooseFolder(const FolderRequest& request) {
  WaitDialogAside aside;
  return Folders()(request);
}

FolderChooser SetFolderChooser(FolderChooser chooser) {
  return Replace(Folders(), std::move(chooser), FolderChooser(DirDialogChooser));
}

int ShowModalDialog(wxDialog& dialog) {
  WaitDialogAside aside;
  return Modals()(dialog);
}

ModalRunner SetModalRunner(ModalRunner runner) {
  return Replace(Modals(), std::move(runner), ModalRunner(DialogShowModal));
}
