#include "SlowDisplay.h"

#include <chrono>

#include <X11/Xlib.h>

SlowDisplay::SlowDisplay(unsigned ms) {
  m_display = XOpenDisplay(nullptr);
  if (m_display == nullptr) return;
  XGrabServer(m_display);
  XSync(m_display, False);
  // Xlib's connection is used by this thread alone from here on.
  m_release = std::thread([display = m_display, ms] {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    XUngrabServer(display);
    XSync(display, False);
  });
}

SlowDisplay::~SlowDisplay() {
  if (m_display == nullptr) return;
  m_release.join();
  XCloseDisplay(m_display);
}
