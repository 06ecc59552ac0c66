#pragma once
// One signal's disposition as a program found it, kept so that what takes
// the signal over for a while can leave it as it was: a signal the program
// was started with ignored was meant to pass it by, and one at its default
// action is to end it again once the handler is gone.
#include <signal.h>

class SignalDisposition {
 public:
  // What `signal` has now; Read() false when it cannot be read.
  explicit SignalDisposition(int signal);

  int Signal() const { return m_signal; }
  bool Read() const { return m_read; }
  // Found ignored.
  bool Ignored() const;
  // The disposition found put back over whatever handler stands now: 0 or
  // a positive errno.
  int Restore() const;

 private:
  int m_signal;
  bool m_read = false;
  struct sigaction m_found {};
};
