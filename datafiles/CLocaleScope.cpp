/*
 * Swaps the calling thread to a shared C locale, restoring its previous locale on destruction.
 */
#include "datafiles/CLocaleScope.h"

CLocaleScope::CLocaleScope() : m_old(uselocale(Locale())) {}

CLocaleScope::~CLocaleScope() { uselocale(m_old); }

locale_t CLocaleScope::Locale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}
