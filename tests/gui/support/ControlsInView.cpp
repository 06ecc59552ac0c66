#include "ControlsInView.h"

#include <sstream>
#include <string>

#include <wx/gdicmn.h>
#include <wx/window.h>

namespace {

// The client area of `window` in screen pixels.
wxRect ScreenClientArea(wxWindow* window) {
  return wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
}

// Whole inside, an empty rectangle included (which wxRect::Contains is not).
bool Inside(const wxRect& inner, const wxRect& outer) {
  return inner.x >= outer.x && inner.y >= outer.y &&
         inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

std::string Describe(const wxRect& r) {
  std::ostringstream out;
  out << "(" << r.x << ", " << r.y << ") " << r.width << " x " << r.height;
  return out.str();
}

// Checks the shown children of `parent`, which `area` (the part of the
// screen left visible by `parent` and the windows around it) must hold.
void CheckChildren(wxWindow* parent, const wxRect& area, std::string& cut) {
  for (wxWindow* child : parent->GetChildren()) {
    if (child->IsTopLevel() || !child->IsShown()) continue;
    const wxRect rect = child->GetScreenRect();
    if (!Inside(rect, area)) {
      cut += "\n  " + wxString(child->GetClassInfo()->GetClassName()).ToStdString() + " " +
             std::to_string(child->GetId()) + " \"" + child->GetLabel().ToStdString() + "\" at " +
             Describe(rect) + " outside " + Describe(area);
    }
    CheckChildren(child, area.Intersect(ScreenClientArea(child)), cut);
  }
}

}  // namespace

::testing::AssertionResult ShownControlsInView(wxWindow* window) {
  std::string cut;
  CheckChildren(window, ScreenClientArea(window), cut);
  if (cut.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "shown controls not in view:" << cut;
}
