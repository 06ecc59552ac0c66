/*
 * Installs each recorder's lambda through a ui seam setter inside the constructor's member
 * initializer, keeps whatever that setter returned as the previous handler, and hands it back to
 * the same setter in the destructor. The scripted classes hold their answers in a deque and take
 * them front first through NextScriptedAnswer. Their destructors restore the previous handler
 * first and only then report answers left over. Each lambda captures this, so the objects must
 * stay where they were built, which is why copying is deleted.
 */
#include "UiSeams.h"

#include <utility>


void ExpectScriptUsed(size_t unused, const char* what) {
  // The count goes into the message so the failure shows how far the script ran past what the code
  // asked for.
  EXPECT_EQ(unused, 0u) << unused << " scripted " << what << " answers never used";
}

// m_boxes is declared before m_previous, so the vector already exists when the sink that fills it
// is installed.
ErrorBoxRecorder::ErrorBoxRecorder(std::function<void(const ErrorBox&)> whileShown)
    : m_previous(SetErrorSink([this, whileShown = std::move(whileShown)](int code, const wxString& caption,
                                                                         const wxString& text, long style,
                                                                         wxWindow* parent) {
        m_boxes.push_back({code, caption, text, style, parent});
        // The callback gets a reference to the newest box only for the duration of the call,
        // because a later push_back may reallocate the vector.
        if (whileShown) whileShown(m_boxes.back());
      })) {}

// Putting the saved sink back makes nested recorders unwind in reverse order of construction.
ErrorBoxRecorder::~ErrorBoxRecorder() { SetErrorSink(std::move(m_previous)); }

MessageRecorder::MessageRecorder()
    : m_previous(SetMessageHandler(
          [this](const wxString& text, const wxString& caption, long style, wxWindow* parent) {
            m_messages.push_back({text, caption, style, parent});
          })) {}

MessageRecorder::~MessageRecorder() { SetMessageHandler(std::move(m_previous)); }

// m_answers is declared before m_previous, so the deque is filled before the handler that reads it
// is installed.
ScriptedQuestions::ScriptedQuestions(std::vector<bool> answers)
    : m_answers(answers.begin(), answers.end()),
      m_previous(SetYesNoHandler(
          [this](const wxString& text, const wxString& caption, long style, wxWindow* parent) {
            m_asked.push_back({text, caption, style, parent});
            // A question beyond the script is answered false, that is No, after the failure is
            // recorded.
            return NextScriptedAnswer(m_answers, "question", text, false);
          })) {}

ScriptedQuestions::~ScriptedQuestions() {
  SetYesNoHandler(std::move(m_previous));
  // The handler is restored before the leftover check, so a reported failure cannot leave this
  // object's lambda installed.
  ExpectScriptUsed(m_answers.size(), "question");
}


ScriptedModal::ScriptedModal(std::vector<Answer> answers)
    : m_answers(answers.begin(), answers.end()),
      m_previous(SetModalRunner([this](wxDialog& dialog) {
        // The dialog is recorded before its answer runs, so Shown holds the title, size and style
        // it was built with, not what the answer may change.
        m_shown.push_back({dialog.GetClassInfo()->GetClassName(), dialog.GetId(),
                           dialog.GetTitle(), dialog.GetSize(), dialog.GetWindowStyleFlag(),
                           dialog.GetParent()});
        Answer answer = NextScriptedAnswer(m_answers, "dialog", dialog.GetTitle(), Answer());
        // An empty function, from a request past the script or from an empty scripted entry, ends
        // the dialog as Cancel without touching it.
        return answer ? answer(dialog) : int(wxID_CANCEL);
      })) {}

ScriptedModal::~ScriptedModal() {
  SetModalRunner(std::move(m_previous));
  ExpectScriptUsed(m_answers.size(), "dialog");
}
