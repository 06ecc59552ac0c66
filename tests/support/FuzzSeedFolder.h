#pragma once
// Where a fuzz replay test writes its seeds for a fuzzing run to start
// from: one folder per target under a root, by default the folder that
// WQ_FUZZ_SEED_DIR names (none when it is unset). The fuzz scripts hand it
// a path under a build folder that may not exist yet.
#include <string>
#include <utility>

#include <gtest/gtest.h>

class FuzzSeedFolder {
 public:
  explicit FuzzSeedFolder(std::string root) : m_root(std::move(root)) {}
  // The root WQ_FUZZ_SEED_DIR names, or none.
  static FuzzSeedFolder FromEnvironment();

  bool Wanted() const { return !m_root.empty(); }
  // Writes <root>/<target>/<name>, making every folder on the way. A
  // failure names the path and the cause, so a fuzzing run never starts
  // from seeds that are not there. Without a root it writes nothing.
  ::testing::AssertionResult Write(const std::string& target, const std::string& name,
                                   const std::string& bytes) const;

 private:
  std::string m_root;
};
