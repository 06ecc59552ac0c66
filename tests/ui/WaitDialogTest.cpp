/*
 * Tests of the wait box by itself, each starting from GuiTest's setup and a shown frame at (20,
 * 20) as parent. They check that a shown box has a single visible child, a bold 16-point text,
 * with its gauge hidden and still at 1. They check that it fits its sizer instead of a requested
 * 400x300 and is centred on display 0's client area. They check that it can be made by class name
 * with its timer stopped. And they check that RunWithWaitDialog runs the query once behind one
 * shown box and leaves no box afterwards. PumpEvents lets the window system show and size windows
 * before each check.
 */
#include <vector>

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "GuiTest.h"
#include "ui/waitdialog.h"

namespace {

class WaitDialogTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // A parent away from the screen's centre, so that centring on the screen
    // and centring on the parent differ.
    m_parent = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(20, 20), wxSize(240, 160));
    m_parent->Show();
    PumpEvents();
  }

  // Keeps only the parent's children that are WaitDialogs. An empty result after a run, together
  // with the top-level scan in the last test, is how the tests see that the box has gone.
  std::vector<WaitDialog*> WaitDialogsOf(wxWindow* parent) const {
    std::vector<WaitDialog*> found;
    for (wxWindow* child : parent->GetChildren()) {
      if (auto* box = dynamic_cast<WaitDialog*>(child)) found.push_back(box);
    }
    return found;
  }

  wxFrame* m_parent = nullptr;
};

TEST_F(WaitDialogTest, ShowsOnlyPleaseWaitWithTheGaugeHidden) {
  auto* box = new WaitDialog(m_parent);
  box->Show();
  PumpEvents();

  std::vector<wxWindow*> visible;
  for (wxWindow* child : box->GetChildren()) {
    if (child->IsShown()) visible.push_back(child);
  }
  // Exactly one visible child: the gauge must be hidden and no other control shown.
  ASSERT_EQ(visible.size(), 1u);
  auto* text = dynamic_cast<wxStaticText*>(visible[0]);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetId(), 5105);
  EXPECT_EQ(text->GetLabel(), "Please Wait");
  EXPECT_EQ(text->GetFont().GetPointSize(), 16);
  EXPECT_EQ(text->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
  EXPECT_EQ(text->GetFont().GetStyle(), wxFONTSTYLE_NORMAL);
  EXPECT_FALSE(text->GetFont().GetUnderlined());
  EXPECT_EQ(text->GetFont().GetFaceName(), "Tahoma");

  // Looked up by id because a hidden gauge never lands in `visible`. A value of 1 out of 100 means
  // nothing has advanced it.
  auto* gauge = dynamic_cast<wxGauge*>(box->FindWindow(10108));
  ASSERT_NE(gauge, nullptr);
  EXPECT_FALSE(gauge->IsShown());
  EXPECT_EQ(gauge->GetRange(), 100);
  EXPECT_EQ(gauge->GetValue(), 1);
  EXPECT_EQ(box->GetId(), 10086);
}

TEST_F(WaitDialogTest, TakesTheSizeOfItsTextAndIsCentredOnTheScreen) {
  auto* box = new WaitDialog(m_parent, 10086, "Wait", wxDefaultPosition, wxSize(400, 300),
                             wxSTAY_ON_TOP | wxTAB_TRAVERSAL);
  box->Show();
  PumpEvents();

  const wxSize fitted = box->GetSizer()->GetMinSize();
  EXPECT_EQ(box->GetClientSize(), fitted);
  // The requested 400x300 must give way to the fitted size, and the minimum size must equal the
  // size that results.
  EXPECT_NE(box->GetSize(), wxSize(400, 300));
  EXPECT_EQ(box->GetMinSize(), box->GetSize());
  // The text plus a 5-pixel border on each side sets the width.
  const wxSize text = box->Text->GetBestSize();
  EXPECT_EQ(fitted.x, text.x + 10);

  const wxRect screen = wxDisplay(0u).GetClientArea();
  const wxRect rect = box->GetScreenRect();
  const wxPoint centre(rect.x + rect.width / 2, rect.y + rect.height / 2);
  const wxPoint screenCentre(screen.x + screen.width / 2, screen.y + screen.height / 2);
  // Halving an odd width or height drops half a pixel, so either centre can be one pixel off;
  // hence the tolerance of 1.
  EXPECT_LE(std::abs(centre.x - screenCentre.x), 1) << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height << " screen " << screen.x << "," << screen.y << " " << screen.width << "x" << screen.height;
  EXPECT_LE(std::abs(centre.y - screenCentre.y), 1) << rect.x << "," << rect.y;
}

TEST_F(WaitDialogTest, TimerNeverRunsAndTheClassIsCreatableByName) {
  // Works only if the class is registered for dynamic creation. The default constructor builds no
  // controls, which is why Text is null until Create.
  wxObject* object = wxCreateDynamicObject("WaitDialog");
  ASSERT_NE(object, nullptr);
  auto* box = dynamic_cast<WaitDialog*>(object);
  ASSERT_NE(box, nullptr);
  EXPECT_STREQ(box->GetClassInfo()->GetBaseClassName1(), wxT("wxDialog"));
  EXPECT_EQ(box->Text, nullptr);
  ASSERT_TRUE(box->Create(m_parent));
  box->Show();
  // Several rounds give a timer, had Create started one, time to fire and move the gauge from 1.
  for (int i = 0; i < 5; ++i) PumpEvents();

  ASSERT_NE(box->Timer, nullptr);
  EXPECT_FALSE(box->Timer->IsRunning());
  EXPECT_EQ(box->Gauge->GetValue(), 1);
}

TEST_F(WaitDialogTest, RunWithWaitDialogRunsTheQueryOnceBehindAShownBox) {
  int calls = 0;
  const int result = RunWithWaitDialog(m_parent, [&] {
    ++calls;
    const std::vector<WaitDialog*> boxes = WaitDialogsOf(m_parent);
    EXPECT_EQ(boxes.size(), 1u);
    if (boxes.size() == 1) {
      EXPECT_TRUE(boxes[0]->IsShown());
      EXPECT_EQ(boxes[0]->GetId(), 10086);
      EXPECT_EQ(boxes[0]->GetTitle(), "");
      EXPECT_TRUE(boxes[0]->HasFlag(wxSTAY_ON_TOP));
    }
    // The safe yield has ended: the other windows take input again.
    EXPECT_TRUE(m_parent->IsEnabled());
    // An arbitrary code; the test only checks that RunWithWaitDialog hands the query's result back
    // unchanged.
    return -220;
  });
  EXPECT_EQ(result, -220);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(WaitDialogsOf(m_parent).empty());
  // Scans the top-level windows too, so a box that outlived the call elsewhere than among the
  // parent's children is still caught.
  for (wxWindow* window : wxTopLevelWindows) {
    EXPECT_EQ(dynamic_cast<WaitDialog*>(window), nullptr);
  }
}

}  // namespace
