#pragma once
// Sets an environment variable for a scope and restores it (or its absence)
// afterwards. TZ changes take effect at once (tzset on both ends).
#include <string>

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  bool m_had;
  std::string m_old;
};
