#pragma once
// The lines of a firmware image held in one buffer: the bytes stay where
// they were read or deciphered, and each line is an offset and a length into
// them, so opening a 10 MB image costs one buffer and one table, never an
// allocation per line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/BulkAllocator.h"

class ImageLines {
 public:
  // The text's buffer: an image's megabytes come from one mapping, which is
  // far cheaper to fill than the heap's page-by-page memory.
  using Text = std::basic_string<char, std::char_traits<char>, BulkAllocator<char>>;

  ImageLines() = default;
  // Each line taken as it is, ended by CR LF.
  explicit ImageLines(const std::vector<std::string>& lines);

  // Takes `text` over and finds its lines in place: CR, LF and CR LF each
  // end a line, no empty line follows a final line end. The first `from`
  // bytes (a byte-order mark) are dropped.
  void Assign(Text text, size_t from = 0);
  // Takes `buffer` over with no lines yet; AddLine then names them where
  // they lie (a deciphered container's lines sit in their blocks).
  void Adopt(Text buffer);
  void AddLine(size_t offset, size_t length);
  // The adopted buffer, for a caller that deciphers it in place.
  char* MutableBuffer() { return m_text.empty() ? nullptr : &m_text[0]; }
  void Clear();

  size_t size() const { return m_spans.size(); }
  bool empty() const { return m_spans.empty(); }
  std::string_view Line(size_t i) const {
    return std::string_view(m_text.data() + m_spans[i].offset, m_spans[i].length);
  }
  // The line's own end ("" for a last line without one).
  std::string_view End(size_t i) const {
    return std::string_view(m_text.data() + m_spans[i].offset + m_spans[i].length, m_spans[i].endLength);
  }
  // Bytes of the lines with their ends.
  size_t TextBytes() const { return m_textBytes; }

  // Appends a line and its end to the text.
  void Append(std::string_view line, std::string_view end);
  // Puts a line before line `at`; the text is laid out again (a rare edit).
  void Insert(size_t at, std::string_view line, std::string_view end);
  // The lines with their own ends, as they would be written back.
  std::string Joined() const;
  std::vector<std::string> Copy() const;

 private:
  struct Span {
    uint32_t offset;
    uint32_t length;
    uint32_t endLength;
  };
  Text m_text;
  // One entry per line: a 10 MB image has some 130,000.
  std::vector<Span, BulkAllocator<Span>> m_spans;
  size_t m_textBytes = 0;
};
