/*
 * Tests the XML layer that both file formats share. Loading reads the bytes, scans nesting depth
 * before parsing, settles the encoding and maps everything to single bytes. It refuses what it
 * cannot read, and then leaves the document empty instead of half-filled. The name and text
 * helpers turn logger fields into legal element names and texts, and numbers are formatted and
 * parsed with a point. Saving prints the document, applies the same size cap the loader uses, and
 * on any failure keeps both the old file and the document.
 */
#include "datafiles/xml_common.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "support/FileSizeLimit.h"
#include "support/TempDir.h"
#include "tests/datafiles/XmlTestSupport.h"

namespace {
// Builds depth copies of open followed by as many copies of close, so Nested(2) gives
// "<a><a></a></a>", which is two levels deep.
std::string Nested(int depth, const std::string& open = "<a>", const std::string& close = "</a>") {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

// Returns the text of the root when the root has the name, otherwise the text of the root's first
// child with that name; an empty document gives null.
const char* TextOf(const TiXmlDocument& doc, const char* name) {
  const TiXmlElement* root = doc.RootElement();
  if (root == nullptr) return nullptr;
  const TiXmlElement* e = root->ValueStr() == name ? root : root->FirstChildElement(name);
  return XmlElementText(e);
}

struct EncodingCase {
  const char* label;
  std::string file;
  const char* expected;  // the text of <a>
};

// Each case must load and give its Latin-1 text. An undeclared file of Latin-1 bytes keeps them. A
// declared ISO-8859-1 file keeps bytes even when they look like UTF-8. Declared, marked or valid
// undeclared UTF-8 is mapped down to one byte per character. A character above U+00FF becomes "_",
// and CR LF or a lone CR becomes LF.
TEST(XmlLoadPolicy, PicksTheEncodingAndKeepsLatin1Bytes) {
  const EncodingCase cases[] = {
      {"old file, letter before a tag", "<?xml version=\"1.0\" ?>\n<a>Caf\xE9</a>", "Caf\xE9"},
      {"old file, degree sign", "<?xml version=\"1.0\" ?>\n<a>\xB0" "C</a>", "\xB0" "C"},
      {"declared ISO-8859-1 with UTF-8 bytes", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><a>\xC3\xA9</a>",
       "\xC3\xA9"},
      {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><a>\xC2\xB0" "C</a>", "\xB0" "C"},
      {"declared utf8, single quotes", "<?xml version='1.0' encoding='utf8'?><a>\xC2\xB5S</a>", "\xB5S"},
      {"UTF-8 mark, character above U+00FF", "\xEF\xBB\xBF<a>x\xE2\x98\xBAy</a>", "x_y"},
      {"no declaration, valid UTF-8", "<a>Caf\xC3\xA9</a>", "Caf\xE9"},
      {"UTF-8 mark, a four-byte character last in the file", "\xEF\xBB\xBF<a>\xC2\xB0" "C</a>\xF0\x9F\x98\x80",
       "\xB0" "C"},
      {"blanks kept", "<a>Site  A </a>", "Site  A "},
      {"leading blanks kept", "<a>  12345</a>", "  12345"},
      {"CR LF in a text", "<a>x\r\ny\rz</a>", "x\ny\nz"},
      {"declaration after a comment", "<!-- c --><?xml version=\"1.0\" ?><a>x</a>", "x"},
  };
  for (const EncodingCase& c : cases) {
    TiXmlDocument doc;
    ASSERT_EQ(XmlLoadBuffer(doc, c.file), kXmlLoaded) << c.label;
    const char* text = TextOf(doc, "a");
    ASSERT_NE(text, nullptr) << c.label;
    EXPECT_EQ(std::string(text), c.expected) << c.label;
    // Whatever the file said, a save now writes what the bytes are, in the
    // one declaration it begins with.
    const std::string printed = XmlPrint(doc);
    // rfind at position 0 only matches at the start, so this requires the printed text to open
    // with the ISO-8859-1 declaration; the find from index 1 rules out a second one, such as the
    // declaration that followed a comment.
    EXPECT_EQ(printed.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n", 0), 0u) << c.label;
    EXPECT_EQ(printed.find("<?xml", 1), std::string::npos) << c.label;
  }
}

// The UTF-8 mapping covers element names and attribute values as well as text: "T\xC3\xA9" becomes
// "T\xE9".
TEST(XmlLoadPolicy, UTF8NamesAndAttributesAreMappedToo) {
  TiXmlDocument doc;
  ASSERT_EQ(XmlLoadBuffer(doc, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><T\xC3\xA9 u=\"\xC2\xB0" "C\"/></r>"),
            kXmlLoaded);
  const TiXmlElement* e = doc.RootElement()->FirstChildElement();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->ValueStr(), "T\xE9");
  EXPECT_STREQ(e->Attribute("u"), "\xB0" "C");
}

// Each bad input goes into a document that already holds <ok>. An empty document afterwards
// therefore shows that the failed load cleared it, not that it was never filled.
TEST(XmlLoadPolicy, RefusesWhatItCannotReadAndLeavesTheDocumentEmpty) {
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"garbage", "\x01\x02garbage<<<"},
      {"unclosed", "<a><b></a>"},
      {"UTF-16 LE mark", std::string("\xFF\xFE<\0a\0/\0>\0", 10)},
      {"UTF-16 BE mark", std::string("\xFE\xFF\0<\0a\0/\0>", 10)},
      {"UTF-32 without mark", std::string("\0\0\0<", 4)},
      {"NUL in the first bytes", std::string("<a\0/>", 5)},
      {"65 levels", Nested(65)},
      {"100,000 levels", Nested(100000)},
  };
  for (const auto& c : cases) {
    TiXmlDocument doc;
    ASSERT_EQ(XmlLoadBuffer(doc, "<ok>1</ok>"), kXmlLoaded);
    EXPECT_EQ(XmlLoadBuffer(doc, c.second), kXmlCannotLoad) << c.first;
    EXPECT_EQ(doc.FirstChild(), nullptr) << c.first;
  }
}

// Searches every descendant element depth-first, and is true as soon as one has the name.
bool HoldsElement(const TiXmlNode* node, const std::string& name) {
  for (const TiXmlElement* e = node->FirstChildElement(); e != nullptr; e = e->NextSiblingElement())
    if (e->ValueStr() == name || HoldsElement(e, name)) return true;
  return false;
}

// Texts read as UTF-8 (by the mark or the declaration) that are not UTF-8.
// The cut ones end inside a character, where a file cut short ends; the
// parser takes a character's length from its first byte.
TEST(XmlLoadPolicy, BrokenUtf8IsRefusedAndNothingPastTheTextIsRead) {
  const std::pair<const char*, const char*> kBrokenUtf8[] = {
      {"cut inside a two-byte character", "<Body_DFT><a>x\xC3"},
      {"cut inside a three-byte character after one byte", "<Body_DFT><a>x\xE6"},
      {"cut inside a three-byte character after two bytes", "<Body_DFT><a>x\xE2\x98"},
      {"cut inside a four-byte character after one byte", "<Body_DFT><a>x\xF0"},
      {"cut inside a four-byte character after three bytes", "<Body_DFT><a>x\xF0\x9F\x98"},
      {"stray continuation byte", "<Body_DFT><a>x\x80y</a></Body_DFT>"},
      {"overlong form", "<Body_DFT><a>x\xC0\xAF</a></Body_DFT>"},
      {"surrogate", "<Body_DFT><a>x\xED\xA0\x80</a></Body_DFT>"},
      {"above U+10FFFF", "<Body_DFT><a>x\xF4\x90\x80\x80</a></Body_DFT>"},
  };
  const std::pair<const char*, const char*> openings[] = {
      {"mark", "\xEF\xBB\xBF"},
      {"declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"},
  };
  // What lies in memory past the text: the buffer is cut down to the text
  // and handed over whole. Its first byte becomes the string's terminator; a
  // step over a cut character lands one to three bytes further on, where
  // text leads on to markup that would close the document.
  const std::string past = "qqqq<zz>garbage</zz></a></Body_DFT>";
  for (const auto& opening : openings) {
    for (const auto& c : kBrokenUtf8) {
      const std::string label = std::string(c.first) + ", " + opening.first;
      const std::string text = std::string(opening.second) + c.second;
      std::string buffer = text + past;
      // Shrinking keeps the allocation, so past still follows the text in memory, with its first
      // byte replaced by the terminator; the assertion below confirms this before the load relies
      // on it.
      buffer.resize(text.size());
      ASSERT_EQ(std::string(buffer.data() + buffer.size() + 1, past.size() - 1), past.substr(1)) << label;
      TiXmlDocument doc;
      ASSERT_EQ(XmlLoadBuffer(doc, "<ok>1</ok>"), kXmlLoaded);
      // Moved in, so the loader can receive the memory that has past lying after the terminator.
      EXPECT_EQ(XmlLoadBuffer(doc, std::move(buffer)), kXmlCannotLoad) << label;
      EXPECT_EQ(doc.FirstChild(), nullptr) << label;
      // No zz element means the parser never read beyond the terminator, even after stepping over
      // a cut character.
      EXPECT_FALSE(HoldsElement(&doc, "zz")) << label;
    }
  }
}

// XmlScanDepth counts open levels as the parser nests them. Self-closed elements add none, and
// neither does markup inside comments, CDATA, attribute values or a quoted ">" in the declaration.
// Nested(64) scans as exactly 64.
TEST(XmlDepthScan, CountsAsTheParserNests) {
  const std::pair<const char*, std::string> cases[] = {
      {"64 levels", Nested(64)},
      {"empty elements do not nest", "<r>" + Nested(100, "<a/>", "") + "</r>"},
      {"markup in comments, CDATA and values", "<r><!-- <a><a> --><![CDATA[<a><a>]]><b x=\"<a><a>\" y='>'/></r>"},
      {"a declaration with a quoted >", "<?xml version=\"1>0\"?><r></r>"},
  };
  // One entry per case above, in the same order.
  const int expected[] = {64, 1, 1, 1};
  for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i)
    EXPECT_EQ(XmlScanDepth(cases[i].second, kXmlMaxDepth), expected[i]) << cases[i].first;

  // Forms that would hide nesting from a looser scan: "/>" inside a value,
  // a quote that opens no value, stray end tags before the first element,
  // an unknown "<?" that ends at the first ">".
  const std::pair<const char*, std::string> deep[] = {
      {"/> in values", Nested(65, "<a x=\"/>\">", "</a>")},
      {"quote outside a value", Nested(65, "<a x=y\">", "</a>")},
      {"stray end tags", std::string(100, ' ') + "</x></x></x>" + Nested(65)},
      {"processing instruction", "<?pi >" + Nested(65) + "?>"},
  };
  for (const auto& c : deep) {
    // Each form must scan deeper than the limit and must also be refused by the loader, so the
    // scan and the loader agree.
    EXPECT_GT(XmlScanDepth(c.second, kXmlMaxDepth), kXmlMaxDepth) << c.first;
    TiXmlDocument doc;
    EXPECT_EQ(XmlLoadBuffer(doc, c.second), kXmlCannotLoad) << c.first;
  }
}

// The cap is compared with the file size: a cap equal to the body loads, one byte less is refused
// and empties the document. A missing file, a directory and a null path are refused too.
TEST(XmlLoadFile, SizeCapAndMissingFile) {
  TempDir dir;
  const std::string body = "<a>" + std::string(1000, 'x') + "</a>";
  ASSERT_TRUE(WriteFileBytes(dir.File("f.xml"), body));
  TiXmlDocument doc;
  EXPECT_EQ(XmlLoadFile(doc, dir.File("f.xml").c_str(), body.size()), kXmlLoaded);
  EXPECT_EQ(XmlLoadFile(doc, dir.File("f.xml").c_str(), body.size() - 1), kXmlCannotLoad);
  EXPECT_EQ(doc.FirstChild(), nullptr);
  EXPECT_EQ(XmlLoadFile(doc, dir.File("missing.xml").c_str(), 1 << 20), kXmlCannotLoad);
  EXPECT_EQ(XmlLoadFile(doc, dir.Path().c_str(), 1 << 20), kXmlCannotLoad);
  EXPECT_EQ(XmlLoadFile(doc, nullptr, 1 << 20), kXmlCannotLoad);
}

// Each byte that is not allowed in an XML name becomes "_", one for one, and a byte above 127
// counts as not allowed. A name that would start with a digit, "." or "-" gets a leading "_", and
// an empty name becomes "_". So "Temp(C)" gives "Temp_C_" and "1st" gives "_1st".
TEST(XmlElementName, ReplacesWhatNoXmlNameHolds) {
  const std::pair<const char*, const char*> cases[] = {
      {"Offset", "Offset"},
      {"Altitude", "Altitude"},
      {"Density", "Density"},
      {"Temp. Coefficient", "Temp._Coefficient"},
      {"Rain Cal. Constant", "Rain_Cal._Constant"},
      {"Temp(C)", "Temp_C_"},
      {"Level%", "Level_"},
      {"a:b<c>&\"", "a_b_c___"},
      {"\xB0" "C", "_C"},
      {"1st", "_1st"},
      {".x", "_.x"},
      {"-x", "_-x"},
      {"", "_"},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlElementName(c.first, 64), c.second) << c.first;
  // A full field without a terminator stops at its length.
  const char field[4] = {'A', 'B', 'C', 'D'};
  EXPECT_EQ(XmlElementName(field, sizeof field), "ABCD");
}

// Control bytes other than tab, LF and CR become "_". High bytes and markup characters stay, since
// printing escapes the markup. The second argument cuts the result, so "abcdefgh" with 6 gives
// "abcdef".
TEST(XmlText, ControlBytesBecomeUnderscoresAndTheFieldIsCut) {
  EXPECT_EQ(XmlText("A\x01" "B\x1F" "C", 32), "A_B_C");
  EXPECT_EQ(XmlText("a\tb\nc\rd", 32), "a\tb\nc\rd");
  EXPECT_EQ(XmlText("\xB0" "C<&>", 32), "\xB0" "C<&>");
  EXPECT_EQ(XmlText("abcdefgh", 6), "abcdef");
}

// XmlFillSpace turns spaces into the fill byte and XmlFillSym turns the fill byte back into
// spaces; both also replace the byte above 127 with "_", which is why b ends in "_" and not in a
// space.
TEST(XmlFill, SpaceAndSymbolSwapAndHighBytesBecomeUnderscores) {
  char a[] = "Rain Cal. Constant \xB5";
  XmlFillSpace(a, '_');
  EXPECT_STREQ(a, "Rain_Cal._Constant__");
  char b[] = "Rain_Cal._Constant_\xB5";
  XmlFillSym(b, '_');
  EXPECT_STREQ(b, "Rain Cal. Constant _");
}

// %g drops trailing zeros and switches to an exponent at seven digits, and the %.255f result (39
// digits, point, 255 decimals) must come back whole. CParseDouble skips leading blanks and stops
// at trailing text; when no number is found, or for null, it returns false and leaves the target
// as it was. CParseInt of "-1" is all ones when cast to uint32_t, and text that is no number gives
// 0.
TEST(XmlNumbers, CLocaleWhateverTheText) {
  EXPECT_EQ(CFormat("%g", 100.0), "100");
  EXPECT_EQ(CFormat("%g", 0.125), "0.125");
  EXPECT_EQ(CFormat("%g", 1234567.0), "1.23457e+06");
  EXPECT_EQ(CFormat("%.255f", 3e38).size(), 39u + 1u + 255u);
  double v = 7.0;
  EXPECT_TRUE(CParseDouble(" 1.5abc", &v));
  EXPECT_EQ(v, 1.5);
  EXPECT_FALSE(CParseDouble("abc", &v));
  EXPECT_EQ(v, 1.5);
  EXPECT_FALSE(CParseDouble(nullptr, &v));
  EXPECT_EQ(CParseInt("-1"), -1);
  EXPECT_EQ(static_cast<uint32_t>(CParseInt("-1")), 0xFFFFFFFFu);
  EXPECT_EQ(CParseInt("  12345"), 12345);
  EXPECT_EQ(CParseInt("x"), 0);
}

// The document holds a Latin-1 byte, markup characters, a control byte, an empty element and a
// parameter whose name passes through XmlElementName, so one printed form covers escaping,
// replacement and attribute numbers.
class XmlSave : public ::testing::Test {
 protected:
  void SetUp() override {
    XmlAddDeclaration(doc);
    TiXmlElement* root = doc.InsertEndChild(TiXmlElement("Root"))->ToElement();
    XmlAppendText(root, "Name", "Caf\xE9 <1> & \x01");
    XmlAppendText(root, "Empty", "");
    TiXmlElement* p = root->InsertEndChild(TiXmlElement("Parameters"))->ToElement();
    TiXmlElement e(XmlElementName("Rain Cal. Constant", 64));
    XmlSetNumberAttribute(&e, "Val", 0.2);
    e.SetAttribute("Unit", "mm");
    p->InsertEndChild(e);
  }
  TiXmlDocument doc;
  TempDir dir;
};

TEST_F(XmlSave, WritesThePrintedFormAndReadsItBack) {
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?>\n"
      "<Root>\n"
      "    <Name>Caf\xE9 &lt;1&gt; &amp; _</Name>\n"
      "    <Empty></Empty>\n"
      "    <Parameters>\n"
      "        <Rain_Cal._Constant Val=\"0.2\" Unit=\"mm\" />\n"
      "    </Parameters>\n"
      "</Root>\n";
  const std::string path = dir.File("s.xml");
  // A file the loader with the same cap would refuse is not written.
  EXPECT_FALSE(XmlSaveFile(doc, path.c_str(), expected.size() - 1));
  // A non-zero result from access means no file exists at the path.
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  ASSERT_TRUE(XmlSaveFile(doc, path.c_str(), expected.size()));
  EXPECT_EQ(ReadFileBytes(path), expected);
  TiXmlDocument back;
  ASSERT_EQ(XmlLoadFile(back, path.c_str(), 1 << 20), kXmlLoaded);
  // Reading back undoes the escapes, while the control byte stays "_" as it was written.
  EXPECT_STREQ(TextOf(back, "Name"), "Caf\xE9 <1> & _");
}

// Saves into a missing directory and to an empty path both fail. The printed form is kept so the
// later comparison can show that the document changed only through the append.
TEST_F(XmlSave, AFailedSaveKeepsTheOldFileAndTheDocument) {
  EXPECT_FALSE(XmlSaveFile(doc, dir.File("missing/s.xml").c_str(), 1 << 20));
  EXPECT_FALSE(XmlSaveFile(doc, "", 1 << 20));
  const std::string printed = XmlPrint(doc);

  const std::string path = dir.File("s.xml");
  const std::string old(4096, 'o');
  ASSERT_TRUE(WriteFileBytes(path, old));
  // Grow the document past what the child may write.
  TiXmlElement* root = doc.RootElement();
  XmlAppendText(root, "Big", std::string(8192, 'x'));
  // With writes limited to 4096 bytes, a save of more than 8192 bytes of text must fail.
  EXPECT_TRUE(WithFileSizeLimit(4096, [&] { return !XmlSaveFile(doc, path.c_str(), 1 << 20); }));
  // The failed save leaves the old 4096 bytes in place, and the listing shows no other file left
  // beside it.
  EXPECT_EQ(ReadFileBytes(path), old);
  std::string listing;
  ASSERT_EQ(RunTool("ls -A " + ShellQuote(dir.Path()), &listing), 0);
  EXPECT_EQ(listing, "s.xml\n");
  // The document is still whole: the same save succeeds without the limit.
  ASSERT_TRUE(XmlSaveFile(doc, path.c_str(), 1 << 20));
  EXPECT_NE(ReadFileBytes(path).find(std::string(8192, 'x')), std::string::npos);
  // The first print had no Big element, so a difference shows the appended element survived the
  // failed save.
  EXPECT_NE(printed, XmlPrint(doc));
}
}  // namespace
