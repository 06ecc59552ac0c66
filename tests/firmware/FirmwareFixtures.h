#pragma once
// Helpers of the firmware tests: running the S-record tools that make the
// image fixtures, building information blocks, and a settings store with
// test pass phrases.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

// Runs a program (found on PATH, no shell) and returns its exit status, or
// -1 when it could not run. Standard output goes to `out` when given.
int RunTool(const std::vector<std::string>& argv, std::string* out = nullptr);

// A 256-byte full-layout information block.
std::string FullInfoBlock(uint8_t hardware, uint8_t type, uint8_t major, uint8_t minor,
                          const char* model = "LEVELTRL", uint32_t serial = 0x123456,
                          uint32_t checksum = 0xCAFEF00D);

// An S-record line with its count and checksum worked out here, apart from
// the code under test. `address` and `data` are hexadecimal digits.
std::string SLine(int type, const std::string& address, const std::string& data);

// Bytes as upper-case hexadecimal digits, and back.
std::string HexOf(const std::string& bytes);
std::string Bytes(const std::string& hex);

// The names in a folder, without "." and "..".
std::vector<std::string> FolderEntries(const std::string& dir);

// Lines of a text, split at CR, LF or CR LF.
std::vector<std::string> SplitText(const std::string& text);
std::string JoinCrLf(const std::vector<std::string>& lines);

// One delivered code record.
struct CodeRecord {
  unsigned address;
  std::string data;
};

// Every code record of a reader up to the end of its iteration; `end`
// receives the address that came with the length 0.
template <class Reader>
int IterateCodes(Reader& r, std::vector<CodeRecord>* out, unsigned* end = nullptr) {
  out->clear();
  unsigned address = 0, length = 0;
  char data[255];
  int rc = r.GetFirstFW_Code(&address, data, &length);
  while (rc == 0 && length != 0) {
    out->push_back({address, std::string(data, length)});
    rc = r.GetNextFW_Code(&address, data, &length);
  }
  if (end != nullptr) *end = address;
  return rc;
}

// Points the process-wide settings store at a defaults file holding test
// pass phrases (TQA's is "Pass1234") for as long as it lives.
class TestPhraseStore {
 public:
  // `withoutCode`: a model code left out of the file.
  explicit TestPhraseStore(const std::string& withoutCode = "", const std::string& tqaPhrase = "Pass1234");
  ~TestPhraseStore();
  TestPhraseStore(const TestPhraseStore&) = delete;
  TestPhraseStore& operator=(const TestPhraseStore&) = delete;

 private:
  TempDir m_dir;
};

// The seed images of the readers and the fuzz targets, written into `dir`
// by the S-record tools: name and path of each.
struct SeedImage {
  std::string name;
  std::string path;
};
std::vector<SeedImage> MakeSeedImages(const std::string& dir);

// A logger image with a full-layout identity (code at 0x2500) made by
// srec_cat; extra arguments go to its output (e.g. "-Intel"). "" on failure.
std::string MakeLoggerImage(const std::string& dir, const std::string& name, uint8_t hardware, uint8_t type,
                            const std::vector<std::string>& outputArgs);
