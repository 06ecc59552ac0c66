// What the wait box puts on the screen before its query blocks the thread,
// when the window system answers late. It holds the display server that
// every window test shares, so it runs alone.
#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/eventfilter.h>
#include <wx/frame.h>
#include <wx/stattext.h>

#include "GuiTest.h"
#include "ScreenPixels.h"
#include "SlowDisplay.h"
#include "ui/waitdialog.h"

namespace {

using WaitDialogScreenTest = GuiTest;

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
  static constexpr unsigned kLateMs = 200;
  std::unique_ptr<SlowDisplay> m_late;
};

WaitDialog* TheBoxOf(wxWindow* parent) {
  std::vector<WaitDialog*> found;
  for (wxWindow* child : parent->GetChildren())
    if (auto* box = dynamic_cast<WaitDialog*>(child)) found.push_back(box);
  return found.size() == 1 ? found[0] : nullptr;
}

TEST_F(WaitDialogScreenTest, TheBoxIsOnScreenWithItsTextWhenTheQueryStarts) {
  // The box comes up over its program's window, here one of a colour of
  // its own under the whole of it.
  auto* main = new wxFrame(nullptr, wxID_ANY, "under", wxPoint(0, 0), wxDisplay(0u).GetClientArea().GetSize());
  main->SetBackgroundColour(*wxRED);
  main->Show();
  PumpEvents();
  // A box left undrawn shows only now and then: a few rounds.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    wxImage shown;
    wxRect text;
    wxColour background;
    LateOnceShown late;
    RunWithWaitDialog(main, [&] {
      WaitDialog* box = TheBoxOf(main);
      if (box == nullptr) return -1;
      shown = ScreenImageOfClient(box);
      // The text's rectangle in the box's client area.
      text = wxRect(box->ScreenToClient(box->Text->GetScreenPosition()), box->Text->GetSize());
      background = box->GetBackgroundColour();
      return 0;
    });
    ASSERT_TRUE(shown.IsOk());
    // The box drawn: its borders around the text in its own colour, not
    // what the screen held before, and the text's letters in ink.
    const size_t all = InkPixels(shown, wxRect(shown.GetSize()), background);
    const size_t letters = InkPixels(shown, text, background);
    EXPECT_EQ(all, letters) << "pixels off the box's colour outside its text";
    EXPECT_GT(letters, static_cast<size_t>(text.width * text.height / 20)) << "of " << text.width * text.height;
    PumpEvents();
  }
}

}  // namespace
