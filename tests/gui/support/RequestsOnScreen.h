#pragma once
// Requests to the user put on the screen as the toolkit's boxes put them,
// for tests that a program's question or message can be read while it
// waits: in a window of its own centred on the screen, its text on a colour
// of its own. The test display has no window manager, so the one rule of
// a window manager that matters here is applied: every window shown that
// asked to stay on top is raised over the new one.
#include <vector>

#include <gtest/gtest.h>
#include <wx/string.h>

#include "ui/CQ_error_UI.h"
#include "ui/UserPrompts.h"

// Shows `text` so, waits until it is drawn, reads the screen and takes the
// window down: success when the screen showed its letters and nothing over
// it.
::testing::AssertionResult MessageShowsWhole(const wxString& text);

// Stand-ins for every seam of ui/ a program puts a request through, for
// their own lifetime: each puts the request's text (a message's, a
// question's, a chooser's message, a dialog's title) on screen as above and
// records whether it showed whole. Questions are answered Yes; choosers and
// dialogs are cancelled.
class RequestsOnScreen {
 public:
  struct Shown {
    wxString text;
    ::testing::AssertionResult whole;
  };

  RequestsOnScreen();
  ~RequestsOnScreen();
  RequestsOnScreen(const RequestsOnScreen&) = delete;
  RequestsOnScreen& operator=(const RequestsOnScreen&) = delete;

  const std::vector<Shown>& Requests() const { return m_shown; }
  void Clear() { m_shown.clear(); }

 private:
  void Put(const wxString& text);

  std::vector<Shown> m_shown;
  MessageHandler m_messages;
  YesNoHandler m_questions;
  ErrorSink m_errors;
  FileChooser m_files;
  FolderChooser m_folders;
  ModalRunner m_modals;
};
