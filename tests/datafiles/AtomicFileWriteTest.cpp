/*
 * Tests that WriteFileAtomically leaves a target either holding all of the new bytes or lines, or
 * exactly as it was. Local helpers list a folder's entries, read a file's permission bits and set
 * the process umask for one scope. The cases cover a new file under several umasks, a replaced
 * file keeping its mode, lines ending in CR LF, a symlink whose target is rewritten, bad paths
 * returning -410, and a file-size limit cutting a write short.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "datafiles/AtomicFileWrite.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace {

// Names in the folder other than "." and ".."; a folder that cannot be opened gives an empty list,
// so a comparison with a one-name vector fails instead of crashing.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
  // type; a failed stat gives 0.
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class ScopedUmask {
 public:
  // umask returns the previous mask, which is kept so the destructor can restore it; the mask is
  // process-wide until then.
  explicit ScopedUmask(mode_t mask) : m_old(umask(mask)) {}
  ~ScopedUmask() { umask(m_old); }

 private:
  mode_t m_old;
};

TEST(AtomicFileWrite, NewFileHoldsTheBytesWithTheUmaskApplied) {
  for (mode_t mask : {022, 027, 077}) {
    TempDir dir;
    // Created after the TempDir, so the folder itself is made under the old mask.
    ScopedUmask scoped(mask);
    const std::string path = dir.File("new.ixa");
    // The length 6 is given because the embedded zero byte would otherwise end the string after
    // one byte.
    const std::string bytes("a\0\xB0\xFF\r\n", 6);
    ASSERT_EQ(0, WriteFileAtomically(path, bytes));
    EXPECT_EQ(ReadFileBytes(path), bytes);
    // A new file gets 0666 with the mask cleared: mask 027 gives 0640. On failure the mask is
    // printed in octal.
    EXPECT_EQ(ModeOf(path), 0666 & ~mask) << std::oct << mask;
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"new.ixa"});
  }
}

TEST(AtomicFileWrite, ReplacedFileKeepsItsMode) {
  for (int mode : {0600, 0640, 0755}) {
    TempDir dir;
    const std::string path = dir.File("old.csv");
    ASSERT_TRUE(WriteFileBytes(path, "old content that is longer", mode));
    // chmod sets the exact mode whatever the current umask did to the created file.
    ASSERT_EQ(0, chmod(path.c_str(), static_cast<mode_t>(mode)));
    ASSERT_EQ(0, WriteFileAtomically(path, std::string("new")));
    EXPECT_EQ(ReadFileBytes(path), "new");
    EXPECT_EQ(ModeOf(path), static_cast<mode_t>(mode)) << std::oct << mode;
    // One entry only: replacing leaves nothing beside the target.
    EXPECT_EQ(Entries(dir.Path()).size(), 1u);
  }
}

TEST(AtomicFileWrite, LinesEndWithCrLfTheLastOneToo) {
  struct Case {
    std::vector<std::string> lines;
    std::string bytes;
  };
  const Case cases[] = {
      {{}, ""},
      {{""}, "\r\n"},
      {{"Data file", "", "\xB0" "C"}, "Data file\r\n\r\n\xB0" "C\r\n"},
      {{"a\rb"}, "a\rb\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.File("lines.ixa");
    ASSERT_EQ(0, WriteFileAtomically(path, c.lines));
    EXPECT_EQ(ReadFileBytes(path), c.bytes);
  }
}

TEST(AtomicFileWrite, LinkStaysALinkAndItsFileIsReplaced) {
  TempDir dir;
  const std::string real = dir.File("real.ixa");
  const std::string link = dir.File("link.ixa");
  ASSERT_TRUE(WriteFileBytes(real, "old", 0600));
  // The link text is relative and resolves against the link's own folder.
  ASSERT_EQ(0, symlink("real.ixa", link.c_str()));
  ASSERT_EQ(0, WriteFileAtomically(link, std::string("new")));
  struct stat st;
  ASSERT_EQ(0, lstat(link.c_str(), &st));
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes(real), "new");
  EXPECT_EQ(ModeOf(real), 0600u);
}

TEST(AtomicFileWrite, FailureLeavesNoFileAndTheTargetAsItWas) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.File("plain"), "x"));
  ASSERT_EQ(0, mkdir(dir.File("folder").c_str(), 0755));
  // An empty path, a missing parent, a file used as a parent, and an existing directory as the
  // target.
  const std::string cases[] = {"", dir.File("missing/new.ixa"), dir.File("plain/new.ixa"), dir.File("folder")};
  for (const std::string& path : cases) {
    EXPECT_EQ(-410, WriteFileAtomically(path, std::string("bytes"))) << path;
    EXPECT_EQ(-410, WriteFileAtomically(path, std::vector<std::string>{"line"})) << path;
  }
  EXPECT_EQ(ReadFileBytes(dir.File("plain")), "x");
  // Only "plain" and "folder" remain.
  EXPECT_EQ(Entries(dir.Path()).size(), 2u);
  EXPECT_TRUE(Entries(dir.File("folder")).empty());
}

TEST(AtomicFileWrite, FailedWriteKeepsTheOldBytes) {
  TempDir dir;
  const std::string path = dir.File("old.ixa");
  ASSERT_TRUE(WriteFileBytes(path, "previous content"));
  const std::string big(4096, 'n');
  // With a 1024-byte limit, the 4096-byte write cannot complete, so the call must return -410.
  EXPECT_TRUE(WithFileSizeLimit(1024, [&] { return WriteFileAtomically(path, big) == -410; }));
  EXPECT_EQ(ReadFileBytes(path), "previous content");
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"old.ixa"});
  // A new file that cannot be written completely is not left behind either.
  EXPECT_TRUE(WithFileSizeLimit(1024, [&] { return WriteFileAtomically(dir.File("new.ixa"), big) == -410; }));
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"old.ixa"});
}

}  // namespace
