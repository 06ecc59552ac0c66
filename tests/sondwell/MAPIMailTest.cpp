// MAPIMail against a recorder: xdg-email runs for real and hands the mailto
// URL it builds to the command in MAILER, a small script that writes down
// what it got (the URL, its open descriptors) and ends with a chosen status.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/arrstr.h>

#include "apps/sondwell/MAPIMail.h"
#include "platform/MailClient.h"
#include "platform/Time.h"
#include "MailUrl.h"
#include "support/TempDir.h"

namespace {

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

class MAPIMailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* mailer = std::getenv("MAILER");
    if (mailer != nullptr) m_oldMailer = mailer;
    UseRecorder(0);
    SetMailClientCommand("xdg-email", 10000);
  }
  void TearDown() override {
    if (m_oldMailer.empty())
      unsetenv("MAILER");
    else
      setenv("MAILER", m_oldMailer.c_str(), 1);
    SetMailClientCommand("", 0);
  }

  // The recorder: writes its URL and descriptors, waits `sleepSeconds`,
  // marks its end and exits with `status`.
  void UseRecorder(int status, int sleepSeconds = 0) {
    const std::string script = "#!/bin/sh\n"
                               "printf '%s\\n' \"$1\" >> '" + m_dir.File("urls") + "'\n"
                               "ls /proc/$$/fd > '" + m_dir.File("fds") + "'\n"
                               "sleep " + std::to_string(sleepSeconds) + "\n"
                               "touch '" + m_dir.File("ended") + "'\n"
                               "exit " + std::to_string(status) + "\n";
    ASSERT_TRUE(WriteFileBytes(m_dir.File("recorder"), script, 0755));
    setenv("MAILER", m_dir.File("recorder").c_str(), 1);
  }

  std::string Urls() const { return Trimmed(ReadFileBytes(m_dir.File("urls"))); }

  std::string Attachment(const char* name) {
    const std::string path = m_files.File(name);
    EXPECT_TRUE(WriteFileBytes(path, "report\r\n"));
    return path;
  }

  TempDir m_dir;
  TempDir m_files;
  std::string m_oldMailer;
};

TEST_F(MAPIMailTest, TheClientGetsRecipientSubjectAndEveryAttachment) {
  const std::string report = Attachment("12345_Report.txt");
  const std::string cal = Attachment("12345_CalReport.txt");
  MAPIMail mail;
  EXPECT_EQ(mail.status, MAPIMail::kNotLoaded);
  wxArrayString files;
  files.Add(report);
  files.Add(cal);
  EXPECT_TRUE(mail.Send("", "support@example.com", "Datalogger Diagnostic Report-12345", "",
                        files));
  EXPECT_EQ(mail.status, MAPIMail::kSuccess);
  const std::string dir = UrlEncoded(Resolved(m_files.Path()));
  EXPECT_EQ(Urls(), "mailto:support@example.com?subject=Datalogger%20Diagnostic%20Report-12345"
                    "&attach=" + dir + "/12345%5FReport.txt&attach=" + dir +
                        "/12345%5FCalReport.txt");
}

TEST_F(MAPIMailTest, AnEmptyListAttachesNothingAndANoteBecomesTheBody) {
  MAPIMail mail;
  EXPECT_TRUE(mail.Send("someone", "support@example.com", "S", "see you", wxArrayString()));
  EXPECT_EQ(Urls(), "mailto:support@example.com?subject=S&body=see%20you");
}

TEST_F(MAPIMailTest, AClientFailureGivesStatusFour) {
  UseRecorder(3);
  MAPIMail mail;
  EXPECT_FALSE(mail.Send("", "support@example.com", "S", "", wxArrayString()));
  EXPECT_EQ(mail.status, MAPIMail::kFailure);
}

TEST_F(MAPIMailTest, WithoutTheMailCommandNothingHappensAndTheStatusStays) {
  SetMailClientCommand("wq-no-such-mail-command", 10000);
  MAPIMail mail;
  EXPECT_FALSE(mail.Send("", "support@example.com", "S", "", wxArrayString()));
  EXPECT_EQ(mail.status, MAPIMail::kNotLoaded);
  EXPECT_FALSE(mail.Send("", "", "S", "", wxArrayString()));
  EXPECT_EQ(mail.status, MAPIMail::kNoRecipient);
  EXPECT_EQ(Urls(), "");
}

// A mail client that xdg-email had to start keeps it running until the
// client quits: past the limit the mail counts as handed over, and the
// command is reaped when it ends.
TEST_F(MAPIMailTest, ACommandStillRunningAtTheLimitCountsAsHandedOver) {
  UseRecorder(0, 1);
  SetMailClientCommand("xdg-email", 200);
  MAPIMail mail;
  EXPECT_TRUE(mail.Send("", "support@example.com", "S", "", wxArrayString()));
  EXPECT_EQ(mail.status, MAPIMail::kSuccess);
  EXPECT_FALSE(access(m_dir.File("ended").c_str(), F_OK) == 0);
  // Once it ended, no child of this process is left as a zombie.
  bool reaped = false;
  for (int i = 0; i < 200 && !reaped; ++i) {
    RealSleepMs(50);
    if (access(m_dir.File("ended").c_str(), F_OK) != 0) continue;
    reaped = ReadFileBytes("/proc/self/task/" + std::to_string(getpid()) + "/children").empty();
  }
  EXPECT_TRUE(reaped);
}

// The recipient comes from a settings file: anything but one plain address
// could make xdg-email take it for an option or a URL of its own.
TEST_F(MAPIMailTest, ARecipientThatIsNotOnePlainAddressStartsNothing) {
  const std::string secret = Attachment("secret.txt");
  for (const std::string& recipient : std::vector<std::string>{"", "-x@y", ".x@y", "mailto:x@y", "a b@c", "x@y?cc=z", "mailto:x@y?attach=" + secret,
        "x@", "@y", "x@y\n"}) {
    SCOPED_TRACE(recipient);
    MAPIMail mail;
    EXPECT_FALSE(mail.Send("", wxString::FromUTF8(recipient), "S", "", wxArrayString()));
    EXPECT_EQ(mail.status, MAPIMail::kNoRecipient);
  }
  EXPECT_EQ(Urls(), "");
}

TEST_F(MAPIMailTest, TheCommandInheritsNoDescriptorButTheStandardThree) {
  const int fd = open(m_files.Path().c_str(), O_RDONLY);  // no close-on-exec
  ASSERT_GE(fd, 3);
  MAPIMail mail;
  EXPECT_TRUE(mail.Send("", "support@example.com", "S", "", wxArrayString()));
  close(fd);
  const std::string fds = ReadFileBytes(m_dir.File("fds"));
  ASSERT_FALSE(fds.empty());
  for (size_t start = 0; start < fds.size();) {
    size_t end = fds.find('\n', start);
    if (end == std::string::npos) end = fds.size();
    const std::string name = fds.substr(start, end - start);
    // The shell opens one descriptor of its own for the listing.
    if (!name.empty()) {
      EXPECT_NE(std::atoi(name.c_str()), fd) << fds;
    }
    start = end + 1;
  }
}

TEST(PlainMailAddress, TakesOnlyOneAddressOfMailCharacters) {
  for (const char* good : {"support@example.com", "a.b+c_d%e-f@x-y.z", "x@y"})
    EXPECT_TRUE(IsPlainMailAddress(good)) << good;
  for (const char* bad : {"", "x", "-x@y", ".x@y", "x@y@z", "x@y,z@w", "x@y z", "x@y?a=b",
                          "x@y&a", "mailto:x@y", "x@y\r"})
    EXPECT_FALSE(IsPlainMailAddress(bad)) << bad;
}

}  // namespace
