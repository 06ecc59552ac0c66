#pragma once
// Keeps the wait boxes off the screen while a question, a message or a
// chooser is up. A box stays on top and is centred on the screen, as the
// toolkit's message boxes are, so it could cover the very question its task
// waits on, and the program would look hung. The seams of UserPrompts and
// ShowErr hold one around every request.
#include <vector>

#include <wx/weakref.h>

class WaitDialog;

class WaitDialogAside {
 public:
  // Hides every wait box on screen.
  WaitDialogAside();
  // Shows again those it hid that still exist, each drawn before the task
  // under it goes on.
  ~WaitDialogAside();
  WaitDialogAside(const WaitDialogAside&) = delete;
  WaitDialogAside& operator=(const WaitDialogAside&) = delete;

 private:
  std::vector<wxWeakRef<WaitDialog>> m_hidden;
};
