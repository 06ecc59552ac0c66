/*
 * Captures a signal's disposition with sigaction at construction and can apply it again later;
 * m_read records whether the capture worked.
 */
#include "platform/SignalDisposition.h"

#include <cerrno>

SignalDisposition::SignalDisposition(int signal) : m_signal(signal) {
  m_read = ::sigaction(signal, nullptr, &m_found) == 0;
}

bool SignalDisposition::Ignored() const {
  return m_read && (m_found.sa_flags & SA_SIGINFO) == 0 && m_found.sa_handler == SIG_IGN;
}

int SignalDisposition::Restore() const {
  if (!m_read) return EINVAL;
  return ::sigaction(m_signal, &m_found, nullptr) == 0 ? 0 : errno;
}
