/*
 * Tests the firmware container written and read by CFW_file_handler. Writing runs CreateCFWFile,
 * an Encrypt call and CloseCFWFile. Reading runs OpenCFWFile, ReadFileHeader and a Decrypt call,
 * each only after the previous one returned 0. The tests fix a golden byte layout and check round
 * trips for each model code. They check that damaged headers and sizes are refused with set
 * negative codes, that failed writes leave no partial output, and how phrases come from the
 * settings store. The deciphered lines are then handed to the S-record and hex readers.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "firmware/Corvane_FW_hex_file_handler.h"
#include "firmware/Corvane_s19_file_handler.h"
#include "firmware/FirmwareFixtures.h"
#include "firmware/ImageLines.h"
#include "firmware/corvane_firmware.h"
#include "platform/SettingsStore.h"

namespace {
// Enciphers `lines` under `code` into `path` through the block stage.
int WriteContainer(const std::string& path, const std::string& code, const std::vector<std::string>& lines) {
  // CloseCFWFile runs even after a failure; the first failing step's code is returned.
  CFW_file_handler w;
  int rc = w.CreateCFWFile(path);
  if (rc == 0) rc = w.EncryptLines(code, lines);
  w.CloseCFWFile();
  return rc;
}

// Opens, reads the header and deciphers into memory.
int ReadContainer(const std::string& path, std::vector<std::string>* lines, std::string* code = nullptr) {
  CFW_file_handler r;
  int rc = r.OpenCFWFile(path);
  if (rc == 0) rc = r.ReadFileHeader();
  if (rc == 0) rc = r.DecryptLines(lines);
  // The code is copied whatever rc is.
  if (code != nullptr) *code = r.Code();
  return rc;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class ContainerTest : public ::testing::Test {
 protected:
  // Supplies the phrases the container steps look up while the fixture lives.
  TestPhraseStore store;
  TempDir dir;
};
}  // namespace

TEST_F(ContainerTest, GoldenFile) {
  const std::vector<std::string> lines = {"S00600004844521B", "S9030000FC"};
  const std::string path = dir.File("golden.ixf");
  // With one 6-byte header and two 88-byte blocks, the trailer starts at 182 and 84 zeros bring
  // the file to 270 bytes.
  ASSERT_EQ(WriteContainer(path, "TQA", lines), 0);
  const std::string bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), 270u);
  // The header as Header builds it: 'I', the code, then block size 88 low byte first.
  EXPECT_EQ(HexOf(bytes.substr(0, 6)), "495451415800");
  EXPECT_EQ(HexOf(bytes.substr(6, 8)), "1108758711919FAA");
  EXPECT_EQ(HexOf(bytes.substr(94, 8)), "DE7E001B861EB598");
  for (size_t block = 0; block < 2; ++block) {
    const std::string plain = lines[block];
    // Each 88-byte block is eleven 8-byte groups enciphered separately.
    for (size_t g = 0; g < 11; ++g) {
      // A group that starts at or past the line's NUL holds only zero bytes.
      if (g * 8 >= plain.size()) {
        EXPECT_EQ(HexOf(bytes.substr(6 + block * 88 + g * 8, 8)), "1C02074A8A268610") << block << " " << g;
      } else {
        EXPECT_NE(HexOf(bytes.substr(6 + block * 88 + g * 8, 8)), "1C02074A8A268610") << block << " " << g;
      }
    }
  }
  // The four bytes after the last block; their value is pinned as it stands.
  EXPECT_EQ(HexOf(bytes.substr(182, 4)), "E82D0000");
  EXPECT_EQ(bytes.substr(186), std::string(84, '\0'));

  std::vector<std::string> back;
  ASSERT_EQ(ReadContainer(path, &back), 0);
  EXPECT_EQ(back, lines);
}

struct CodeCase {
  const char* name;
  uint8_t hardware;
  uint8_t type;
  bool hex;
  bool oem;
  const char* code;
};

TEST_F(ContainerTest, EveryCodeRoundTrips) {
  const CodeCase cases[] = {
      {"hw2.s19", 2, 0, false, true, "QZR"},  {"cond.s19", 3, 60, false, true, "QXP"},
      {"hw3.s19", 3, 0, false, true, "TQA"},  {"rain.hex", 3, 30, true, false, "DQG"},
      {"rain-oem.hex", 3, 30, true, true, "TQA"},
      // The maker's edition of an S-record image follows the same rule.
      {"maker.s19", 2, 0, false, false, "QZR"},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string image =
        MakeLoggerImage(dir.Path(), c.name, c.hardware, c.type,
                        c.hex ? std::vector<std::string>{"-Intel"} : std::vector<std::string>{"-address-length=4"});
    ASSERT_FALSE(image.empty());
    // OEM editions go to .ixf and the others to .cqf, so both extensions are read back.
    const std::string container = dir.File(std::string(c.name) + (c.oem ? ".ixf" : ".cqf"));
    CFW_file_handler w;
    ASSERT_EQ(w.CreateCFWFile(container), 0);
    w.SetEncrypFormat(c.oem);
    ASSERT_EQ(w.EncryptFile(image), 0);
    w.CloseCFWFile();

    CFW_file_handler r;
    ASSERT_EQ(r.OpenCFWFile(container), 0);
    // The edition set by SetEncrypFormat is readable before the header is read.
    EXPECT_EQ(r.IsOEMEdition(), c.oem);
    ASSERT_EQ(r.ReadFileHeader(), 0);
    EXPECT_STREQ(r.Code(), c.code);
    const std::string text = dir.File(std::string(c.name) + ".txt");
    ASSERT_EQ(r.DecryptFile(text), 0);
    // DecryptFile writes the image's lines joined with CR LF, whatever line ends the image had.
    EXPECT_EQ(ReadFileBytes(text), JoinCrLf(SplitText(ReadFileBytes(image))));
    // IstxtFileS19 answers 1 for S-record text and 0 for hex.
    EXPECT_EQ(CFW_file_handler::IstxtFileS19(text), c.hex ? 0 : 1);
  }
}

TEST_F(ContainerTest, HandheldImageGetsItsIdentityAndCode) {
  const std::string image = dir.File("hh.s19");
  WriteFileBytes(dir.File("hh.bin"), std::string(64, 'Z'));
  // Builds 64 bytes at 0x1000000 with four-byte addresses and a start address.
  ASSERT_EQ(RunTool({"srec_cat", dir.File("hh.bin"), "-binary", "-offset", "0x1000000", "-o", image,
                     "-address-length=4", "-execution-start-address=0x01000000"}),
            0);
  const std::string container = dir.File("hh.ixf");
  CFW_file_handler w;
  ASSERT_EQ(w.CreateCFWFile(container), 0);
  w.SetEncrypFormat(true);
  // EncryptWQDRFile writes the version into the image as an identity line and enciphers it under
  // ZQO.
  ASSERT_EQ(w.EncryptWQDRFile(image, "V2.305"), 0);
  w.CloseCFWFile();

  std::vector<std::string> lines;
  std::string code;
  ASSERT_EQ(ReadContainer(container, &lines, &code), 0);
  EXPECT_EQ(code, "ZQO");
  EXPECT_EQ(lines, SplitText(ReadFileBytes(image)));  // the image now holds the identity line too
  Corvane_s19_file_handler reader;
  ASSERT_EQ(reader.OpenS19Lines(lines), 0);
  WQDR_FlashInfo info;
  ASSERT_EQ(reader.GetLoaderInfo(&info), 0);
  EXPECT_FLOAT_EQ(info.FW_Ver, 2.305f);
  EXPECT_EQ(info.Type_Code, 29);

  // Opened from the deciphered blocks where they lie, the reader sees the
  // same lines and delivers the same code.
  CFW_file_handler c;
  // The ImageLines overload keeps the deciphered blocks in place, and the reader takes them by
  // move.
  ImageLines inPlace;
  ASSERT_EQ(c.OpenCFWFile(container), 0);
  ASSERT_EQ(c.ReadFileHeader(), 0);
  ASSERT_EQ(c.DecryptLines(&inPlace), 0);
  EXPECT_EQ(inPlace.Copy(), lines);
  Corvane_s19_file_handler viewReader;
  ASSERT_EQ(viewReader.OpenS19Lines(std::move(inPlace)), 0);
  WQDR_FlashInfo viewInfo;
  ASSERT_EQ(viewReader.GetLoaderInfo(&viewInfo), 0);
  EXPECT_EQ(viewInfo.FW_Chksum, info.FW_Chksum);
  EXPECT_EQ(viewInfo.Type_Code, info.Type_Code);
  EXPECT_FLOAT_EQ(viewInfo.FW_Ver, info.FW_Ver);
  unsigned a1 = 0, a2 = 0, n1 = 0, n2 = 0;
  char d1[255], d2[255];
  int r1 = reader.GetFirstFW_Code(&a1, d1, &n1), r2 = viewReader.GetFirstFW_Code(&a2, d2, &n2);
  // Walks both readers in lockstep until the first one reports an error or a zero length; the
  // second must then end with the same rc and length 0.
  for (; r1 == 0 && n1 != 0; r1 = reader.GetNextFW_Code(&a1, d1, &n1), r2 = viewReader.GetNextFW_Code(&a2, d2, &n2)) {
    ASSERT_EQ(r2, 0);
    ASSERT_EQ(a2, a1);
    ASSERT_EQ(n2, n1);
    ASSERT_EQ(std::memcmp(d1, d2, n1), 0);
  }
  EXPECT_EQ(r2, r1);
  EXPECT_EQ(n2, 0u);
}

namespace {
// Expects a three-character code; 88 gives size bytes 0x58, 0x00 and 2000 gives 0xD0, 0x07.
std::string Header(const char* code, unsigned blockSize) {
  std::string h = "I";
  h += code;
  h += static_cast<char>(blockSize & 0xFF);
  h += static_cast<char>(blockSize >> 8);
  return h;
}
}  // namespace

struct ReadCase {
  const char* name;
  std::string bytes;
  const char* extension;
  int expected;
};

TEST_F(ContainerTest, DamagedContainersAreRefused) {
  const std::string golden = dir.File("golden.ixf");
  ASSERT_EQ(WriteContainer(golden, "TQA", {"S00600004844521B", "S9030000FC"}), 0);
  const std::string good = ReadFileBytes(golden);
  std::string lower = good;
  // Only the code's case changes, and the cqf case below still reads it.
  lower.replace(1, 3, "tqa");
  const ReadCase cases[] = {
      {"capital extension", good, "IXF", -430},
      {"5 bytes", good.substr(0, 5), "ixf", -420},
      {"unknown code", Header("ABC", 88) + good.substr(6), "ixf", -460},
      {"lower-case code", lower, "cqf", 0},
      {"block size 0", Header("TQA", 0) + good.substr(6), "ixf", -420},
      {"block size 12", Header("TQA", 12) + good.substr(6, 264), "ixf", -420},
      {"block size 2000", Header("TQA", 2000) + std::string(4000, '\0'), "ixf", -420},
      {"size not 6 + k B", good.substr(0, 269), "ixf", -420},
      {"trailer only", good.substr(0, 6) + good.substr(182), "ixf", 0},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File(std::string("case.") + c.extension);
    ASSERT_TRUE(WriteFileBytes(path, c.bytes));
    std::vector<std::string> lines;
    EXPECT_EQ(ReadContainer(path, &lines), c.expected);
    if (c.expected != 0) {
      // A refused container hands back no lines at all.
      EXPECT_TRUE(lines.empty());
    }
  }
  std::vector<std::string> lines;
  ASSERT_TRUE(WriteFileBytes(dir.File("six.ixf"), good.substr(0, 6)));
  // A header with no blocks reads as an empty image.
  EXPECT_EQ(ReadContainer(dir.File("six.ixf"), &lines), 0);
  EXPECT_TRUE(lines.empty());
  // case.cqf was written only by the lower-case code case, and it holds the golden pair of lines.
  ASSERT_EQ(ReadContainer(dir.File("case.cqf"), &lines), 0);
  EXPECT_EQ(lines.size(), 2u);  // the trailer never becomes a line
}

TEST_F(ContainerTest, TextAboveTheReadersLimitIsRefused) {
  // A sparse container of 600000 zero blocks: its text would pass the
  // readers' limit, so it is refused before all of it is held.
  const std::string path = dir.File("huge.ixf");
  ASSERT_TRUE(WriteFileBytes(path, Header("TQA", 88)));
  // Extends the file to 6 + 600000 × 88 = 52,800,006 bytes without writing them.
  ASSERT_EQ(truncate(path.c_str(), 6 + 600000L * 88), 0);
  std::vector<std::string> lines;
  EXPECT_EQ(ReadContainer(path, &lines), -400);
  EXPECT_TRUE(lines.empty());
}

TEST_F(ContainerTest, CodeWithoutStoreEntryIsRefused) {
  const std::string path = dir.File("c.ixf");
  ASSERT_EQ(WriteContainer(path, "TQA", {"S9030000FC"}), 0);
  TestPhraseStore without("TQA");
  std::vector<std::string> lines;
  EXPECT_EQ(ReadContainer(path, &lines), -460);
  // The writer gives the same -460 and removes the file it created.
  EXPECT_EQ(WriteContainer(dir.File("d.ixf"), "TQA", {"S9030000FC"}), -460);
  EXPECT_FALSE(Exists(dir.File("d.ixf")));
}

TEST_F(ContainerTest, LineLengthLimitOfTheWriter) {
  const std::string s3 = dir.File("long.s19"), hex = dir.File("long.hex");
  WriteFileBytes(dir.File("data.bin"), std::string(200, '\x11'));
  // With 37 data bytes a record, each S3 data line is 2 + 2 + 8 + 74 + 2 = 88 characters.
  ASSERT_EQ(RunTool({"srec_cat", dir.File("data.bin"), "-binary", "-offset", "0x2500", "-o", s3,
                     "-address-length=4", "-obs=37"}),
            0);
  // With 39 data bytes a record, each Intel data line is 1 + 2 + 4 + 2 + 78 + 2 = 89 characters.
  ASSERT_EQ(RunTool({"srec_cat", dir.File("data.bin"), "-binary", "-offset", "0x2500", "-o", hex, "-Intel",
                     "-obs=39"}),
            0);
  const std::vector<std::string> s3Lines = SplitText(ReadFileBytes(s3));
  ASSERT_EQ(s3Lines[1].size(), 88u);
  ASSERT_EQ(SplitText(ReadFileBytes(hex))[1].size(), 89u);

  const std::string ok = dir.File("s3.ixf");
  // 88-character lines are accepted and come back unchanged.
  ASSERT_EQ(WriteContainer(ok, "TQA", s3Lines), 0);
  std::vector<std::string> back;
  ASSERT_EQ(ReadContainer(ok, &back), 0);
  EXPECT_EQ(back, s3Lines);

  CFW_file_handler w;
  const std::string refused = dir.File("hex.ixf");
  ASSERT_EQ(w.CreateCFWFile(refused), 0);
  // One 89-character line refuses the whole file with -440, and the created container is removed.
  EXPECT_EQ(w.EncryptFile(hex), -440);
  EXPECT_FALSE(Exists(refused));
}

TEST_F(ContainerTest, ReaderErrorsRemoveThePartialContainer) {
  WriteFileBytes(dir.File("plain.s19"), "S00600004844521B\nS1051000AABB85\nS9030000FC\n");
  CFW_file_handler w;
  const std::string out = dir.File("x.ixf");
  ASSERT_EQ(w.CreateCFWFile(out), 0);
  // The reader's error -240 passes through unchanged, and the created container is removed.
  EXPECT_EQ(w.EncryptFile(dir.File("plain.s19")), -240);
  EXPECT_FALSE(Exists(out));
  // The handler can create again after a failed write.
  ASSERT_EQ(w.CreateCFWFile(out), 0);
  // A missing input gives -400 and also leaves nothing behind.
  EXPECT_EQ(w.EncryptFile(dir.File("missing.s19")), -400);
  EXPECT_FALSE(Exists(out));
}

TEST_F(ContainerTest, FailedWriteLeavesNoContainer) {
  const std::string out = dir.File("big.ixf");
  std::vector<std::string> lines(200, "S1051000AABB85");
  // 200 blocks need 6 + 200 × 88 = 17,606 bytes, far past the 1000-byte limit. The absence is
  // checked inside the limit and again after it.
  EXPECT_TRUE(WithFileSizeLimit(1000, [&] { return WriteContainer(out, "TQA", lines) == -410 && !Exists(out); }));
  EXPECT_FALSE(Exists(out));
}

TEST_F(ContainerTest, FailedDecryptFileWriteLeavesNoHalfText) {
  // The text would be 100 × 82 = 8,200 bytes with CR LF, so the write under the limit must fail.
  std::vector<std::string> lines(100, std::string(80, 'S'));
  const std::string container = dir.File("l.ixf"), text = dir.File("l.txt");
  ASSERT_EQ(WriteContainer(container, "TQA", lines), 0);
  EXPECT_TRUE(WithFileSizeLimit(1000, [&] {
    CFW_file_handler r;
    return r.OpenCFWFile(container) == 0 && r.ReadFileHeader() == 0 && r.DecryptFile(text) == -410;
  }));
  // Whatever was started is not left holding part of the text.
  EXPECT_EQ(ReadFileBytes(text), "");
}

TEST_F(ContainerTest, WrongPhraseDeliversNoCode) {
  const std::vector<std::string> images = {MakeLoggerImage(dir.Path(), "w.s19", 3, 0, {"-address-length=4"}),
                                           MakeLoggerImage(dir.Path(), "w.hex", 3, 0, {"-Intel"})};
  for (const std::string& image : images) {
    SCOPED_TRACE(image);
    ASSERT_FALSE(image.empty());
    const std::string container = image + ".ixf";
    ASSERT_EQ(WriteContainer(container, "TQA", SplitText(ReadFileBytes(image))), 0);
    // With only this phrase available, the container still deciphers into lines below, but neither
    // reader yields logger info or records.
    TestPhraseStore other("", "NotThePhrase");
    std::vector<std::string> lines;
    ASSERT_EQ(ReadContainer(container, &lines), 0);
    // Both start at 1, so the 0 checked later must have been written by GetFirstFW_Code.
    unsigned address = 1, length = 1;
    char data[255];
    struct_Info_FLASH_param info;
    if (CFW_file_handler::IstxtFileS19(lines) == 1) {
      Corvane_s19_file_handler r;
      ASSERT_EQ(r.OpenS19Lines(lines), 0);
      EXPECT_NE(r.GetLoggerInfo(&info), 0);
      r.GetFirstFW_Code(&address, data, &length);
    } else {
      Corvane_FW_hex_file_handler r;
      ASSERT_EQ(r.OpenhexLines(lines), 0);
      EXPECT_NE(r.GetLoggerInfo(&info), 0);
      r.GetFirstFW_Code(&address, data, &length);
    }
    EXPECT_EQ(length, 0u);
  }
}

TEST_F(ContainerTest, NoPlainTextReachesTheDisk) {
  const std::string image = MakeLoggerImage(dir.Path(), "p.s19", 3, 0, {"-address-length=4"});
  ASSERT_FALSE(image.empty());
  const std::string container = dir.File("p.ixf");
  ASSERT_EQ(WriteContainer(container, "TQA", SplitText(ReadFileBytes(image))), 0);

  TempDir scratch;
  // Saves TMPDIR so it can be restored, or unset, before the check.
  const char* old = getenv("TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  // Deciphering and reading run with temporary files pointed at an empty directory; it must still
  // be empty afterwards.
  setenv("TMPDIR", scratch.Path().c_str(), 1);
  {
    std::vector<std::string> lines;
    ASSERT_EQ(ReadContainer(container, &lines), 0);
    Corvane_s19_file_handler r;
    ASSERT_EQ(r.OpenS19Lines(lines), 0);
    struct_Info_FLASH_param info;
    EXPECT_EQ(r.GetLoggerInfo(&info), 0);
    unsigned address = 0, length = 0, records = 0;
    char data[255];
    for (int rc = r.GetFirstFW_Code(&address, data, &length); rc == 0 && length != 0;
         rc = r.GetNextFW_Code(&address, data, &length))
      ++records;
    EXPECT_GT(records, 0u);
  }
  if (old != nullptr)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_TRUE(FolderEntries(scratch.Path()).empty());
}

TEST_F(ContainerTest, DecryptFileKeepsModeAndLeavesFileOnFailure) {
  const std::vector<std::string> lines = {"S00600004844521B", "S9030000FC"};
  const std::string container = dir.File("g.ixf");
  ASSERT_EQ(WriteContainer(container, "TQA", lines), 0);
  std::string temp = dir.File("plain-XXXXXX");
  // mkstemp creates the file with mode 0600, which DecryptFile must keep when it rewrites the
  // file.
  const int fd = mkstemp(&temp[0]);
  ASSERT_GE(fd, 0);
  close(fd);

  CFW_file_handler r;
  ASSERT_EQ(r.OpenCFWFile(container), 0);
  ASSERT_EQ(r.ReadFileHeader(), 0);
  ASSERT_EQ(r.DecryptFile(temp), 0);
  EXPECT_EQ(ReadFileBytes(temp), JoinCrLf(lines));
  struct stat st;
  ASSERT_EQ(stat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  r.CloseCFWFile();

  const std::string fresh = dir.File("fresh.txt");
  ASSERT_EQ(r.OpenCFWFile(container), 0);
  ASSERT_EQ(r.ReadFileHeader(), 0);
  ASSERT_EQ(r.DecryptFile(fresh), 0);
  ASSERT_EQ(stat(fresh.c_str(), &st), 0);
  // A file DecryptFile creates also gets 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A container cut short fails, and the text file keeps what it held.
  const std::string cut = dir.File("cut.ixf");
  // 100 bytes is one block plus six bytes. Opening and the header still pass, so the size is
  // refused only by DecryptFile.
  ASSERT_TRUE(WriteFileBytes(cut, ReadFileBytes(container).substr(0, 100)));
  CFW_file_handler bad;
  ASSERT_EQ(bad.OpenCFWFile(cut), 0);
  ASSERT_EQ(bad.ReadFileHeader(), 0);
  EXPECT_EQ(bad.DecryptFile(temp), -420);
  EXPECT_EQ(ReadFileBytes(temp), JoinCrLf(lines));
}

TEST(ShippedPhrases, DefaultsHoldAPhraseForEveryCode) {
  // A separate store object, so Instance keeps its paths.
  SettingsStore store;
  store.SetPaths(SettingsStore::DefaultDefaultsPath(), "");
  const std::pair<const char*, size_t> expected[] = {{"QZR", 7}, {"QXP", 8}, {"TQA", 13}, {"ZQO", 11}, {"DQG", 14}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.first);
    std::string phrase;
    ASSERT_TRUE(store.GetText("phrases", e.first, &phrase));
    // Only the lengths are compared.
    EXPECT_EQ(phrase.size(), e.second);  // the value itself is never printed
  }
}

// One small container per model code, enciphered once with the phrase the
// defaults ship: a wrong phrase, even of the right length, cannot read them.
// The files hold ciphertext only.
TEST(ShippedPhrases, EachDeciphersItsCodesFixture) {
  // WQ_SOURCE_DIR is the source tree's root, where the shipped settings and fixtures lie.
  const std::string top = WQ_SOURCE_DIR;
  SettingsStore::Instance().SetPaths(top + "/config/settings.ini", "");
  const std::vector<std::string> lines = {"S00600004844521B", "S9030000FC"};
  for (const char* code : {"QZR", "QXP", "TQA", "ZQO", "DQG"}) {
    SCOPED_TRACE(code);
    std::vector<std::string> back;
    std::string read;
    ASSERT_EQ(ReadContainer(top + "/tests/firmware/shipped/" + code + ".ixf", &back, &read), 0);
    EXPECT_EQ(read, code);
    EXPECT_EQ(back, lines);
  }
  // Puts the shared store back for later tests.
  SettingsStore::Instance().UseDefaultPaths();
}

TEST(ContainerPhrases, PrivateUserFileOverridesAPhrase) {
  TempDir dir;
  ASSERT_TRUE(WriteFileBytes(dir.File("defaults.ini"), "[phrases]\nTQA=Pass1234\n", 0600));
  const std::vector<std::string> lines = {"S00600004844521B", "S9030000FC"};
  struct Case {
    unsigned mode;
    bool used;
  };
  for (const Case& c : {Case{0600, true}, Case{0640, false}, Case{0604, false}}) {
    SCOPED_TRACE(c.mode);
    const std::string user = dir.File("user.ini");
    // Unlinked first, so the requested mode applies to a new file; chmod then sets it exactly.
    unlink(user.c_str());
    ASSERT_TRUE(WriteFileBytes(user, "[phrases]\nTQA=Other5678\n", c.mode));
    ASSERT_EQ(chmod(user.c_str(), c.mode), 0);
    SettingsStore::Instance().SetPaths(dir.File("defaults.ini"), user);
    // The user file counts only at mode 0600; group or other read access makes the store ignore
    // it.
    EXPECT_EQ(SettingsStore::Instance().UserFileUsed(), c.used);
    const std::string path = dir.File("c.ixf");
    ASSERT_EQ(WriteContainer(path, "TQA", lines), 0);
    // The first block is the golden one exactly when the defaults' phrase served.
    EXPECT_EQ(HexOf(ReadFileBytes(path).substr(6, 8)) == "1108758711919FAA", !c.used);
    std::vector<std::string> back;
    ASSERT_EQ(ReadContainer(path, &back), 0);
    // Either phrase reads back what it wrote.
    EXPECT_EQ(back, lines);
  }
  SettingsStore::Instance().UseDefaultPaths();
}
