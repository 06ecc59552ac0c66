/*
 * Checks ShowErr against a table of every code that has a message box: one box per call with its
 * caption, text, style and no parent, and no box for codes without a text. A second fixture
 * installs a French catalogue built in memory in the .mo layout, marking each translation with
 * "[fr] ". It checks that texts are translated while captions and the -500 text are not.
 */
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/translation.h>

#include "UiSeams.h"
#include "ui/CQ_error_UI.h"

namespace {

// One expected box: the code, caption and text that ShowErr should show.
struct Box {
  int code;
  const char* caption;
  const char* text;
};

const char kComm[] = "Communication Error! Check Cable Connection";
const char kIntro[] =
    "Choose Cancel to return to \"Intro Step\"\nand ensure that all requirements are met";

// Several codes share a text, and kIntro differs from the -657 text only by one line break.
const Box kBoxes[] = {
    {-200, "Error", kComm},
    {-210, "Error", kComm},
    {-230, "Error", kComm},
    {-220, "Error", "Port Cannot Open!"},
    {-240, "Error", "Unidentified Logger"},
    {-400, "Error", "File Open Error"},
    {-500, "Error", "A different Q&ZR Mini is detected"},
    {-505, "Error", "Firmware Upgrade Failed - Checksum Error"},
    {-520, "Error",
     "Barometer Time and Q&ZR mini Time must be within 3 hours. Complete compensation may not be "
     "possible"},
    {-521, "Error", "Please select at least one file"},
    {-523, "Error", "Altitude is out of range"},
    {-525, "Error", "The input file is barometric compensated"},
    {-552, "Error", "Fail to append data - A different start time has been detected!"},
    {-553, "Error", "Fail to append data - New data is not available in the Tidemarker!"},
    {-570, "Error", "Invalid Input"},
    {-571, "Previewing",
     "There was a problem previewing.\nPerhaps your current printer is not set correctly?"},
    {-572, "Printing",
     "There was a problem printing.\nPerhaps your current printer is not set correctly?"},
    {-573, "Printing", "You cancelled printing"},
    {-575, "Warning", "Partial download is not support in Event Based Mode"},
    {-610, "Error", "Density cannot be greater than 1.10 or less than 0.90"},
    {-640, "Error", kIntro},
    {-655, "Error", kIntro},
    {-656, "Error", kIntro},
    {-657, "Error",
     "Choose Cancel to return to \"Intro Step\"\nand ensure\n that all requirements are met"},
    {-650, "Error", "At least one solution is required"},
    {-680, "Error", "Readings in schedule exceed the maximum"},
    {-685, "Error", "The Sampling Interval should be less than the Duration"},
    {-686, "Warning",
     "Compressed Data Mode can vary between 40,000 and 120,000 readings.  Recordings may stop "
     "before your programmed Future Stop time"},
    {-687, "Error", "Cannot have consecutive pauses in the schedule"},
    {-710, "Error", "Invalid New Password Input"},
    {-720, "Error", "Wrong Password"},
    {-800, "Error", "Cannot perform Firmware Upgrade - Hardware incompatible"},
};

TEST(ShowErr, EveryCodeWithATextShowsExactlyItsBox) {
  // The count catches rows dropped from the table unnoticed.
  ASSERT_EQ(std::size(kBoxes), 32u);
  for (const Box& b : kBoxes) {
    SCOPED_TRACE(b.code);
    ErrorBoxRecorder boxes;
    ShowErr(b.code);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    const ErrorBox& shown = boxes.Boxes()[0];
    EXPECT_EQ(shown.code, b.code);
    EXPECT_EQ(shown.caption, wxString(b.caption));
    EXPECT_EQ(shown.text, wxString(b.text));
    EXPECT_EQ(shown.style, wxOK | wxICON_EXCLAMATION);
    EXPECT_EQ(shown.parent, nullptr);
  }
}

TEST(ShowErr, SuccessStepAndSilentFailureCodesShowNothing) {
  ErrorBoxRecorder boxes;
  // Codes next to ones with a text, such as -201 and -250, and the positive 1247 must find no
  // message either.
  for (int code : {0, 5, 10, 20, -10, -20, -100, -250, -260, -280, -410, -420, -430, -440, -460,
                   -470, -700, -201, 1247}) {
    ShowErr(code);
    EXPECT_EQ(FindErrorMessage(code), nullptr) << code;
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

// A catalogue in the .mo layout, built in memory: header, table of originals,
// table of translations, then the strings, each ending in NUL.
std::string BuildMoCatalogue(const std::map<std::string, std::string>& entries) {
  std::map<std::string, std::string> all = entries;
  // The empty original carries the header whose charset makes the strings read as UTF-8. std::map
  // iterates keys in byte order, so the table of originals comes out sorted.
  all[""] = "Content-Type: text/plain; charset=UTF-8\n";
  const uint32_t n = static_cast<uint32_t>(all.size());
  // Seven 32-bit words: magic, revision, count, the two table offsets, a hash table size of 0, and
  // the hash table's offset.
  const uint32_t headerSize = 7 * 4;
  const uint32_t originals = headerSize;
  const uint32_t translations = originals + n * 8;
  // Strings start after both tables, and each table entry is 8 bytes (length, offset). With n = 3,
  // the translations table is at 52 and the strings at 76.
  uint32_t next = translations + n * 8;

  std::string out;
  // Writes a word little-endian, the byte order that the magic number then announces to the
  // reader.
  auto put = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  put(0x950412DE);
  put(0);
  put(n);
  put(originals);
  put(translations);
  put(0);
  put(next);
  std::string strings;
  auto place = [&](const std::string& s) {
    put(static_cast<uint32_t>(s.size()));
    // Offsets count from the start of the file, so each string sits at the string area's start
    // plus what has been placed before it.
    put(next + static_cast<uint32_t>(strings.size()));
    strings += s;
    strings.push_back('\0');
  };
  // All originals are placed before all translations, matching the order in which the two tables
  // are written.
  for (const auto& e : all) place(e.first);
  for (const auto& e : all) place(e.second);
  return out + strings;
}

class MemoryLoader : public wxTranslationsLoader {
 public:
  explicit MemoryLoader(std::string mo) : m_mo(std::move(mo)) {}
  wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& lang) override {
    // Only French is offered; other languages get no catalogue.
    if (lang != "fr") return nullptr;
    // Non-owned: the catalogue reads the bytes held in m_mo in place.
    return wxMsgCatalog::CreateFromData(
        wxScopedCharBuffer::CreateNonOwned(m_mo.data(), m_mo.size()), domain);
  }
  wxArrayString GetAvailableTranslations(const wxString&) const override {
    wxArrayString langs;
    langs.Add("fr");
    return langs;
  }

 private:
  std::string m_mo;
};

const char kMark[] = "[fr] ";

class ShowErrTranslated : public ::testing::Test {
 protected:
  void SetUp() override {
    std::map<std::string, std::string> entries;
    for (const Box& b : kBoxes) {
      // Captions get entries too, so an untranslated caption cannot come from a missing entry;
      // repeated texts and captions collapse into one entry.
      entries[b.text] = kMark + std::string(b.text);
      entries[b.caption] = kMark + std::string(b.caption);
    }
    auto translations = std::make_unique<wxTranslations>();
    translations->SetLoader(new MemoryLoader(BuildMoCatalogue(entries)));
    translations->SetLanguage("fr");
    ASSERT_TRUE(translations->AddCatalog("wqtest"));
    // wxTranslations::Set takes ownership, hence release; TearDown's Set(nullptr) deletes the
    // object and leaves no translations for later tests.
    wxTranslations::Set(translations.release());
  }
  void TearDown() override { wxTranslations::Set(nullptr); }
};

TEST_F(ShowErrTranslated, TextsAreTranslatedButNotCaptionsOrTheDifferentLoggerText) {
  // Proves the catalogue works before ShowErr is judged.
  ASSERT_EQ(wxGetTranslation("Invalid Input"), wxString(kMark) + "Invalid Input");
  for (const Box& b : kBoxes) {
    SCOPED_TRACE(b.code);
    ErrorBoxRecorder boxes;
    ShowErr(b.code);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // -500's text is the one text shown untranslated.
    const wxString expected = b.code == -500 ? wxString(b.text) : wxString(kMark) + b.text;
    EXPECT_EQ(boxes.Boxes()[0].text, expected);
    EXPECT_EQ(boxes.Boxes()[0].caption, wxString(b.caption));
  }
}

}  // namespace
