/*
 * Turns a file or text held in memory into the ImageLines a reader holds, and keeps the reader's
 * shared cursor over them. ReadLines and SplitLines check the size limit and hand the bytes to
 * SplitText, which drops a UTF-8 mark, decodes a wide one or keeps the bytes as they are, then
 * lets ImageLines find the lines in place. The vector overloads copy that result out. LoadFile and
 * LoadLines clear the reader first, so a failed load leaves it empty and closed. GetStartLine has
 * to run before GetNextLine, since both move the same m_cursor.
 */
#include "firmware/FirmwareImageText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include <wx/convauto.h>

namespace {
// Deleter for the unique_ptr in ReadLines, so that every early return there closes the file.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// FF FE and FE FF are the two UTF-16 marks and 00 00 FE FF is big-endian UTF-32; the little-endian
// UTF-32 mark FF FE 00 00 already passes the first test.
bool HasWideBom(std::string_view b) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF))) return true;
  return b.size() >= 4 && at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF;
}

// Lines are copied without their ends; lineEnds, when given, gets one entry per line in the same
// order, so index i of both vectors is the same line.
void CopyOut(const ImageLines& in, std::vector<std::string>* lines, std::vector<std::string>* lineEnds) {
  *lines = in.Copy();
  if (lineEnds == nullptr) return;
  lineEnds->reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) lineEnds->emplace_back(in.End(i));
}
}  // namespace

int FirmwareImageText::ReadLines(const std::string& path, ImageLines* lines) {
  lines->Clear();
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return -400;
  // The size is known up front, so the text is read in one piece into a
  // buffer of its own size; one byte more shows a file that grew meanwhile.
  struct stat st;
  // st_size gives the text's length only for a regular file, so a directory or device is refused
  // along with a failed fstat.
  if (fstat(fileno(f.get()), &st) != 0 || !S_ISREG(st.st_mode)) return -400;
  if (static_cast<uint64_t>(st.st_size) > kMaxTextBytes) return -400;
  // One byte beyond st_size: for a 100-byte file fread asks for 101 and gets 100, unless the file
  // grew.
  ImageLines::Text bytes(static_cast<size_t>(st.st_size) + 1, '\0');
  const size_t n = std::fread(&bytes[0], 1, bytes.size(), f.get());
  // n can exceed st_size when the file grew, so the limit is checked again on what was actually
  // read.
  if (std::ferror(f.get()) || n > kMaxTextBytes) return -400;
  // Shrinks to the bytes read, which drops the spare byte, or the tail when the file shrank
  // meanwhile.
  bytes.resize(n);
  return SplitText(std::move(bytes), lines);
}

int FirmwareImageText::ReadLines(const std::string& path, std::vector<std::string>* lines,
                                 std::vector<std::string>* lineEnds) {
  lines->clear();
  if (lineEnds != nullptr) lineEnds->clear();
  ImageLines in;
  const int rc = ReadLines(path, &in);
  // The output vectors are filled only on success; after a failure they stay empty.
  if (rc == 0) CopyOut(in, lines, lineEnds);
  return rc;
}

int FirmwareImageText::SplitLines(std::string_view bytes, ImageLines* lines) {
  lines->Clear();
  // Checked before the bytes are copied into a Text, so too large a view is never copied.
  if (bytes.size() > kMaxTextBytes) return -400;
  return SplitText(ImageLines::Text(bytes.data(), bytes.size()), lines);
}

int FirmwareImageText::SplitText(ImageLines::Text input, ImageLines* lines) {
  lines->Clear();
  if (input.size() > kMaxTextBytes) return -400;
  // EF BB BF is the UTF-8 mark; Assign skips its 3 bytes in the buffer instead of copying the
  // text.
  if (input.size() >= 3 && input.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    lines->Assign(std::move(input), 3);
  } else if (HasWideBom(input)) {
    // Only a wide byte-order mark brings in the converter; every character
    // of a firmware image is ASCII, so anything beyond 8 bits becomes '?'.
    wxConvAuto conv;
    const wxString text(input.data(), conv, input.size());
    // An empty result from non-empty input means the conversion failed.
    if (text.empty() && !input.empty()) return -400;
    ImageLines::Text decoded;
    decoded.reserve(text.length());
    for (wxUniChar c : text) decoded += c.GetValue() < 256 ? static_cast<char>(c.GetValue()) : '?';
    lines->Assign(std::move(decoded));
  } else {
    lines->Assign(std::move(input));
  }
  return 0;
}

int FirmwareImageText::SplitLines(const std::string& input, std::vector<std::string>* lines,
                                  std::vector<std::string>* lineEnds) {
  lines->clear();
  if (lineEnds != nullptr) lineEnds->clear();
  ImageLines in;
  const int rc = SplitLines(std::string_view(input), &in);
  if (rc == 0) CopyOut(in, lines, lineEnds);
  return rc;
}

int FirmwareImageText::LoadFile(const std::string& path) {
  // The lines are read into a local object, so a failed read leaves the reader cleared; m_path is
  // set only for a text that came from a file.
  Clear();
  ImageLines lines;
  const int rc = ReadLines(path, &lines);
  if (rc != 0) return rc;
  m_lines = std::move(lines);
  m_path = path;
  m_open = true;
  return 0;
}

int FirmwareImageText::LoadLines(const std::vector<std::string>& lines) {
  Clear();
  size_t total = 0;
  for (const std::string& l : lines) {
    // Two bytes per line are counted for the CR LF the ImageLines constructor appends, and the
    // loop stops at the first line that passes the limit, before anything is copied.
    total += l.size() + 2;
    if (total > kMaxTextBytes) return -400;
  }
  return LoadLines(ImageLines(lines));
}

int FirmwareImageText::LoadLines(ImageLines lines) {
  Clear();
  // TextBytes counts lines with their ends for lines built from vectors.
  if (lines.TextBytes() > kMaxTextBytes) return -400;
  m_lines = std::move(lines);
  m_open = true;
  return 0;
}

void FirmwareImageText::Clear() {
  m_lines.Clear();
  m_path.clear();
  m_cursor = 0;
  m_open = false;
}

bool FirmwareImageText::GetStartLine(wxString& line) {
  // The cursor is reset even for an empty text; a following GetNextLine then returns false, since
  // 0 + 1 >= 0.
  m_cursor = 0;
  if (m_lines.empty()) {
    line.clear();
    return false;
  }
  const std::string_view l = m_lines.Line(0);
  // From8BitData turns each byte into one character, so bytes above 127 keep their values.
  line = wxString::From8BitData(l.data(), l.size());
  return true;
}

bool FirmwareImageText::GetNextLine(wxString& line) {
  if (m_cursor + 1 >= m_lines.size()) return false;
  ++m_cursor;
  const std::string_view l = m_lines.Line(m_cursor);
  line = wxString::From8BitData(l.data(), l.size());
  return true;
}

bool FirmwareImageText::WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    // An interrupted write is retried; a zero-byte write or any other error ends with false.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}
