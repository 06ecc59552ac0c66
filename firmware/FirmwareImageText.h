#pragma once
// The text of a firmware image as both readers hold it: the 8-bit bytes
// once, with every line as a view into them (without its line end), plus the
// cursor that all scans of a reader share. An image comes from a file or,
// after an enciphered container was deciphered in memory, from lines handed
// over directly.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <wx/string.h>

#include "firmware/ImageLines.h"

class FirmwareImageText {
 public:
  // The largest image text the readers take (a full 16 MiB memory as S3
  // records is well below it).
  static constexpr size_t kMaxTextBytes = 32u * 1024u * 1024u;

  // Reads a file into lines: CR, LF and CR LF each end a line; a UTF-8
  // byte-order mark is dropped, a UTF-16 or UTF-32 one is decoded, other
  // bytes are taken as they are. 0, or -400 when the file cannot be read or
  // is larger than kMaxTextBytes. `lineEnds` (optional) receives each
  // line's own end ("" for a last line without one).
  static int ReadLines(const std::string& path, ImageLines* lines);
  static int ReadLines(const std::string& path, std::vector<std::string>* lines,
                       std::vector<std::string>* lineEnds = nullptr);
  // Splits text held in memory the same way.
  static int SplitLines(std::string_view bytes, ImageLines* lines);
  static int SplitLines(const std::string& bytes, std::vector<std::string>* lines,
                        std::vector<std::string>* lineEnds = nullptr);

  // Writes every byte to a descriptor, resuming after short writes.
  static bool WriteAll(int fd, const std::string& bytes);

  size_t GetLineCount() const { return m_lines.size(); }
  // Moves the cursor to the first line and copies it; false for an empty text.
  bool GetStartLine(wxString& line);
  // False when the cursor is on the last line; else moves on and copies the line.
  bool GetNextLine(wxString& line);

  const ImageLines& Lines() const { return m_lines; }
  bool IsOpen() const { return m_open; }
  const std::string& Path() const { return m_path; }

 protected:
  FirmwareImageText() = default;
  ~FirmwareImageText() = default;

  // 0 or -400; on failure the text is left empty and closed.
  int LoadFile(const std::string& path);
  // 0 or -400 (text above kMaxTextBytes).
  int LoadLines(const std::vector<std::string>& lines);
  int LoadLines(ImageLines lines);
  void Clear();

  ImageLines& MutableLines() { return m_lines; }

  // Checksums are compared in every scan; only harnesses that feed random
  // text turn that off, so that their inputs reach the identity layouts.
  void SetSkipChecksums(bool skip) { m_skipChecksums = skip; }
  bool SkipChecksums() const { return m_skipChecksums; }

  size_t m_cursor = 0;

 private:
  static int SplitText(ImageLines::Text bytes, ImageLines* lines);

  ImageLines m_lines;
  std::string m_path;
  bool m_open = false;
  bool m_skipChecksums = false;
};
