/*
 * Remembers whether the variable was set and its old value, sets the new one, and restores or
 * unsets it on destruction; tzset after each change makes TZ take effect.
 */
#include "support/ScopedEnv.h"

#include <cstdlib>
#include <ctime>

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name), m_had(false) {
  if (const char* old = std::getenv(name)) {
    m_had = true;
    m_old = old;
  }
  setenv(name, value, 1);
  tzset();
}

ScopedEnv::~ScopedEnv() {
  if (m_had)
    setenv(m_name.c_str(), m_old.c_str(), 1);
  else
    unsetenv(m_name.c_str());
  tzset();
}
