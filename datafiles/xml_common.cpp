#include "datafiles/xml_common.h"

#include <locale.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datafiles/AtomicFileWrite.h"
#include "datafiles/CLocaleScope.h"
#include "logger/CQ_Utility.h"
#include "platform/RegularFile.h"

namespace {
constexpr char kDeclVersion[] = "1.0";
constexpr char kDeclEncoding[] = "ISO-8859-1";
constexpr char kIndent[] = "    ";
constexpr char kLineBreak[] = "\n";
constexpr char kSubstitute = '_';
// A declared encoding is looked for this far into the file.
constexpr size_t kDeclScanBytes = 512;
// The longest step the parser takes from one byte: a four-byte character.
constexpr size_t kParserStepBytes = 4;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool StartsWith(const std::string& s, size_t at, const char* prefix, bool ignoreCase) {
  const size_t n = std::strlen(prefix);
  if (at > s.size() || s.size() - at < n) return false;
  for (size_t i = 0; i < n; ++i) {
    char a = s[at + i];
    char b = prefix[i];
    if (ignoreCase) {
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    }
    if (a != b) return false;
  }
  return true;
}

// The parser takes any byte from 127 up as a letter of a name.
bool IsNameStart(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 127;
}

size_t FindFrom(const std::string& s, size_t at, const char* what) {
  const size_t p = s.find(what, at);
  return p == std::string::npos ? s.size() : p + std::strlen(what);
}

// Position after the tag that starts at `at` (just behind "<name" or
// "<?xml"), skipping quoted values that follow "=" as the parser does; sets
// *empty when the tag ends in "/>".
size_t SkipTag(const std::string& s, size_t at, bool* empty) {
  *empty = false;
  bool afterEquals = false;
  size_t i = at;
  while (i < s.size()) {
    const char c = s[i];
    if (afterEquals && (c == '"' || c == '\'')) {
      const size_t close = s.find(c, i + 1);
      if (close == std::string::npos) return s.size();
      i = close + 1;
      afterEquals = false;
      continue;
    }
    if (c == '=') {
      afterEquals = true;
    } else if (!IsBlank(c)) {
      afterEquals = false;
      if (c == '>') return i + 1;
      if (c == '/' && i + 1 < s.size() && s[i + 1] == '>') {
        *empty = true;
        return i + 2;
      }
    }
    ++i;
  }
  return s.size();
}

// UTF-8 as the standard has it (no overlong forms, no surrogates, nothing
// above U+10FFFF): the length of the multi-byte sequence at p[i] with its code
// point in *cp, or 0 when none begins there.
size_t Utf8Sequence(const unsigned char* p, size_t n, size_t i, unsigned* cp) {
  const unsigned c = p[i];
  size_t len;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    *cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    *cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    *cp = c & 0x07;
  } else {
    return 0;
  }
  if (n - i < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((p[i + k] & 0xC0) != 0x80) return 0;
    *cp = (*cp << 6) | (p[i + k] & 0x3F);
  }
  if ((len == 3 && *cp < 0x800) || (len == 4 && (*cp < 0x10000 || *cp > 0x10FFFF)) ||
      (*cp >= 0xD800 && *cp <= 0xDFFF))
    return 0;
  return len;
}

// *multi tells whether any sequence has more than one byte.
bool IsValidUtf8(const std::string& s, bool* multi) {
  *multi = false;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < s.size();) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    unsigned cp;
    const size_t len = Utf8Sequence(p, s.size(), i, &cp);
    if (len == 0) return false;
    *multi = true;
    i += len;
  }
  return true;
}

// The encoding named by a leading declaration; empty when there is none.
std::string DeclaredEncoding(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  if (!StartsWith(s, i, "<?xml", true)) return std::string();
  const size_t end = std::min(s.find('>', i), std::min(s.size(), i + kDeclScanBytes));
  const std::string decl = s.substr(i, end - i);
  const size_t key = decl.find("encoding");
  if (key == std::string::npos) return std::string();
  size_t k = key + std::strlen("encoding");
  while (k < decl.size() && IsBlank(decl[k])) ++k;
  if (k >= decl.size() || decl[k] != '=') return std::string();
  ++k;
  while (k < decl.size() && IsBlank(decl[k])) ++k;
  if (k >= decl.size() || (decl[k] != '"' && decl[k] != '\'')) return std::string();
  const size_t close = decl.find(decl[k], k + 1);
  if (close == std::string::npos) return std::string();
  return decl.substr(k + 1, close - k - 1);
}

bool NamesUtf8(const std::string& encoding) {
  std::string lower = encoding;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == "utf-8" || lower == "utf8";
}

// XML's end-of-line rule: CR LF and a lone CR read as LF.
void NormaliseLineEnds(std::string& s) {
  size_t out = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r') {
      s[out++] = '\n';
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      s[out++] = s[i];
    }
  }
  s.resize(out);
}

// UTF-8 to Latin-1: characters above U+00FF and each byte of a broken
// sequence become "_".
std::string Utf8ToLatin1(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  for (size_t i = 0; i < s.size();) {
    if (p[i] < 0x80) {
      out += s[i++];
      continue;
    }
    unsigned cp = 0;
    const size_t len = Utf8Sequence(p, s.size(), i, &cp);
    out += (len != 0 && cp <= 0xFF) ? static_cast<char>(cp) : kSubstitute;
    i += len != 0 ? len : 1;
  }
  return out;
}

void MapTreeToLatin1(TiXmlNode* node) {
  for (TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
    child->SetValue(Utf8ToLatin1(child->ValueStr()));
    if (TiXmlElement* e = child->ToElement()) {
      for (TiXmlAttribute* a = e->FirstAttribute(); a != nullptr; a = a->Next()) {
        a->SetName(Utf8ToLatin1(a->NameTStr()));
        a->SetValue(Utf8ToLatin1(a->ValueStr()));
      }
    }
    MapTreeToLatin1(child);
  }
}

// Puts the ISO-8859-1 declaration in front of everything, in place of any
// declaration the file had wherever it stood, so a saved file holds exactly
// one and begins with it.
void SetDeclaration(TiXmlDocument& doc) {
  for (TiXmlNode* node = doc.FirstChild(); node != nullptr;) {
    TiXmlNode* next = node->NextSibling();
    if (node->ToDeclaration() != nullptr) doc.RemoveChild(node);
    node = next;
  }
  const TiXmlDeclaration decl(kDeclVersion, kDeclEncoding, "");
  TiXmlNode* first = doc.FirstChild();
  if (first != nullptr)
    doc.InsertBeforeChild(first, decl);
  else
    doc.InsertEndChild(decl);
}
}  // namespace

int XmlScanDepth(const std::string& s, int limit) {
  int depth = 0;
  int deepest = 0;
  size_t i = 0;
  while (i < s.size()) {
    const size_t lt = s.find('<', i);
    if (lt == std::string::npos) break;
    // The parser's order of recognition: declaration, comment, CDATA, other
    // "<!" markup, element; anything else is unknown markup up to ">".
    if (StartsWith(s, lt, "<?xml", true)) {
      bool empty;
      i = SkipTag(s, lt + 5, &empty);
    } else if (StartsWith(s, lt, "<!--", false)) {
      i = FindFrom(s, lt + 4, "-->");
    } else if (StartsWith(s, lt, "<![CDATA[", false)) {
      i = FindFrom(s, lt + 9, "]]>");
    } else if (StartsWith(s, lt, "</", false)) {
      // An end tag outside every element is unknown markup to the parser,
      // so the depth never goes below the document level.
      if (depth > 0) --depth;
      i = FindFrom(s, lt + 2, ">");
    } else if (lt + 1 < s.size() && IsNameStart(static_cast<unsigned char>(s[lt + 1]))) {
      bool empty;
      i = SkipTag(s, lt + 1, &empty);
      if (!empty) {
        ++depth;
        if (depth > deepest) deepest = depth;
        if (deepest > limit) return limit + 1;
      }
    } else {
      i = FindFrom(s, lt + 1, ">");
    }
  }
  return deepest;
}

int XmlLoadBuffer(TiXmlDocument& doc, std::string bytes) {
  doc.Clear();
  doc.ClearError();
  static const char kUtf8Mark[] = "\xEF\xBB\xBF";
  const bool marked = bytes.compare(0, 3, kUtf8Mark) == 0;
  if (marked) {
    bytes.erase(0, 3);
  } else {
    const bool utf16or32Mark = bytes.compare(0, 2, "\xFE\xFF") == 0 || bytes.compare(0, 2, "\xFF\xFE") == 0;
    if (utf16or32Mark || std::memchr(bytes.data(), '\0', std::min<size_t>(bytes.size(), 4)) != nullptr)
      return kXmlCannotLoad;
  }
  bool multi = false;
  const bool validUtf8 = IsValidUtf8(bytes, &multi);
  bool utf8 = marked;
  if (!marked) {
    const std::string declared = DeclaredEncoding(bytes);
    utf8 = declared.empty() ? validUtf8 && multi : NamesUtf8(declared);
  }
  // Reading UTF-8, the parser steps over as many bytes as a character's
  // first byte announces, whatever follows: a character cut at the end of
  // the text would carry it past the terminator into whatever memory lies
  // there. So a text it reads as UTF-8 must be UTF-8 to its last byte.
  if (utf8 && !validUtf8) return kXmlCannotLoad;
  if (XmlScanDepth(bytes, kXmlMaxDepth) > kXmlMaxDepth) return kXmlCannotLoad;
  NormaliseLineEnds(bytes);
  // Zero bytes behind the text, as many as the longest step the parser takes
  // from one byte, so that no step can leave the buffer.
  bytes.append(kParserStepBytes, '\0');

  const TiXmlEncoding encoding = utf8 ? TIXML_ENCODING_UTF8 : TIXML_ENCODING_LEGACY;
  TiXmlBase::SetCondenseWhiteSpace(false);
  doc.Parse(bytes.c_str(), nullptr, encoding);
  if (doc.Error()) {
    doc.Clear();
    doc.ClearError();
    return kXmlCannotLoad;
  }
  if (utf8) MapTreeToLatin1(&doc);
  SetDeclaration(doc);
  return kXmlLoaded;
}

int XmlLoadFile(TiXmlDocument& doc, const char* path, size_t maxBytes) {
  doc.Clear();
  doc.ClearError();
  std::string bytes;
  if (path == nullptr || !ReadRegularFileCapped(path, maxBytes, bytes)) return kXmlCannotLoad;
  return XmlLoadBuffer(doc, std::move(bytes));
}

void XmlAddDeclaration(TiXmlDocument& doc) { doc.InsertEndChild(TiXmlDeclaration(kDeclVersion, kDeclEncoding, "")); }

std::string XmlPrint(const TiXmlDocument& doc) {
  TiXmlPrinter printer;
  printer.SetIndent(kIndent);
  printer.SetLineBreak(kLineBreak);
  doc.Accept(&printer);
  return printer.Str();
}

bool XmlSaveFile(const TiXmlDocument& doc, const char* path, size_t maxBytes) {
  if (path == nullptr || *path == '\0') return false;
  const std::string bytes = XmlPrint(doc);
  return bytes.size() <= maxBytes && WriteFileAtomically(path, bytes) == 0;
}

std::string XmlElementName(const char* name, size_t maxLen) {
  std::string out(name, strnlen(name, maxLen));
  XmlFillSpace(&out[0], '_');
  for (char& c : out) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '.' || c == '-';
    if (!keep) c = kSubstitute;
  }
  if (out.empty() || (out[0] >= '0' && out[0] <= '9') || out[0] == '.' || out[0] == '-') out.insert(0, 1, '_');
  return out;
}

std::string XmlText(const char* text, size_t maxLen) {
  std::string out(text, strnlen(text, maxLen));
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') c = kSubstitute;
  }
  return out;
}

void XmlFillSpace(char* text, char c) {
  for (; *text != '\0'; ++text) {
    if (static_cast<unsigned char>(*text) > 127)
      *text = kSubstitute;
    else if (*text == ' ')
      *text = c;
  }
}

void XmlFillSym(char* text, char c) {
  for (; *text != '\0'; ++text) {
    if (static_cast<unsigned char>(*text) > 127)
      *text = kSubstitute;
    else if (*text == c)
      *text = ' ';
  }
}

std::string CFormat(const char* format, ...) {
  CLocaleScope scope;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(&out[0], out.size(), format, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

bool CParseDouble(const char* text, double* value) {
  if (text == nullptr) return false;
  // The separator is the first character that cannot belong to the digits
  // (as Locale_atof finds it); a comma is read as the point.
  std::string pointed;
  if (DecSymSearch(text) == ',') {
    pointed.assign(text);
    ReplaceDecSym(&pointed[0], ',', '.');
    text = pointed.c_str();
  }
  char* end = nullptr;
  const double v = strtod_l(text, &end, CLocaleScope::Locale());
  if (end == text) return false;
  *value = v;
  return true;
}

int64_t CParseInt(const char* text) {
  if (text == nullptr) return 0;
  return static_cast<int64_t>(std::strtoll(text, nullptr, 10));
}

void XmlSetNumberAttribute(TiXmlElement* element, const char* name, double value) {
  element->SetAttribute(name, CFormat("%g", value));
}

bool XmlQueryNumberAttribute(const TiXmlElement* element, const char* name, double* value) {
  return CParseDouble(element->Attribute(name), value);
}

const char* XmlElementText(const TiXmlElement* element) {
  if (element == nullptr) return nullptr;
  const TiXmlNode* first = element->FirstChild();
  const TiXmlText* text = first != nullptr ? first->ToText() : nullptr;
  return text != nullptr ? text->Value() : nullptr;
}

void XmlAppendText(TiXmlNode* parent, const char* name, const std::string& text) {
  TiXmlElement element(name);
  element.InsertEndChild(TiXmlText(XmlText(text.c_str(), text.size())));
  parent->InsertEndChild(element);
}
