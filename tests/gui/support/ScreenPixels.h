#pragma once
// What the screen shows, for tests of what a window puts on it while a task
// blocks the GUI thread: a widget's state is the same whether the toolkit
// painted it or not. The pixels are read from the X root window through the
// program's own connection to the display, so everything the program has
// drawn before the call is in. (A screen device context of the toolkit
// would do the same once, but the program's later drawing then no longer
// reaches the screen.) Read them where the program itself cannot paint:
// inside a device exchange, a sleep-hook call or a query it runs.
#include <cstddef>

#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/image.h>

class wxGauge;
class wxWindow;

// The screen inside `rect` (screen coordinates), clipped to the screen.
wxImage ScreenImage(const wxRect& rect);

// A window's client area as the screen shows it.
wxImage ScreenImageOfClient(wxWindow* window);

// The pixels of `image` inside `rect` (the image's own coordinates) whose
// colour lies more than `tolerance` from `background` on some channel:
// text, lines, anything drawn on it.
size_t InkPixels(const wxImage& image, const wxRect& rect, const wxColour& background, int tolerance = 40);

// The share of a horizontal gauge's length that the screen shows filled:
// the pixels of its middle row in the theme's highlight colour, which the
// default GTK 3 theme fills a gauge with (and leaves out of a disabled one).
double GaugeFilledShare(wxGauge* gauge);
