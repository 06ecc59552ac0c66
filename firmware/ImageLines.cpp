/*
 * Builds and edits the single buffer and span table behind ImageLines. Assign and Adopt take a
 * buffer over, and either find its lines at once or wait for AddLine to name them. Append writes
 * at the end of the text, and Insert lays the whole text out again through Append. Joined and Copy
 * read the spans back out, with and without their line ends.
 */
#include "firmware/ImageLines.h"

#include <algorithm>
#include <cstring>

ImageLines::ImageLines(const std::vector<std::string>& lines) {
  size_t bytes = 0;
  // Two bytes per line for the CR LF each one gets, so the buffer is reserved once.
  for (const std::string& l : lines) bytes += l.size() + 2;
  m_text.reserve(bytes);
  m_spans.reserve(lines.size());
  for (const std::string& l : lines) Append(l, "\r\n");
}

void ImageLines::Assign(Text text, size_t from) {
  m_text = std::move(text);
  // The min keeps a `from` beyond the text's size from throwing; every span offset then counts
  // from after the dropped bytes.
  m_text.erase(0, std::min(from, m_text.size()));
  m_spans.clear();
  const char* const base = m_text.data();
  const size_t n = m_text.size();
  // One quick count of line feeds sizes the table; a text ended by CR alone
  // simply grows it.
  size_t feeds = 0;
  for (const char* p = base; (p = static_cast<const char*>(std::memchr(p, '\n', base + n - p))) != nullptr; ++p)
    ++feeds;
  m_spans.reserve(feeds + 1);
  size_t i = 0;
  while (i < n) {
    size_t j = i;
    while (j < n && base[j] != '\r' && base[j] != '\n') ++j;
    size_t end = j;
    // CR LF counts as one two-byte end, so "A\r\rB" gives the lines A, an empty one and B; after a
    // final line end the loop stops at n, with no empty line added.
    if (j < n) end = (base[j] == '\r' && j + 1 < n && base[j + 1] == '\n') ? j + 2 : j + 1;
    m_spans.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(j - i), static_cast<uint32_t>(end - j)});
    i = end;
  }
  m_textBytes = n;
}

void ImageLines::Adopt(Text buffer) {
  m_text = std::move(buffer);
  m_spans.clear();
  // Lines named by AddLine have no end, so TextBytes then counts only their bytes.
  m_textBytes = 0;
}

void ImageLines::AddLine(size_t offset, size_t length) {
  m_spans.push_back({static_cast<uint32_t>(offset), static_cast<uint32_t>(length), 0});
  m_textBytes += length;
}

void ImageLines::Clear() {
  m_text.clear();
  // shrink_to_fit hands the buffer and the table back instead of keeping their capacity.
  m_text.shrink_to_fit();
  m_spans.clear();
  m_spans.shrink_to_fit();
  m_textBytes = 0;
}

void ImageLines::Append(std::string_view line, std::string_view end) {
  const size_t at = m_text.size();
  m_text.append(line.data(), line.size());
  m_text.append(end.data(), end.size());
  m_spans.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(line.size()), static_cast<uint32_t>(end.size())});
  m_textBytes += line.size() + end.size();
}

void ImageLines::Insert(size_t at, std::string_view line, std::string_view end) {
  ImageLines out;
  out.m_text.reserve(m_text.size() + line.size() + end.size());
  out.m_spans.reserve(m_spans.size() + 1);
  // The loop runs up to size() inclusive, so an `at` equal to size() appends at the end; an `at`
  // above size() inserts nothing.
  for (size_t i = 0; i <= m_spans.size(); ++i) {
    if (i == at) out.Append(line, end);
    if (i < m_spans.size()) out.Append(Line(i), End(i));
  }
  *this = std::move(out);
}

std::string ImageLines::Joined() const {
  std::string out;
  out.reserve(m_textBytes);
  for (size_t i = 0; i < m_spans.size(); ++i) {
    const Span& s = m_spans[i];
    // A line and its end lie next to each other in the buffer, so one append copies both.
    out.append(m_text.data() + s.offset, s.length + s.endLength);
  }
  return out;
}

std::vector<std::string> ImageLines::Copy() const {
  std::vector<std::string> out;
  out.reserve(m_spans.size());
  for (size_t i = 0; i < m_spans.size(); ++i) out.emplace_back(Line(i));
  return out;
}
