#pragma once
// The user's mail client, reached through xdg-email: a compose window with
// the recipient, subject, body and attachments filled in. The command is
// started from an argument array (no shell) with only the standard
// descriptors open, and its exit status is the result.
//
// xdg-email keeps running until a mail client it had to start itself quits,
// so the wait is bounded: a command still running at the limit counts as
// handed over and is reaped in the background.
#include <cstdint>
#include <string>
#include <vector>

struct MailMessage {
  std::string recipient;                 // one plain address
  std::string subject;                   // UTF-8; left out when empty
  std::string body;                      // UTF-8; left out when empty
  std::vector<std::string> attachments;  // paths as the file system names them
};

enum class MailHandOver {
  kNoClient,  // the mail command is not on PATH
  kRefused,   // the recipient is not one plain address; nothing was started
  kFailed,    // the command could not start or ended with a non-zero status
  kHandedOver,
};

// One address of the form local@domain with only the characters a mail
// address needs, so xdg-email cannot take it for an option or a raw URL.
bool IsPlainMailAddress(const std::string& address);

// Whether the mail command can be found on PATH (or, with a '/' in its
// name, at that path).
bool MailClientAvailable();

// Hands the message to the mail client and waits for the command, at most
// the wait limit. A failure writes one line to stderr.
MailHandOver SendMailThroughClient(const MailMessage& message);

// The command's name ("xdg-email") and the wait limit (10000 ms). Tests point
// them elsewhere; an empty name restores both defaults.
void SetMailClientCommand(const std::string& command, uint32_t waitLimitMs);
