/*
 * Reads the X root window into a wxImage, converting each pixel through the XImage's colour masks,
 * and counts drawn pixels against a background colour. The gauge check reads the gauge's own
 * screen rectangle and counts the highlight pixels in its middle row. Near is the one colour test:
 * every channel must lie within the tolerance.
 */
#include "ScreenPixels.h"

#include <algorithm>
#include <cstdlib>

#include <wx/gauge.h>
#include <wx/settings.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

bool Near(const wxImage& image, int x, int y, const wxColour& colour, int tolerance) {
  return std::abs(image.GetRed(x, y) - colour.Red()) <= tolerance &&
         std::abs(image.GetGreen(x, y) - colour.Green()) <= tolerance &&
         std::abs(image.GetBlue(x, y) - colour.Blue()) <= tolerance;
}

// The bits of a colour channel in a pixel value, scaled to 0-255.
unsigned char Channel(unsigned long pixel, unsigned long mask) {
  // A zero mask gives 0. Otherwise the mask is shifted down to its lowest set bit and the value is
  // scaled by its width: with mask 0xF800, the shift is 11 and top is 31, so a channel value of 16
  // gives 16*255/31 = 131.
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  const unsigned long top = mask >> shift;
  return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / top);
}

}  // namespace

wxImage ScreenImage(const wxRect& rect) {
  // The program's own connection: the display has carried out everything
  // the program sent before the image is taken.
  Display* display = wxGetX11Display();
  if (display == nullptr) return wxImage();
  const Window root = DefaultRootWindow(display);
  const Screen* screen = DefaultScreenOfDisplay(display);
  const wxRect shown = rect.Intersect(wxRect(0, 0, WidthOfScreen(screen), HeightOfScreen(screen)));
  // A rectangle wholly off the screen gives an invalid image, which callers test with IsOk.
  if (shown.IsEmpty()) return wxImage();
  XImage* pixels = XGetImage(display, root, shown.x, shown.y, static_cast<unsigned>(shown.width),
                             static_cast<unsigned>(shown.height), AllPlanes, ZPixmap);
  if (pixels == nullptr) return wxImage();
  wxImage image(shown.width, shown.height);
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      const unsigned long pixel = XGetPixel(pixels, x, y);
      image.SetRGB(x, y, Channel(pixel, pixels->red_mask), Channel(pixel, pixels->green_mask),
                   Channel(pixel, pixels->blue_mask));
    }
  }
  XDestroyImage(pixels);
  return image;
}

wxImage ScreenImageOfClient(wxWindow* window) {
  return ScreenImage(wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize()));
}

size_t InkPixels(const wxImage& image, const wxRect& rect, const wxColour& background, int tolerance) {
  // The rectangle is clipped to the image first; GetBottom and GetRight are inclusive, hence the
  // <= bounds.
  const wxRect inside = rect.Intersect(wxRect(wxPoint(0, 0), image.GetSize()));
  size_t ink = 0;
  for (int y = inside.GetTop(); y <= inside.GetBottom(); ++y)
    for (int x = inside.GetLeft(); x <= inside.GetRight(); ++x)
      if (!Near(image, x, y, background, tolerance)) ++ink;
  return ink;
}

double GaugeFilledShare(wxGauge* gauge) {
  const wxImage image = ScreenImage(gauge->GetScreenRect());
  if (!image.IsOk() || image.GetWidth() == 0) return 0.0;
  const wxColour fill = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
  const int y = image.GetHeight() / 2;
  int filled = 0;
  for (int x = 0; x < image.GetWidth(); ++x)
    if (Near(image, x, y, fill, 40)) ++filled;
  // For example, 50 highlight pixels across a 200-pixel row give 0.25.
  return static_cast<double>(filled) / image.GetWidth();
}
