#pragma once
// One mail with attachments for the user's mail client: the compose window
// opens with recipient, subject and files filled in, and the user sends it
// from there. The hand-over goes through the platform's mail call; without a
// mail command the program works on and the mail does nothing.
#include <cstdint>

#include <wx/arrstr.h>
#include <wx/string.h>

class MAPIMail {
 public:
  // Results of the last operation, kept in `status`.
  static constexpr uint32_t kNotLoaded = 0;
  static constexpr uint32_t kNoRecipient = 3;
  static constexpr uint32_t kFailure = 4;
  static constexpr uint32_t kSuccess = 8;

  // Looks for the mail command; the status is kNotLoaded.
  MAPIMail();
  ~MAPIMail() = default;
  MAPIMail(const MAPIMail&) = delete;
  MAPIMail& operator=(const MAPIMail&) = delete;

  // True when the status afterwards is kSuccess. An empty recipient, or one
  // that is not a single plain address, gives kNoRecipient and starts
  // nothing; without the mail command the status stays as it was. The
  // originator is not used: the mail client sends from the user's account.
  // Texts go as UTF-8, paths as the file system names them.
  bool Send(wxString originator, wxString recipient, wxString subject, wxString note,
            wxArrayString files);

  uint32_t status;

 private:
  bool m_loaded;
};
