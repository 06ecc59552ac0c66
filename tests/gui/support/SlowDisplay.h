#pragma once
// A display that answers late, for tests of what a window shows when the
// window system has not yet answered its mapping: while it lives, from a
// second connection, the display server serves that connection alone, and
// lets the test's own requests wait until `ms` milliseconds have passed.
// The test goes on meanwhile; a call that needs the server's answer waits.
#include <thread>

struct _XDisplay;

class SlowDisplay {
 public:
  explicit SlowDisplay(unsigned ms);
  ~SlowDisplay();
  SlowDisplay(const SlowDisplay&) = delete;
  SlowDisplay& operator=(const SlowDisplay&) = delete;

  bool Held() const { return m_display != nullptr; }

 private:
  _XDisplay* m_display = nullptr;
  std::thread m_release;
};
