/*
 * Reads and writes the enciphered firmware container. OpenCFWFile picks the edition from the
 * extension and opens the file for reading. DecryptLines uses the code and block size that
 * ReadFileHeader loaded, so it must run after it. It reads the body into one buffer, deciphers
 * each block in place and records its line; DecryptFile and the S-record test build on that.
 * Writing is CreateCFWFile, then EncryptLines, reached directly or through the image methods.
 * EncryptLines checks every line before writing the header, the blocks and a summed trailer, and
 * removes the container on failure.
 */
#include "firmware/corvane_firmware.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "firmware/Corvane_FW_hex_file_handler.h"
#include "firmware/Corvane_s19_file_handler.h"
#include "firmware/FirmwareImageText.h"
#include "firmware/blowfish.h"
#include "logger/WQ_func.h"
#include "platform/SettingsStore.h"

namespace {
// Only these codes key a cipher; KeyCipher looks the phrase up under the matching entry, not under
// the caller's spelling.
const char* const kModelCodes[] = {"QZR", "QXP", "TQA", "ZQO", "DQG"};

// Overwrites a secret before its storage is released.
void Wipe(std::string& s) {
  // The barrier keeps the zeroing stores from being dropped as dead before the string is cleared.
  std::fill(s.begin(), s.end(), '\0');
  __asm__ __volatile__("" : : "r"(s.data()) : "memory");
  s.clear();
}

// The pass phrase of a model code (letters compared without case) keys the
// cipher; the phrase itself lives only for this call. false when the code
// is not one of the five or the store holds no phrase for it.
bool KeyCipher(const char* code, Blowfish* cipher) {
  std::string key;
  for (const char* known : kModelCodes) {
    // The length test rejects longer codes that agree in their first three letters: "qzr" maps to
    // "QZR", but "QZRX" matches nothing.
    if (strncasecmp(code, known, 3) == 0 && std::strlen(code) == 3) key = known;
  }
  if (key.empty()) return false;
  std::string phrase;
  // An empty phrase counts as missing, since Set_Passwd would leave the cipher unkeyed.
  if (!SettingsStore::Instance().GetText("phrases", key, &phrase) || phrase.empty()) {
    Wipe(phrase);
    return false;
  }
  cipher->Set_Passwd(phrase.c_str());
  Wipe(phrase);
  return true;
}

// The three header bytes that follow the marker, as a terminated text. A
// header with a NUL in its code cannot name a known code.
void CodeText(const char* bytes, char* out) {
  std::memcpy(out, bytes, 3);
  out[3] = '\0';
}
}  // namespace

void CFW_file_handler::FileCloser::operator()(std::FILE* f) const { std::fclose(f); }

CFW_file_handler::CFW_file_handler() = default;
CFW_file_handler::~CFW_file_handler() = default;

int CFW_file_handler::OpenCFWFile(const std::string& path) {
  CloseCFWFile();
  // Only a dot after the last slash starts an extension: "fw.ixf" gives "ixf", while "v1.2/image"
  // gives none.
  const size_t dot = path.find_last_of("./");
  const std::string ext = (dot != std::string::npos && path[dot] == '.') ? path.substr(dot + 1) : "";
  if (ext == "ixf") {
    m_oemEdition = true;
    m_encrypted = true;
  } else if (ext == "cqf") {
    m_oemEdition = false;
    m_encrypted = true;
  } else {
    // Any other extension leaves m_oemEdition as it was before.
    m_encrypted = false;
  }
  m_file.reset(std::fopen(path.c_str(), "rb"));
  if (!m_file) return -430;
  m_path = path;
  m_writing = false;
  return 0;
}

int CFW_file_handler::ReadFileHeader() {
  unsigned char h[kHeaderSize];
  // A container that CreateCFWFile opened for writing is refused here.
  if (!m_file || m_writing) return -420;
  if (std::fseek(m_file.get(), 0, SEEK_SET) != 0) return -420;
  if (std::fread(h, 1, kHeaderSize, m_file.get()) != kHeaderSize) return -420;
  m_marker = static_cast<int8_t>(h[0]);
  CodeText(reinterpret_cast<const char*>(h + 1), m_code);
  // The size is stored low byte first: the bytes 0x58 0x00 read as 88.
  m_blockSize = static_cast<uint16_t>(h[4] | h[5] << 8);
  return 0;
}

int CFW_file_handler::DecryptLines(ImageLines* lines) {
  lines->Clear();
  if (!m_encrypted || !m_file || m_writing) return -430;
  const unsigned b = m_blockSize;
  // Blowfish works on 8-byte blocks, and the upper limit bounds what a single block may claim.
  if (b == 0 || b % 8 != 0 || b > kMaxBlockSize) return -420;
  Blowfish cipher;
  if (!KeyCipher(m_code, &cipher)) return -460;
  struct stat st;
  if (fstat(fileno(m_file.get()), &st) != 0 || st.st_size < static_cast<off_t>(kHeaderSize)) return -420;
  const uint64_t body = static_cast<uint64_t>(st.st_size) - kHeaderSize;
  if (body == 0) return 0;  // no blocks, no trailer: an empty text
  if (body % b != 0) return -420;
  // A 270-byte file holds 264 body bytes, which are three 88-byte blocks, so it gives two lines.
  // The trailer's sum is not checked here.
  const uint64_t blocks = body / b - 1;  // the last block is the trailer
  if (std::fseek(m_file.get(), kHeaderSize, SEEK_SET) != 0) return -420;
  // The body is read in one piece and every block deciphered where it
  // lies; each line is then named in place, so the whole image costs one
  // buffer, never one per line.
  ImageLines::Text text(static_cast<size_t>(blocks * b), '\0');
  if (!text.empty() && std::fread(&text[0], 1, text.size(), m_file.get()) != text.size()) return -420;
  // Each block is deciphered in the buffer the lines now hold, and AddLine records its offset and
  // text length.
  lines->Adopt(std::move(text));
  ImageLines& out = *lines;
  unsigned char* const base = reinterpret_cast<unsigned char*>(out.MutableBuffer());
  size_t textBytes = 0;
  for (uint64_t i = 0; i < blocks; ++i) {
    unsigned char* const block = base + i * b;
    cipher.Decrypt(block, b);
    size_t n = 0;
    while (n < b && block[n] != 0) ++n;
    while (n > 0 && std::isspace(block[n - 1])) --n;
    // The readers take no text above their limit; stop before holding it.
    textBytes += n + 2;
    // Each line counts with 2 bytes for its CR LF. Going over the limit clears the lines already
    // added.
    if (textBytes > FirmwareImageText::kMaxTextBytes) {
      out.Clear();
      return -400;
    }
    out.AddLine(static_cast<size_t>(i * b), n);
  }
  return 0;
}

int CFW_file_handler::DecryptLines(std::vector<std::string>* lines) {
  lines->clear();
  ImageLines text;
  const int rc = DecryptLines(&text);
  // The copy is made only on success, so a failure leaves the vector empty.
  if (rc == 0) *lines = text.Copy();
  return rc;
}

int CFW_file_handler::DecryptFile(const std::string& outputPath) {
  ImageLines lines;
  const int rc = DecryptLines(&lines);
  if (rc != 0) return rc;
  std::string text;
  text.reserve(lines.TextBytes() + 2 * lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    text.append(lines.Line(i));
    text.append("\r\n");
  }
  // The deciphered lines are released once the text holds them.
  lines.Clear();
  // Truncating in place keeps the mode of a file the caller made with
  // mkstemp; a file that does not exist yet is readable by its owner only.
  const int fd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -430;
  const bool written = FirmwareImageText::WriteAll(fd, text);
  if (!written) {
    // A text that did not reach the disk whole is not left half there.
    const int emptied = ftruncate(fd, 0);
    (void)emptied;
  }
  const bool closed = close(fd) == 0;
  // The text is overwritten before its storage goes. A 0 result needs both the write and the close
  // to succeed.
  std::fill(text.begin(), text.end(), '\0');
  return written && closed ? 0 : -410;
}

namespace {
int FirstLineIsS0(std::string_view first) {
  // A line shorter than two characters compares unequal and counts as not S-record.
  if (first.compare(0, 2, "S0") != 0) return 0;
  std::string line(first);
  SRecord record;
  // ConvertToSRecord takes a writable pointer, so the view is copied into a string of its own.
  return ConvertToSRecord(reinterpret_cast<unsigned char*>(line.data()), &record) == 0 ? 1 : 0;
}
}  // namespace

int CFW_file_handler::IstxtFileS19(const std::vector<std::string>& lines) {
  return lines.empty() ? 0 : FirstLineIsS0(lines[0]);
}

int CFW_file_handler::IstxtFileS19(const ImageLines& lines) { return lines.empty() ? 0 : FirstLineIsS0(lines.Line(0)); }

int CFW_file_handler::IstxtFileS19(const std::string& path) {
  ImageLines lines;
  if (FirmwareImageText::ReadLines(path, &lines) != 0) return 0;
  return IstxtFileS19(lines);
}

void CFW_file_handler::CloseCFWFile() {
  m_file.reset();
  m_writing = false;
}

int CFW_file_handler::CreateCFWFile(const std::string& path) {
  CloseCFWFile();
  // Removing any old file lets the O_EXCL open create a new one; a name that is already gone is
  // not an error.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return -430;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return -430;
  m_file.reset(fdopen(fd, "wb"));
  // The file exists and fd is still open, so both are undone.
  if (!m_file) {
    close(fd);
    unlink(path.c_str());
    return -430;
  }
  m_path = path;
  m_writing = true;
  return 0;
}

int CFW_file_handler::WriteFileHeader() {
  if (!m_file || !m_writing) return -410;
  unsigned char h[kHeaderSize] = {static_cast<unsigned char>(m_marker),
                                  static_cast<unsigned char>(m_code[0]),
                                  static_cast<unsigned char>(m_code[1]),
                                  static_cast<unsigned char>(m_code[2]),
                                  static_cast<unsigned char>(m_blockSize & 0xFF),
                                  static_cast<unsigned char>(m_blockSize >> 8)};
  if (std::fseek(m_file.get(), 0, SEEK_SET) != 0) return -410;
  if (std::fwrite(h, 1, kHeaderSize, m_file.get()) != kHeaderSize) return -410;
  if (std::fflush(m_file.get()) != 0) return -410;
  return 0;
}

void CFW_file_handler::RemoveContainer() {
  // Only a container this handle created is deleted; a file opened for reading stays.
  if (!m_writing) return;
  m_file.reset();
  unlink(m_path.c_str());
  m_writing = false;
}

int CFW_file_handler::EncryptLines(const std::string& code, const std::vector<std::string>& lines) {
  return EncryptLines(code, ImageLines(lines));
}

int CFW_file_handler::EncryptLines(const std::string& code, const ImageLines& lines) {
  if (!m_file || !m_writing) return -430;
  int rc = 0;
  Blowfish cipher;
  // Code, phrase and every line length are checked before anything is written. A rejected call
  // therefore writes no header, but RemoveContainer still deletes the empty file that
  // CreateCFWFile made.
  if (code.size() != 3 || !KeyCipher(code.c_str(), &cipher)) rc = -460;
  for (size_t i = 0; rc == 0 && i < lines.size(); ++i)
    if (lines.Line(i).size() > kWriteBlockSize) rc = -440;
  if (rc == 0) {
    m_marker = 0x49;
    CodeText(code.c_str(), m_code);
    m_blockSize = kWriteBlockSize;
    rc = WriteFileHeader();
  }
  if (rc != 0) {
    RemoveContainer();
    return rc;
  }
  // The sum adds the header bytes (the marker sign-extended, the three code bytes, and 88 and 0
  // for the block size). It then adds every enciphered body byte, wrapping at 2^32.
  m_sum = static_cast<uint32_t>(static_cast<int32_t>(m_marker));
  for (int i = 0; i < 3; ++i) m_sum += static_cast<unsigned char>(m_code[i]);
  m_sum += (m_blockSize & 0xFF) + (m_blockSize >> 8);

  std::string body;
  body.reserve((lines.size() + 1) * kWriteBlockSize);
  unsigned char block[kWriteBlockSize];
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines.Line(i);
    std::memset(block, 0, sizeof block);
    // The zero fill behind the text gives the reader its line end after deciphering.
    std::memcpy(block, line.data(), line.size());
    cipher.Encrypt(block, sizeof block);
    for (unsigned char c : block) m_sum += c;
    body.append(reinterpret_cast<const char*>(block), sizeof block);
  }
  unsigned char trailer[kWriteBlockSize] = {};
  // The sum is stored low byte first; the other 84 trailer bytes stay zero.
  for (int i = 0; i < 4; ++i) trailer[i] = static_cast<unsigned char>(m_sum >> (8 * i));
  body.append(reinterpret_cast<const char*>(trailer), sizeof trailer);
  // The body goes out in one call, so nothing but the header reaches the file until every block is
  // ready.
  if (std::fwrite(body.data(), 1, body.size(), m_file.get()) != body.size() ||
      std::fflush(m_file.get()) != 0) {
    RemoveContainer();
    return -410;
  }
  return 0;
}

int CFW_file_handler::EncryptImage(FirmwareImageText& image, const std::string& code) {
  return EncryptLines(code, image.Lines());
}

namespace {
// The rule every logger image follows: conductivity loggers, then the
// hardware generation.
const char* LoggerCode(const struct_Info_FLASH_param& info) {
  // Type code 60 wins whatever the revision; otherwise revisions below 3 give "QZR" and the rest
  // "TQA".
  if (info.Type_Code == 60) return "QXP";
  return info.HW_Rev < 3 ? "QZR" : "TQA";
}
}  // namespace

int CFW_file_handler::EncryptFile(const std::string& imagePath) {
  // Any file that is not S-record text, including one that cannot be read, goes the Intel-hex way.
  return IstxtFileS19(imagePath) == 1 ? Encrypt_s19_File(imagePath) : Encrypt_hex_File(imagePath);
}

int CFW_file_handler::Encrypt_s19_File(const std::string& imagePath) {
  Corvane_s19_file_handler image;
  struct_Info_FLASH_param info;
  int rc = image.OpenS19File(wxString(imagePath.c_str(), wxConvFile));
  if (rc == 0) rc = image.GetLoggerInfo(&info);
  if (rc == 0) return EncryptImage(image, LoggerCode(info));
  // A failed open or info read deletes the container created for this image.
  RemoveContainer();
  return rc;
}

int CFW_file_handler::Encrypt_hex_File(const std::string& imagePath) {
  Corvane_FW_hex_file_handler image;
  struct_Info_FLASH_param info;
  int rc = image.OpenhexFile(wxString(imagePath.c_str(), wxConvFile));
  if (rc == 0) rc = image.GetLoggerInfo(&info);
  // m_oemEdition comes from SetEncrypFormat or the last OpenCFWFile; only the maker's edition maps
  // type code 30 to "DQG".
  if (rc == 0) return EncryptImage(image, !m_oemEdition && info.Type_Code == 30 ? "DQG" : LoggerCode(info));
  RemoveContainer();
  return rc;
}

int CFW_file_handler::EncryptWQDRFile(const std::string& imagePath, const std::string& version) {
  return WQDR_Encrypt_s19_File(imagePath, version);
}

int CFW_file_handler::WQDR_Encrypt_s19_File(const std::string& imagePath, const std::string& version) {
  Corvane_s19_file_handler image;
  int rc = image.OpenS19File(wxString(imagePath.c_str(), wxConvFile));
  if (rc == 0) rc = image.SetLoaderInfo(wxString(version.c_str(), wxConvLibc));
  // These images always take this one code, whatever the edition.
  if (rc == 0) return EncryptImage(image, "ZQO");
  RemoveContainer();
  return rc;
}
