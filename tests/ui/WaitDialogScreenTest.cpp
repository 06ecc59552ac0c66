// What the wait box puts on the screen, and what it leaves there, while its
// query blocks the thread: when the window system answers late, and when
// the query puts a question to the user. It holds the display server that
// every window test shares, so it runs alone.
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include "GuiTest.h"
#include "RequestsOnScreen.h"
#include "ScreenPixels.h"
#include "SlowDisplay.h"
#include "platform/Time.h"
#include "ui/CQ_error_UI.h"
#include "ui/PaintedYield.h"
#include "ui/UserPrompts.h"
#include "ui/waitdialog.h"

namespace {

// The box comes up over its program's window, here one of a colour of its
// own under the whole of it.
class WaitDialogScreenTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    m_main = new wxFrame(nullptr, wxID_ANY, "under", wxPoint(0, 0), wxDisplay(0u).GetClientArea().GetSize());
    m_main->SetBackgroundColour(*wxRED);
    m_main->Show();
    PumpEvents();
  }

  wxFrame* m_main = nullptr;
};

// A query on the wire takes longer than a frame of the toolkit (1/60 s), so
// the windows can draw at the next painted yield after it.
constexpr uint32_t kLongerThanAFrameMs = 40;
// How late the window system answers: longer than any wait of the toolkit
// between its frames.
constexpr unsigned kLateMs = 200;

// Once a wait box is shown, the window system answers late for a while, as
// a loaded one does.
class LateOnceShown : public wxEventFilter {
 public:
  LateOnceShown() { wxEvtHandler::AddFilter(this); }
  ~LateOnceShown() override { wxEvtHandler::RemoveFilter(this); }
  LateOnceShown(const LateOnceShown&) = delete;
  LateOnceShown& operator=(const LateOnceShown&) = delete;

  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() == wxEVT_SHOW && !m_late && dynamic_cast<WaitDialog*>(event.GetEventObject()))
      m_late = std::make_unique<SlowDisplay>(kLateMs);
    return Event_Skip;
  }

 private:
  std::unique_ptr<SlowDisplay> m_late;
};

WaitDialog* TheBoxOf(wxWindow* parent) {
  std::vector<WaitDialog*> found;
  for (wxWindow* child : parent->GetChildren())
    if (auto* box = dynamic_cast<WaitDialog*>(child)) found.push_back(box);
  return found.size() == 1 ? found[0] : nullptr;
}

// The box drawn on screen: its borders around the text in its own colour,
// not what the screen held before, and the text's letters in ink.
::testing::AssertionResult BoxShowsItsText(WaitDialog* box) {
  if (box == nullptr) return ::testing::AssertionFailure() << "no wait box";
  const wxImage shown = ScreenImageOfClient(box);
  if (!shown.IsOk()) return ::testing::AssertionFailure() << "no screen image of the box";
  const wxRect text(box->ScreenToClient(box->Text->GetScreenPosition()), box->Text->GetSize());
  const wxColour background = box->GetBackgroundColour();
  const size_t all = InkPixels(shown, wxRect(shown.GetSize()), background);
  const size_t letters = InkPixels(shown, text, background);
  const size_t area = static_cast<size_t>(text.width) * text.height;
  if (all != letters || letters <= area / 20)
    return ::testing::AssertionFailure() << all - letters << " pixels off the box's colour outside its text, "
                                         << letters << " in its text of " << area;
  return ::testing::AssertionSuccess();
}

TEST_F(WaitDialogScreenTest, TheBoxIsOnScreenWithItsTextWhenTheQueryStarts) {
  // A box left undrawn shows only now and then: a few rounds.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    LateOnceShown late;
    ::testing::AssertionResult drawn = ::testing::AssertionFailure() << "the query never ran";
    RunWithWaitDialog(m_main, [&] {
      drawn = BoxShowsItsText(TheBoxOf(m_main));
      return 0;
    });
    EXPECT_TRUE(drawn);
    PumpEvents();
  }
}

TEST_F(WaitDialogScreenTest, WhatTheBoxCoveredIsDrawnAtTheNextPaintedYieldWhenTheWindowSystemAnswersLate) {
  // The window system answers late from the end of the query on: it
  // carries the close out, and asks the window under the box to draw, only
  // after the next painted yield, and the task then blocks the thread.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    wxRect covered;
    std::unique_ptr<SlowDisplay> late;
    RunWithWaitDialog(m_main, [&] {
      WaitDialog* box = TheBoxOf(m_main);
      if (box != nullptr) covered = box->GetScreenRect();
      RealSleepMs(kLongerThanAFrameMs);
      late = std::make_unique<SlowDisplay>(kLateMs);
      return 0;
    });
    ASSERT_FALSE(covered.IsEmpty());
    PaintedSafeYield();
    // The next step of the task: what the screen shows where the box stood.
    const wxImage after = ScreenImage(covered);
    ASSERT_TRUE(after.IsOk());
    EXPECT_EQ(0u, InkPixels(after, wxRect(after.GetSize()), *wxRED))
        << "pixels off the window's colour of " << covered.width * covered.height;
    late.reset();
    PumpEvents();
  }
}

TEST_F(WaitDialogScreenTest, ARequestToTheUserDuringTheQueryShowsWholeAndTheBoxComesBackDrawn) {
  struct Case {
    const char* what;
    std::function<void(wxWindow* parent)> put;
  };
  const Case cases[] = {
      {"a question",
       [](wxWindow* p) { AskYesNo("Logger is started. Do you want to stop and continue?", "Warning", p); }},
      {"a message",
       [](wxWindow* p) { ShowMessage("Please enter your name", "Error", wxOK | wxICON_EXCLAMATION, p); }},
      {"an error box", [](wxWindow*) { ShowErr(-220); }},
      {"a file chooser",
       [](wxWindow* p) {
         FileRequest request;
         request.parent = p;
         request.message = "Please select a firmware file";
         ChooseFile(request);
       }},
      {"a folder chooser", [](wxWindow* p) { ChooseFolder({p, "Choose the Destination Directory", wxString()}); }},
      {"a dialog of the program's own",
       [](wxWindow* p) {
         wxDialog contact(p, wxID_ANY, "Contact Information");
         ShowModalDialog(contact);
       }},
  };
  RequestsOnScreen requests;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    requests.Clear();
    ::testing::AssertionResult back = ::testing::AssertionFailure() << "the query never ran";
    RunWithWaitDialog(m_main, [&] {
      c.put(m_main);
      // The query goes on under the box again.
      back = BoxShowsItsText(TheBoxOf(m_main));
      return 0;
    });
    ASSERT_EQ(1u, requests.Requests().size());
    EXPECT_TRUE(requests.Requests()[0].whole);
    EXPECT_TRUE(back);
    PumpEvents();
  }
}

}  // namespace
