#include "ui/PaintedYield.h"

#include <optional>

#include <wx/app.h>
#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/evtloop.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "platform/Time.h"

namespace {

// While the windows paint as they stand they are enabled, so a close
// request from the window system would be carried out; a disabled window
// drops it, and so does this.
class CloseRefused : public wxEventFilter {
 public:
  CloseRefused() { wxEvtHandler::AddFilter(this); }
  ~CloseRefused() override { wxEvtHandler::RemoveFilter(this); }
  CloseRefused(const CloseRefused&) = delete;
  CloseRefused& operator=(const CloseRefused&) = delete;

  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() != wxEVT_CLOSE_WINDOW) return Event_Skip;
    auto& close = static_cast<wxCloseEvent&>(event);
    if (!close.CanVeto()) return Event_Skip;
    close.Veto();
    return Event_Processed;
  }
};

// The window system's events (exposures, sizes, mappings) and the frame
// clock's painting, with the windows as they look; keys and buttons are
// held back. True when events are left that need the full yield: the input
// held back, or events the program posted.
bool PaintAsTheyStand() {
  CloseRefused refused;
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  // Before the first dialog runs its loop there is none: one for the call,
  // as the toolkit's own yield makes.
  std::optional<wxEventLoop> temporary;
  std::optional<wxEventLoopActivator> active;
  if (loop == nullptr) {
    loop = &temporary.emplace();
    active.emplace(loop);
  }
  loop->YieldFor(wxEVT_CATEGORY_UI);
  return loop->Pending() || wxTheApp->HasPendingEvents();
}

// Whether a window has been drawn since the watch began.
class PaintWatch {
 public:
  explicit PaintWatch(wxWindow* window) : m_window(window) {
    m_window->Bind(wxEVT_PAINT, &PaintWatch::OnPaint, this);
  }
  ~PaintWatch() { m_window->Unbind(wxEVT_PAINT, &PaintWatch::OnPaint, this); }
  PaintWatch(const PaintWatch&) = delete;
  PaintWatch& operator=(const PaintWatch&) = delete;

  bool Seen() const { return m_seen; }

 private:
  void OnPaint(wxPaintEvent& event) {
    m_seen = true;
    event.Skip();
  }

  wxWindow* m_window;
  bool m_seen = false;
};

}  // namespace

void PaintedSafeYield(wxWindow* enabled) {
  // A frame that falls within the safe yield shows the windows disabled.
  if (PaintAsTheyStand()) wxSafeYield(enabled);
}

void PaintedSafeYieldAfterShow(wxWindow* shown) {
  {
    PaintWatch watch(shown);
    const uint32_t start = TickMs();
    for (;;) {
      // The round trip brings the window system's answers to the mapping
      // and the size in; the frame clock then draws at its next frame.
      shown->Update();
      PaintAsTheyStand();
      if (watch.Seen() || TickMs() - start >= kFirstPaintLimitMs) break;
      RealSleepMs(1);
    }
  }
  wxSafeYield(shown);
}
