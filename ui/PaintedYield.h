#pragma once
// The safe yields of the tasks that block the GUI thread, made to reach the
// screen. GTK 3 paints on its frame clock, at most once a frame, and only
// inside a yield. A safe yield disables every window before it yields, so
// what it paints is the disabled look (in which a gauge's filled part is
// not drawn at all); and a window shown just before it is drawn only once
// the window system has answered its mapping, which the yield can end
// before. These let the toolkit paint the windows as they stand first, with
// keys and buttons held back and a close request refused. The safe yield
// then runs only for what it alone may handle (the input held back, events
// the program posted), and drops the input as disabled windows do.

class wxWindow;

// After one step of a long task: what the windows hold now goes on screen
// (as often as the toolkit paints, at most once a frame, so no step waits);
// then, when input was held back or events were posted, the safe yield,
// with `enabled` (when given) left enabled.
void PaintedSafeYield(wxWindow* enabled = nullptr);

// After showing `shown`: its first drawing is awaited, then the safe yield
// with `shown` left enabled. The wait ends once the toolkit has drawn it,
// and after kFirstPaintLimitMs at the latest.
void PaintedSafeYieldAfterShow(wxWindow* shown);

constexpr unsigned kFirstPaintLimitMs = 500;
