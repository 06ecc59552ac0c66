#pragma once
// The data files print and read their numbers in the C locale whatever
// locale the process runs in ("." as the decimal point).
#include <locale.h>

// Switches the calling thread to the C locale for the scope's lifetime, so
// that printf and strtod inside it use ".". Other threads are not touched.
class CLocaleScope {
 public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

  // The C locale object, for the *_l functions (strtod_l).
  static locale_t Locale();

 private:
  locale_t m_old;
};
