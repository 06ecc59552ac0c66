/*
 * Tests MMF_Handler, a store backed by a temporary file under TMPDIR. The fixture points TMPDIR at
 * a private folder, so Files() sees only what the store makes there. CreateMMF must run before
 * MMF_Read or MMF_Write, which return -10 until then. The tests check the file's prefix, size and
 * mode, and that it goes away on CloseMMF and on destruction. They also cover the range checks
 * (-420 for a read, -410 for a write), the limit on the folder path's length, and a file size
 * limit that stands for a full disk.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "logger/mmf_handler.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace {

// Points TMPDIR at a private folder for the test's lifetime.
class MmfHandlerTest : public ::testing::Test {
 protected:
  // Saves TMPDIR before replacing it, so TearDown can restore the old value or unset it if there
  // was none; otherwise later tests in the process would write into a folder that TempDir has
  // removed.
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    m_hadOld = old != nullptr;
    if (m_hadOld) m_old = old;
    setenv("TMPDIR", m_dir.Path().c_str(), 1);
  }
  void TearDown() override {
    if (m_hadOld) {
      setenv("TMPDIR", m_old.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  // Lists the private folder's entries other than "." and "..", and returns an empty list if the
  // folder cannot be opened, so an unreadable folder looks the same as one with no files.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    DIR* d = opendir(m_dir.Path().c_str());
    if (d == nullptr) return names;
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
    return names;
  }

  TempDir m_dir;
  bool m_hadOld = false;
  std::string m_old;
};

TEST_F(MmfHandlerTest, NoStoreBeforeCreate) {
  MMF_Handler store;
  uint8_t buf[4] = {1, 2, 3, 4};
  // -10 for both calls means no store exists yet. buf[0] still being 1 shows the failed read left
  // the caller's buffer alone.
  EXPECT_EQ(store.MMF_Read(0, buf, 4), -10);
  EXPECT_EQ(store.MMF_Write(0, buf, 4), -10);
  EXPECT_EQ(buf[0], 1);
  EXPECT_TRUE(Files().empty());
}

TEST_F(MmfHandlerTest, OneTemporaryFileWhileOpen) {
  {
    MMF_Handler store;
    ASSERT_EQ(store.CreateMMF(), 0);
    std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 1u);
    // Only the two-character prefix is checked, since the rest of the name is generated.
    EXPECT_EQ(files[0].compare(0, 2, "MF"), 0);
    struct stat st {};
    ASSERT_EQ(stat(m_dir.File(files[0]).c_str(), &st), 0);
    // 1048576 bytes is the default size, and 0600 means only the owner can read or write the file.
    EXPECT_EQ(st.st_size, 1048576);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A second CreateMMF on an open store returns 0 and still leaves one file, so it does not add
    // a second store.
    ASSERT_EQ(store.CreateMMF(), 0);
    EXPECT_EQ(Files().size(), 1u);
    EXPECT_EQ(store.CloseMMF(), 0);
    EXPECT_TRUE(Files().empty());
    uint8_t b = 0;
    // After CloseMMF the store behaves as never created, and it can be created again below.
    EXPECT_EQ(store.MMF_Read(0, &b, 1), -10);

    ASSERT_EQ(store.CreateMMF(), 0);
    EXPECT_EQ(Files().size(), 1u);
  }
  EXPECT_TRUE(Files().empty());  // destruction deletes it
}

TEST_F(MmfHandlerTest, RoundTripsAndRange) {
  MMF_Handler store;
  ASSERT_EQ(store.CreateMMF(), 0);
  std::vector<uint8_t> block(256);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i ^ 0x5A);
  // last is the highest offset where a 256-byte block still fits. Offset 1 checks an unaligned
  // start.
  const uint32_t last = MMF_Handler::kDefaultSize - 256;
  for (uint32_t offset : {0u, 1u, last}) {
    ASSERT_EQ(store.MMF_Write(offset, block.data(), 256), 0) << offset;
    std::vector<uint8_t> back(256);
    ASSERT_EQ(store.MMF_Read(offset, back.data(), 256), 0) << offset;
    EXPECT_EQ(back, block) << offset;
  }

  std::vector<uint8_t> untouched(257, 0xEE);
  // A 257-byte read at last ends one byte past the store, so it is refused. The write at last + 1
  // fails the same way.
  EXPECT_EQ(store.MMF_Read(last, untouched.data(), 257), -420);
  EXPECT_EQ(store.MMF_Write(last + 1, block.data(), 256), -410);
  // 0xFFFFFF00 + 0x100 wraps to 0 in 32 bits, and 1 + 0xFFFFFFFF wraps to 0 as well, so these
  // refusals show the range check does not add offset and length in 32 bits.
  EXPECT_EQ(store.MMF_Read(0xFFFFFF00u, untouched.data(), 0x100), -420);
  EXPECT_EQ(store.MMF_Write(0xFFFFFF00u, block.data(), 0x100), -410);
  EXPECT_EQ(store.MMF_Read(1, untouched.data(), 0xFFFFFFFFu), -420);
  EXPECT_EQ(untouched[0], 0xEE);
  // A zero-length read at exactly the store size is within range and succeeds.
  EXPECT_EQ(store.MMF_Read(MMF_Handler::kDefaultSize, untouched.data(), 0), 0);

  // Nothing was written by the refused write at the end.
  std::vector<uint8_t> tail(256);
  ASSERT_EQ(store.MMF_Read(last, tail.data(), 256), 0);
  EXPECT_EQ(tail, block);
}

TEST_F(MmfHandlerTest, ZeroSizeAndOverlongFolderAreRefused) {
  MMF_Handler empty(0);
  // A size of 0 is refused without creating any file.
  EXPECT_EQ(empty.CreateMMF(), -10);
  EXPECT_TRUE(Files().empty());

  // A 260-character folder name that does not exist below TMPDIR makes creation fail with -10.
  setenv("TMPDIR", (m_dir.Path() + "/" + std::string(260, 'x')).c_str(), 1);
  MMF_Handler store;
  EXPECT_EQ(store.CreateMMF(), -10);

  // Folders that exist: the name "<folder>/MFXXXXXX" with its NUL must fit
  // 260 bytes, so a 250-character folder is the longest that serves.
  const size_t base = m_dir.Path().size() + 1;
  ASSERT_LT(base, 200u);
  for (const size_t length : {size_t{250}, size_t{251}}) {
    SCOPED_TRACE(length);
    // Letters 'a' and 'b' keep the two folders apart. base counts the private folder's path and
    // its slash, so the padding brings the whole path to exactly length.
    const std::string folder = m_dir.Path() + "/" + std::string(length - base, length == 250 ? 'a' : 'b');
    ASSERT_EQ(folder.size(), length);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    setenv("TMPDIR", folder.c_str(), 1);
    MMF_Handler sized(4096);
    EXPECT_EQ(sized.CreateMMF(), length == 250 ? 0 : -10);
    // CloseMMF runs even after a failed create, so rmdir finds an empty folder.
    sized.CloseMMF();
    ASSERT_EQ(rmdir(folder.c_str()), 0);  // empty again
  }
}

TEST_F(MmfHandlerTest, FullDiskIsAFailureNotAFault) {
  // A file size limit stands for a full disk: the reservation fails with an
  // error, in a process that ignores SIGXFSZ and in one that starts as the
  // programs do, and the store's file goes.
  for (const FileSizeSignal signal : {FileSizeSignal::Ignored, FileSizeSignal::ProgramStart}) {
    SCOPED_TRACE(FileSizeSignalName(signal));
    EXPECT_TRUE(WithFileSizeLimit(
        65536,
        [] {
          // MappedTempFile is driven directly with the same "<folder>/MFXXXXXX" template. Under a
          // 65536-byte limit, reserving 1048576 bytes must give EFBIG and leave no open file. The
          // store must then return -10 and report that it is not created.
          MappedTempFile file;
          const std::string path = MappedTempFile::TempFolder() + "/MFXXXXXX";
          std::vector<char> pathTemplate(path.begin(), path.end());
          pathTemplate.push_back('\0');
          MMF_Handler store(1048576);
          return file.Create(pathTemplate.data(), 1048576) == EFBIG && !file.IsOpen() &&
                 store.CreateMMF() == -10 && !store.IsCreated();
        },
        signal));
    // The folder is empty after each run, so the failed reservation's file was removed.
    EXPECT_TRUE(Files().empty());
  }
}

}  // namespace
