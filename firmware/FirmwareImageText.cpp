#include "firmware/FirmwareImageText.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include <wx/convauto.h>

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool HasWideBom(const std::string& b) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF))) return true;
  return b.size() >= 4 && at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF;
}
}  // namespace

int FirmwareImageText::ReadLines(const std::string& path, std::vector<std::string>* lines,
                                 std::vector<std::string>* lineEnds) {
  lines->clear();
  if (lineEnds != nullptr) lineEnds->clear();
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return -400;
  std::string bytes;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) {
    if (bytes.size() + n > kMaxTextBytes) return -400;
    bytes.append(chunk, n);
  }
  if (std::ferror(f.get())) return -400;
  return SplitLines(bytes, lines, lineEnds);
}

int FirmwareImageText::SplitLines(const std::string& input, std::vector<std::string>* lines,
                                  std::vector<std::string>* lineEnds) {
  lines->clear();
  if (lineEnds != nullptr) lineEnds->clear();
  if (input.size() > kMaxTextBytes) return -400;
  std::string decoded;
  const std::string* bytes = &input;
  size_t start = 0;
  if (input.size() >= 3 && input.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    start = 3;
  } else if (HasWideBom(input)) {
    // Only a wide byte-order mark brings in the converter; every character
    // of a firmware image is ASCII, so anything beyond 8 bits becomes '?'.
    wxConvAuto conv;
    const wxString text(input.data(), conv, input.size());
    if (text.empty() && !input.empty()) return -400;
    decoded.reserve(text.length());
    for (wxUniChar c : text) decoded += c.GetValue() < 256 ? static_cast<char>(c.GetValue()) : '?';
    bytes = &decoded;
  }
  const std::string& b = *bytes;
  size_t i = start;
  while (i < b.size()) {
    size_t j = i;
    while (j < b.size() && b[j] != '\r' && b[j] != '\n') ++j;
    lines->emplace_back(b, i, j - i);
    size_t end = j;
    if (j < b.size()) end = (b[j] == '\r' && j + 1 < b.size() && b[j + 1] == '\n') ? j + 2 : j + 1;
    if (lineEnds != nullptr) lineEnds->emplace_back(b, j, end - j);
    i = end;
  }
  return 0;
}

int FirmwareImageText::LoadFile(const std::string& path) {
  Clear();
  std::vector<std::string> lines, ends;
  const int rc = ReadLines(path, &lines, &ends);
  if (rc != 0) return rc;
  m_lines = std::move(lines);
  m_lineEnds = std::move(ends);
  m_path = path;
  m_open = true;
  return 0;
}

int FirmwareImageText::LoadLines(std::vector<std::string> lines) {
  Clear();
  size_t total = 0;
  for (const std::string& l : lines) {
    total += l.size() + 2;
    if (total > kMaxTextBytes) return -400;
  }
  m_lines = std::move(lines);
  m_lineEnds.assign(m_lines.size(), "\r\n");
  m_open = true;
  return 0;
}

void FirmwareImageText::Clear() {
  m_lines.clear();
  m_lineEnds.clear();
  m_path.clear();
  m_cursor = 0;
  m_open = false;
}

bool FirmwareImageText::GetStartLine(wxString& line) {
  m_cursor = 0;
  if (m_lines.empty()) {
    line.clear();
    return false;
  }
  line = wxString::From8BitData(m_lines[0].data(), m_lines[0].size());
  return true;
}

bool FirmwareImageText::GetNextLine(wxString& line) {
  if (m_cursor + 1 >= m_lines.size()) return false;
  ++m_cursor;
  line = wxString::From8BitData(m_lines[m_cursor].data(), m_lines[m_cursor].size());
  return true;
}

bool FirmwareImageText::WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}
