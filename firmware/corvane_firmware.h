#pragma once
// The enciphered firmware image container: a 6-byte header (marker, model
// code, block size B), one enciphered block of B bytes per line of the image
// text, and a trailer block that is not enciphered (a 32-bit sum, then
// filler). The model code selects the pass phrase, which the settings store
// holds in its [phrases] group.
//
// Reading deciphers the whole container into memory; the image readers open
// from those lines, so no plain text needs to reach the disk. `DecryptFile`
// still writes the text to a file for callers that want one.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class FirmwareImageText;
class ImageLines;

class CFW_file_handler {
 public:
  // The longest block a reader takes: the longest line of either image
  // format (521 characters) and its NUL fit.
  static constexpr unsigned kMaxBlockSize = 1024;
  // The block size the writer uses; a line may hold at most this many characters.
  static constexpr unsigned kWriteBlockSize = 88;
  static constexpr unsigned kHeaderSize = 6;

  CFW_file_handler();
  ~CFW_file_handler();
  CFW_file_handler(const CFW_file_handler&) = delete;
  CFW_file_handler& operator=(const CFW_file_handler&) = delete;

  // Reading side.
  // "ixf" (OEM edition) or "cqf" (maker's edition), compared with case,
  // marks the file as enciphered. 0, or -430 when it cannot be opened.
  int OpenCFWFile(const std::string& path);
  // Marker, code and block size. 0, or -420 for a header shorter than 6 bytes.
  int ReadFileHeader();
  // Deciphers every block into `lines` (trailing white space removed, the
  // trailer left out). 0, -420 (bad block size, a size that is not header +
  // whole blocks, a failed read), -430 (not an enciphered edition), -460
  // (no pass phrase for the header's code) or -400 (a text larger than the
  // readers take).
  int DecryptLines(std::vector<std::string>* lines);
  // The same into one text with CR LF line ends, its lines as views: the
  // form the readers open without a copy per line.
  int DecryptLines(ImageLines* lines);
  // DecryptLines, then truncates and writes the file in place (CR LF line
  // ends), so it keeps its mode; a missing file is created with mode 0600.
  // Nothing is written unless the whole container deciphered. 0, -410 for a
  // failed write, or an error of DecryptLines; -430 when the file cannot be
  // opened or created.
  int DecryptFile(const std::string& outputPath);
  // 1 when the text's first line is an S0 record, else 0 (also when the
  // file cannot be read). 0 means Intel-hex text to the callers.
  static int IstxtFileS19(const std::string& path);
  static int IstxtFileS19(const std::vector<std::string>& lines);
  static int IstxtFileS19(const ImageLines& lines);
  bool IsFileEncrypted() const { return m_encrypted; }
  void CloseCFWFile();

  // Encipher side (a library facility).
  // Removes an existing file of that name and creates the container. 0 or -430.
  int CreateCFWFile(const std::string& path);
  // true: OEM edition, false: the maker's.
  void SetEncrypFormat(bool oemEdition) { m_oemEdition = oemEdition; }
  // Marker, code and block size at offset 0. 0 or -410.
  int WriteFileHeader();
  // An S-record image (its first line an S0 record) or an Intel-hex image.
  int EncryptFile(const std::string& imagePath);
  int Encrypt_s19_File(const std::string& imagePath);
  int Encrypt_hex_File(const std::string& imagePath);
  // A handheld unit image: inserts its identity record for `version`
  // ("B1.300" for a boot loader, "V1.300" for firmware), then enciphers.
  int EncryptWQDRFile(const std::string& imagePath, const std::string& version);
  int WQDR_Encrypt_s19_File(const std::string& imagePath, const std::string& version);
  // The block stage: header with `code`, one 88-byte block per line, trailer.
  // 0, -440 (a line longer than 88 characters), -460 (no phrase for the
  // code) or -410. Every failure removes the container.
  int EncryptLines(const std::string& code, const std::vector<std::string>& lines);
  int EncryptLines(const std::string& code, const ImageLines& lines);

  // The header as read or written.
  const char* Code() const { return m_code; }
  uint16_t BlockSize() const { return m_blockSize; }
  bool IsOEMEdition() const { return m_oemEdition; }

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const;
  };
  int EncryptImage(FirmwareImageText& image, const std::string& code);
  void RemoveContainer();

  std::string m_path;
  std::unique_ptr<std::FILE, FileCloser> m_file;
  int8_t m_marker = 0x49;
  char m_code[4] = {0, 0, 0, 0};  // 3 letters, kept terminated
  uint16_t m_blockSize = 0;
  uint32_t m_sum = 0;
  bool m_encrypted = false;
  bool m_oemEdition = false;
  bool m_writing = false;
};
