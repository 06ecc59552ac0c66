/*
 * Opens one firmware image for an upgrade and answers questions about it through whichever reader
 * it opened. Open first closes any previous reader, so at most one of m_s19 and m_hex is set at a
 * time. An enciphered container is read and deciphered into lines, and those lines go to the
 * S-record or Intel-hex reader. Every later query goes to that reader, S-records first, and
 * returns -240 when neither reader is open.
 */
#include "apps/flashwright/FirmwareImage.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <wx/filename.h>

#include "devices/Loader.h"
#include "firmware/corvane_firmware.h"

namespace {
// An image whose identity cannot be told has none.
constexpr int kErrNoIdentity = -240;
}  // namespace

FirmwareImage::~FirmwareImage() { Close(); }

// Extensions are compared with case. For example, logger "cqf" gives Container, handheld "cqf"
// gives SRecord, and logger "S19" gives IntelHex.
FirmwareImage::Format FirmwareImage::FormatOf(const wxString& path, Road road) {
  const wxString ext = wxFileName(path).GetExt();
  if (road == Road::Handheld) return ext == "ixf" ? Format::Container : Format::SRecord;
  if (ext == "ixf" || ext == "cqf") return Format::Container;
  return ext == "s19" ? Format::SRecord : Format::IntelHex;
}

int FirmwareImage::Open(const wxString& path, Format format, Road road) {
  Close();
  switch (format) {
    case Format::Container: return OpenContainer(path, road);
    case Format::SRecord:
      m_s19 = std::make_unique<Corvane_s19_file_handler>();
      return m_s19->OpenS19File(path);
    case Format::IntelHex:
      m_hex = std::make_unique<Corvane_FW_hex_file_handler>();
      return m_hex->OpenhexFile(path);
  }
  // This is reached only by a Format value that no case names.
  return kErrNoIdentity;
}

// The container is closed before rc is checked, so it is closed on every path. Handheld text
// always goes to the S-record reader, and logger text is sorted by IstxtFileS19.
int FirmwareImage::OpenContainer(const wxString& path, Road road) {
  CFW_file_handler container;
  int rc = container.OpenCFWFile(std::string(path.fn_str()));
  if (rc == 0) rc = container.ReadFileHeader();
  std::vector<std::string> lines;
  if (rc == 0) rc = container.DecryptLines(&lines);
  container.CloseCFWFile();
  if (rc != 0) return rc;
  if (road == Road::Handheld || CFW_file_handler::IstxtFileS19(lines) == 1) {
    m_s19 = std::make_unique<Corvane_s19_file_handler>();
    return m_s19->OpenS19Lines(std::move(lines));
  }
  m_hex = std::make_unique<Corvane_FW_hex_file_handler>();
  return m_hex->OpenhexLines(std::move(lines));
}

void FirmwareImage::Close() {
  if (m_s19) m_s19->CloseS19WFile();
  if (m_hex) m_hex->ClosehexWFile();
  m_s19.reset();
  m_hex.reset();
}

int FirmwareImage::LoggerIdentity(struct_Info_FLASH_param* info, struct_BL_param* bl) {
  if (m_s19) {
    const int rc = m_s19->GetLoggerInfo(info);
    // The boot-loader identity is read only after the logger identity has been read successfully.
    return rc != 0 ? rc : m_s19->GetBL_Info(bl, info);
  }
  if (m_hex) {
    const int rc = m_hex->GetLoggerInfo(info);
    return rc != 0 ? rc : m_hex->GetBL_Info(bl, info);
  }
  return kErrNoIdentity;
}

int FirmwareImage::LoaderIdentity(WQDR_FlashInfo* info) {
  // An Intel-hex image has no handheld identity, so it gets -240.
  return m_s19 ? m_s19->GetLoaderInfo(info) : kErrNoIdentity;
}

int FirmwareImage::FirstCode(unsigned* address, char* data, unsigned* length) {
  if (m_s19) return m_s19->GetFirstFW_Code(address, data, length);
  if (m_hex) return m_hex->GetFirstFW_Code(address, data, length);
  return kErrNoIdentity;
}

int FirmwareImage::NextCode(unsigned* address, char* data, unsigned* length) {
  if (m_s19) return m_s19->GetNextFW_Code(address, data, length);
  if (m_hex) return m_hex->GetNextFW_Code(address, data, length);
  return kErrNoIdentity;
}

size_t FirmwareImage::LineCount() const {
  if (m_s19) return m_s19->GetLineCount();
  if (m_hex) return m_hex->GetLineCount();
  return 0;
}

int FirmwareImage::CheckEndRecord() {
  if (m_s19) return m_s19->CheckEndRecord();
  if (m_hex) return m_hex->CheckEndRecord();
  return kErrNoIdentity;
}

int FirmwareImage::CheckLoaderCode(unsigned offset, LoaderCode* verdict) {
  *verdict = LoaderCode::None;
  unsigned address = 0, length = 0;
  char data[255];
  int rc = FirstCode(&address, data, &length);
  // The loop ends when a record has length 0 or a read fails, and that failure's code is returned.
  for (; rc == 0 && length != 0; rc = NextCode(&address, data, &length)) {
    // The address as the pass hands it to the unit.
    const unsigned at = address + offset;
    const Loader::FirmwareSpan part = Loader::FirmwarePart(at, length);
    if (part.Empty()) continue;
    // Written in part, it would be programmed as a record cut short.
    if (part.first != at || part.end != uint64_t(at) + length) {
      *verdict = LoaderCode::Straddles;
      return 0;
    }
    *verdict = LoaderCode::Fits;
  }
  return rc;
}
