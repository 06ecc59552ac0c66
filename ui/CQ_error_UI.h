#pragma once
// The words for a result code: one message box per code that has a text,
// nothing for every other code. Both programs call ShowErr with the first
// failing code of a user action.
#include <functional>

#include <wx/string.h>

class wxWindow;

// One row of the message table. The caption is shown as written; the text
// goes through the translation lookup when `translated` is set.
struct ErrorMessage {
  int code;
  const char* caption;
  const char* text;
  bool translated;
};

// The row for a code, or nullptr for a code that shows nothing (0, positive
// codes, step codes and every failure without a text).
const ErrorMessage* FindErrorMessage(int code);

// Shows the box for `code`, or nothing, with no wait box on screen meanwhile
// (WaitDialogAside). GUI thread only; returns when the box is closed.
void ShowErr(int code);

// Where ShowErr's boxes go. The default is
//   wxMessageBox(text, caption, wxOK | wxICON_EXCLAMATION, nullptr).
// Tests install a sink that records the boxes instead of showing them.
using ErrorSink = std::function<void(int code, const wxString& caption, const wxString& text,
                                     long style, wxWindow* parent)>;

// Installs `sink` (an empty function restores the default) and returns the
// sink it replaces.
ErrorSink SetErrorSink(ErrorSink sink);
