#pragma once
// Test stand-ins for the seams of ui/: each installs itself for its own
// lifetime, records every request and answers from a script, and puts the
// previous handler back when it goes. A request beyond the script, or a
// scripted answer left unused, fails the test.
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/string.h>

#include "ui/CQ_error_UI.h"
#include "ui/UserPrompts.h"

// Takes the next scripted answer; a request beyond the script fails the test
// and gets `none`.
template <class Answer>
Answer NextScriptedAnswer(std::deque<Answer>& answers, const char* what, const wxString& text,
                          Answer none) {
  if (answers.empty()) {
    ADD_FAILURE() << "unexpected " << what << ": \"" << text.ToStdString() << "\"";
    return none;
  }
  Answer a = std::move(answers.front());
  answers.pop_front();
  return a;
}

// Fails the test when scripted answers were left unused.
void ExpectScriptUsed(size_t unused, const char* what);

// ShowErr's boxes.
struct ErrorBox {
  int code;
  wxString caption;
  wxString text;
  long style;
  wxWindow* parent;
};

class ErrorBoxRecorder {
 public:
  // `whileShown` runs for each box as if while it were up, before the
  // program goes on: what the user or the machine does meanwhile.
  explicit ErrorBoxRecorder(std::function<void(const ErrorBox&)> whileShown = {});
  ~ErrorBoxRecorder();
  ErrorBoxRecorder(const ErrorBoxRecorder&) = delete;
  ErrorBoxRecorder& operator=(const ErrorBoxRecorder&) = delete;

  const std::vector<ErrorBox>& Boxes() const { return m_boxes; }
  void Clear() { m_boxes.clear(); }

 private:
  std::vector<ErrorBox> m_boxes;
  ErrorSink m_previous;
};

// ShowMessage's boxes and AskYesNo's questions, in the order they came.
struct MessageBox {
  wxString text;
  wxString caption;
  long style;
  wxWindow* parent;
};

class MessageRecorder {
 public:
  MessageRecorder();
  ~MessageRecorder();
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  const std::vector<MessageBox>& Messages() const { return m_messages; }

 private:
  std::vector<MessageBox> m_messages;
  MessageHandler m_previous;
};

class ScriptedQuestions {
 public:
  // One answer per expected question, true for Yes.
  explicit ScriptedQuestions(std::vector<bool> answers);
  ~ScriptedQuestions();
  ScriptedQuestions(const ScriptedQuestions&) = delete;
  ScriptedQuestions& operator=(const ScriptedQuestions&) = delete;

  const std::vector<MessageBox>& Asked() const { return m_asked; }

 private:
  std::deque<bool> m_answers;
  std::vector<MessageBox> m_asked;
  YesNoHandler m_previous;
};

// File and folder choosers: each answer is a path, or the empty text for
// Cancel.
template <class Request>
class ScriptedChooser {
 public:
  using Chooser = std::function<wxString(const Request&)>;
  using Setter = Chooser (*)(Chooser);

  ScriptedChooser(Setter set, const char* what, std::vector<wxString> answers)
      : m_set(set),
        m_what(what),
        m_answers(answers.begin(), answers.end()),
        m_previous(set([this](const Request& request) {
          m_requests.push_back(request);
          return NextScriptedAnswer(m_answers, m_what, request.message, wxString());
        })) {}
  ~ScriptedChooser() {
    m_set(std::move(m_previous));
    ExpectScriptUsed(m_answers.size(), m_what);
  }
  ScriptedChooser(const ScriptedChooser&) = delete;
  ScriptedChooser& operator=(const ScriptedChooser&) = delete;

  const std::vector<Request>& Requests() const { return m_requests; }

 private:
  Setter m_set;
  const char* m_what;
  std::deque<wxString> m_answers;
  std::vector<Request> m_requests;
  Chooser m_previous;
};

class ScriptedFileChooser : public ScriptedChooser<FileRequest> {
 public:
  explicit ScriptedFileChooser(std::vector<wxString> answers)
      : ScriptedChooser(SetFileChooser, "file dialog", std::move(answers)) {}
};

class ScriptedFolderChooser : public ScriptedChooser<FolderRequest> {
 public:
  explicit ScriptedFolderChooser(std::vector<wxString> answers)
      : ScriptedChooser(SetFolderChooser, "folder dialog", std::move(answers)) {}
};

// The program's own modal dialogs: each answer gets the dialog, built and
// ready to show, fills or reads its controls and returns the end code in
// place of the user. What each dialog was shown with is recorded.
struct ShownDialog {
  wxString className;
  wxWindowID id;
  wxString title;
  wxSize size;
  long style;
  wxWindow* parent;
};

class ScriptedModal {
 public:
  using Answer = std::function<int(wxDialog& dialog)>;
  explicit ScriptedModal(std::vector<Answer> answers);
  ~ScriptedModal();
  ScriptedModal(const ScriptedModal&) = delete;
  ScriptedModal& operator=(const ScriptedModal&) = delete;

  const std::vector<ShownDialog>& Shown() const { return m_shown; }

 private:
  std::deque<Answer> m_answers;
  std::vector<ShownDialog> m_shown;
  ModalRunner m_previous;
};
