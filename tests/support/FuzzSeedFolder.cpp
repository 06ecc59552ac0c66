/*
 * Writes fuzz seed files under an optional root folder, making folders as needed, and reports any
 * failure as a gtest assertion result naming the path and cause.
 */
#include "support/FuzzSeedFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "support/TempDir.h"

FuzzSeedFolder FuzzSeedFolder::FromEnvironment() {
  const char* root = std::getenv("WQ_FUZZ_SEED_DIR");
  // An unset variable gives an empty root, which makes Wanted false and Write a no-op that
  // succeeds.
  return FuzzSeedFolder(root != nullptr ? root : "");
}

::testing::AssertionResult FuzzSeedFolder::Write(const std::string& target, const std::string& name,
                                                 const std::string& bytes) const {
  if (!Wanted()) return ::testing::AssertionSuccess();
  const std::filesystem::path folder = std::filesystem::path(m_root) / target;
  std::error_code ec;
  // The error_code overload reports failure through ec instead of throwing; a folder that already
  // exists is not an error.
  std::filesystem::create_directories(folder, ec);
  if (ec) return ::testing::AssertionFailure() << "cannot make " << folder.string() << ": " << ec.message();
  const std::string path = (folder / name).string();
  // errno is cleared first so the message shows what the write itself left, not a stale value from
  // earlier calls.
  errno = 0;
  if (!WriteFileBytes(path, bytes))
    return ::testing::AssertionFailure() << "cannot write " << path << ": " << std::strerror(errno);
  return ::testing::AssertionSuccess();
}
