// The shared file changed under a lock and written whole: the folder and
// the file readable by the user alone, a write that lands whole or not at
// all, the lock that keeps other holders out and is waited for a bounded
// time, and the errors of what cannot be read or written.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/LockedFile.h"
#include "platform/Time.h"
#include "support/FileSizeLimit.h"
#include "support/LockHolder.h"
#include "support/TempDir.h"

namespace {

constexpr size_t kCap = 64;

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

mode_t Mode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string ReadWhole(const LockedFile& file, int* rc = nullptr) {
  std::string text;
  bool exists = false;
  const int r = file.Read(kCap, &text, &exists);
  if (rc != nullptr) *rc = r;
  return exists ? text : "(none)";
}

// Whether another open of the lock file could take the lock `how` now.
bool OthersCanLock(const std::string& path, int how) {
  const int fd = ::open((path + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool taken = ::flock(fd, how | LOCK_NB) == 0;
  ::close(fd);
  return taken;
}

// Whatever the process's mask, the folders made for the file and the file
// itself are the user's alone, and nothing but the file and its lock is
// left in the folder.
TEST(LockedFile, TheFoldersAndTheFileAreTheUsersAlone) {
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
    SCOPED_TRACE(testing::Message() << "mask " << std::oct << mask);
    TempDir dir;
    const mode_t previous = ::umask(mask);
    LockedFile file(dir.File("config/wqii/kept"));
    const int locked = file.Lock(true);
    const int written = locked == 0 ? file.Write("one\n") : -1;
    ::umask(previous);
    ASSERT_EQ(0, locked);
    ASSERT_EQ(0, written);
    EXPECT_EQ(0700u, Mode(dir.File("config")) & 0777);
    EXPECT_EQ(0700u, Mode(dir.File("config/wqii")) & 0777);
    EXPECT_EQ(0600u, Mode(dir.File("config/wqii/kept")));
    EXPECT_EQ(0600u, Mode(dir.File("config/wqii/kept.lock")));
    EXPECT_EQ("one\n", ReadWhole(file));
    EXPECT_EQ((std::vector<std::string>{"kept", "kept.lock"}), Entries(dir.File("config/wqii")));
  }
}

// A write puts a new file in the old one's place: a reader that opened the
// old one still reads it whole. One that fails midway (a full disk, here a
// size limit) leaves the old file as it was and no part of the new one.
TEST(LockedFile, AWriteLandsWholeOrNotAtAll) {
  TempDir dir;
  LockedFile file(dir.File("kept"));
  ASSERT_EQ(0, file.Lock(true));
  ASSERT_EQ(0, file.Write("the old text\n"));
  const int old = ::open(dir.File("kept").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(old, 0);
  ASSERT_EQ(0, file.Write("the new text, longer\n"));
  char seen[64] = {};
  EXPECT_EQ(13, ::read(old, seen, sizeof seen));
  EXPECT_STREQ("the old text\n", seen);
  ::close(old);
  EXPECT_EQ("the new text, longer\n", ReadWhole(file));

  file.Unlock();
  // The limit's signal would end a program that keeps its default action
  // in the middle of the write, its new file left behind.
  for (const FileSizeSignal signal : {FileSizeSignal::Ignored, FileSizeSignal::Default}) {
    SCOPED_TRACE(FileSizeSignalName(signal));
    EXPECT_TRUE(WithFileSizeLimit(
        8,
        [&] {
          LockedFile limited(dir.File("kept"));
          return limited.Lock(true) == 0 && limited.Write("more than eight bytes\n") == EFBIG;
        },
        signal));
    EXPECT_EQ("the new text, longer\n", ReadWhole(file));
    EXPECT_EQ((std::vector<std::string>{"kept", "kept.lock"}), Entries(dir.Path()));
  }

  ASSERT_EQ(0, file.Lock(true));
  EXPECT_EQ(0, file.Remove());
  EXPECT_EQ(0, file.Remove());  // none there
  EXPECT_EQ("(none)", ReadWhole(file));
}

// The exclusive lock keeps every other holder out, the shared one only
// writers; both last across a write, which replaces the data file and not
// the lock file.
TEST(LockedFile, TheLockKeepsOtherHoldersOut) {
  TempDir dir;
  const std::string path = dir.File("kept");
  LockedFile file(path);
  ASSERT_EQ(0, file.Lock(true));
  ASSERT_EQ(0, file.Write("text\n"));
  EXPECT_FALSE(OthersCanLock(path, LOCK_SH));
  EXPECT_FALSE(OthersCanLock(path, LOCK_EX));
  file.Unlock();
  EXPECT_TRUE(OthersCanLock(path, LOCK_EX));
  ASSERT_EQ(0, file.Lock(false));
  EXPECT_TRUE(OthersCanLock(path, LOCK_SH));
  EXPECT_FALSE(OthersCanLock(path, LOCK_EX));
  EXPECT_EQ(-410, file.Write("a write under a shared lock\n"));
  file.Unlock();
  EXPECT_EQ(-410, file.Write("a write with no lock\n"));
  EXPECT_EQ(-410, file.Remove());
  EXPECT_EQ("text\n", ReadWhole(file));
}

// Another program's lock is waited for in slices, the lock tried again
// after each, for no longer than the longest wait: then the result is
// EWOULDBLOCK, told apart from a lock file that cannot be had. A holder
// that lets go during the wait gives the lock at the next try; a shared
// holder keeps out writers only.
TEST(LockedFile, AnotherProgramsLockIsWaitedForABoundedTime) {
  using Failure = LockedFile::LockFailure;
  const struct {
    const char* name;
    int held;          // the other program's flock
    bool exclusive;    // this Lock's
    int letGoAt;       // the slice during which the holder lets go; 0: never
    int rc;
    Failure failure;
    size_t slices;
  } rows[] = {
      {"an exclusive holder, never let go", LOCK_EX, true, 0, EWOULDBLOCK, Failure::Held, 5},
      {"an exclusive holder, a reader", LOCK_EX, false, 0, EWOULDBLOCK, Failure::Held, 5},
      {"an exclusive holder that lets go", LOCK_EX, true, 3, 0, Failure::None, 3},
      {"a shared holder, a reader", LOCK_SH, false, 0, 0, Failure::None, 0},
      {"a shared holder, a writer", LOCK_SH, true, 0, EWOULDBLOCK, Failure::Held, 5},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const std::string path = dir.File("kept");
    LockHolder holder(path, row.held);
    ASSERT_TRUE(holder.Held());
    std::vector<uint32_t> slices;
    LockedFile file(path);
    file.SetLockWait(500, [&](uint32_t ms) {
      slices.push_back(ms);
      if (static_cast<int>(slices.size()) == row.letGoAt) holder.LetGo();
    });
    Failure failure = Failure::Folder;
    EXPECT_EQ(row.rc, file.Lock(row.exclusive, &failure));
    EXPECT_EQ(row.failure, failure);
    EXPECT_EQ(std::vector<uint32_t>(row.slices, LockedFile::kLockSliceMs), slices);
    EXPECT_EQ(row.rc == 0 && row.exclusive ? 0 : -410, file.Write("text\n"));
  }

  // Unless told otherwise, the wait goes through the system's waits.
  TempDir dir;
  LockHolder holder(dir.File("kept"), LOCK_EX);
  ASSERT_TRUE(holder.Held());
  uint32_t waited = 0;
  SetSleepHook([&](uint32_t ms) { waited += ms; });
  LockedFile file(dir.File("kept"));
  EXPECT_EQ(EWOULDBLOCK, file.Lock(true));
  ClearSleepHook();
  EXPECT_EQ(LockedFile::kDefaultLockWaitMs, waited);
}

// A folder that cannot be made, something other than a plain file in the
// file's place, or a file larger than a read takes: errors, and nothing
// made or changed.
TEST(LockedFile, WhatCannotBeReadOrWrittenIsAnError) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.File("taken"), "a file where the folder goes\n"));
  LockedFile noFolder(dir.File("taken/kept"));
  LockedFile::LockFailure failure = LockedFile::LockFailure::None;
  EXPECT_EQ(ENOTDIR, noFolder.Lock(true, &failure));
  EXPECT_EQ(LockedFile::LockFailure::Folder, failure);
  EXPECT_EQ(-410, noFolder.Write("text\n"));
  int rc = 0;
  EXPECT_EQ("(none)", ReadWhole(noFolder, &rc));
  EXPECT_EQ(ENOTDIR, rc);

  LockedFile missing(dir.File("missing"));
  EXPECT_EQ("(none)", ReadWhole(missing, &rc));
  EXPECT_EQ(0, rc);

  ASSERT_EQ(0, ::mkfifo(dir.File("fifo").c_str(), 0600));
  LockedFile fifo(dir.File("fifo"));
  ReadWhole(fifo, &rc);  // returns at once: a FIFO is not opened for a wait
  EXPECT_EQ(-400, rc);

  ASSERT_TRUE(WriteFileBytes(dir.File("large"), std::string(kCap + 1, 'x')));
  LockedFile large(dir.File("large"));
  ReadWhole(large, &rc);
  EXPECT_EQ(-400, rc);
  ASSERT_TRUE(WriteFileBytes(dir.File("large"), std::string(kCap, 'x')));
  EXPECT_EQ(std::string(kCap, 'x'), ReadWhole(large, &rc));
  EXPECT_EQ(0, rc);
  ASSERT_EQ(0, ::mkdir(dir.File("nolock.lock").c_str(), 0700));
  LockedFile noLock(dir.File("nolock"));
  EXPECT_EQ(EISDIR, noLock.Lock(true, &failure));
  EXPECT_EQ(LockedFile::LockFailure::LockFile, failure);
  EXPECT_EQ((std::vector<std::string>{"fifo", "large", "nolock.lock", "taken"}), Entries(dir.Path()));
}

}  // namespace
