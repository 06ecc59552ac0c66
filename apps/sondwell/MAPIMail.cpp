/*
 * Checks for a mail client once, at construction, then turns a send's texts into a UTF-8 message
 * and maps the client's hand-over answer onto the status codes.
 */
#include "apps/sondwell/MAPIMail.h"

#include <string>
#include <vector>

#include "platform/MailClient.h"

MAPIMail::MAPIMail() : status(kNotLoaded), m_loaded(MailClientAvailable()) {}

bool MAPIMail::Send(wxString originator, wxString recipient, wxString subject, wxString note,
                    wxArrayString files) {
  (void)originator;
  MailMessage message;
  message.recipient = recipient.utf8_string();
  // The address is checked before the client is, so an unusable recipient sets kNoRecipient even
  // when no mail client exists.
  if (recipient.empty() || !IsPlainMailAddress(message.recipient)) {
    status = kNoRecipient;
    return false;
  }
  if (!m_loaded) return false;
  message.subject = subject.utf8_string();
  message.body = note.utf8_string();
  message.attachments.reserve(files.size());
  for (const wxString& file : files) {
    const wxCharBuffer name = file.fn_str();
    // A path that cannot be converted becomes an empty attachment name.
    message.attachments.emplace_back(name.data() != nullptr ? name.data() : "");
  }
  switch (SendMailThroughClient(message)) {
    case MailHandOver::kNoClient:
      return false;
    case MailHandOver::kRefused:
      status = kNoRecipient;
      return false;
    case MailHandOver::kFailed:
      status = kFailure;
      return false;
    case MailHandOver::kHandedOver:
      status = kSuccess;
      return true;
  }
  return false;
}
