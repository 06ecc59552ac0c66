/*
 * Checks that SettingsStore reads a defaults file and a user file, with the user file's keys
 * taking the place of the same keys in the defaults. A user file that holds an access section is
 * refused whole unless only its owner can read it, and the message it leaves names the file and
 * the chmod to run but never the code it holds. Each test writes the defaults before it runs and
 * then points the store at them with SetPaths.
 */
#include <gtest/gtest.h>

#include "platform/SettingsStore.h"
#include "support/TempDir.h"

namespace {
// The tests expect GetAccessCode to refuse "bad" even though it is present, and to take the other
// two entries.
const char kDefaults[] =
    "[access]\n"
    "tq=0x11223344\n"
    "other=0x55667788\n"
    "bad=0x1234\n"
    "[settings]\n"
    "support_email=desk@example.com\n"
    "download_page=https://www.example.com/d\n";

// Because SetUp asserts, a failed write of the defaults stops the test before any SetPaths call.
class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(WriteFileBytes(dir.File("defaults.ini"), kDefaults)); }
  TempDir dir;
  SettingsStore store;
};
}  // namespace

TEST_F(SettingsStoreTest, DefaultsServeWithoutUserFile) {
  // A user path that does not exist is no error: the defaults serve alone, UserFileUsed is false
  // and the message stays empty.
  store.SetPaths(dir.File("defaults.ini"), dir.File("missing.ini"));
  uint32_t code = 0;
  ASSERT_TRUE(store.GetAccessCode("tq", &code));
  EXPECT_EQ(code, 0x11223344u);
  ASSERT_TRUE(store.GetAccessCode("TQ", &code));  // keys ignore ASCII case
  EXPECT_FALSE(store.GetAccessCode("bad", &code));
  EXPECT_FALSE(store.GetAccessCode("none", &code));
  std::string text;
  ASSERT_TRUE(store.GetText("settings", "support_email", &text));
  EXPECT_EQ(text, "desk@example.com");
  EXPECT_FALSE(store.UserFileUsed());
  EXPECT_EQ(store.UserFileMessage(), "");
}

TEST_F(SettingsStoreTest, UserFileOverridesKeyByKey) {
  // Mode 0644 is readable by others, which matters only when the file holds an access section.
  ASSERT_TRUE(WriteFileBytes(dir.File("user.ini"), "[settings]\nsupport_email=me@example.com\n", 0644));
  store.SetPaths(dir.File("defaults.ini"), dir.File("user.ini"));
  std::string text;
  ASSERT_TRUE(store.GetText("settings", "support_email", &text));
  EXPECT_EQ(text, "me@example.com");
  ASSERT_TRUE(store.GetText("settings", "download_page", &text));
  EXPECT_EQ(text, "https://www.example.com/d");
  EXPECT_TRUE(store.UserFileUsed());  // no secret in it: any mode will do
}

// The override of support_email would be harmless alone, but the whole file is dropped because of
// the access line.
TEST_F(SettingsStoreTest, SecretInReadableUserFileIsRefused) {
  const std::string user = dir.File("user.ini");
  ASSERT_TRUE(WriteFileBytes(user, "[access]\ntq=0x0A0B0C0D\n[settings]\nsupport_email=x@example.com\n", 0644));
  store.SetPaths(dir.File("defaults.ini"), user);
  EXPECT_FALSE(store.UserFileUsed());
  const std::string msg = store.UserFileMessage();
  EXPECT_NE(msg.find(user), std::string::npos);
  EXPECT_NE(msg.find("chmod 600"), std::string::npos);
  // The message must name the path and the remedy without repeating the secret it refused.
  EXPECT_EQ(msg.find("0A0B0C0D"), std::string::npos);
  uint32_t code = 0;
  ASSERT_TRUE(store.GetAccessCode("tq", &code));
  EXPECT_EQ(code, 0x11223344u);
  std::string text;
  ASSERT_TRUE(store.GetText("settings", "support_email", &text));
  EXPECT_EQ(text, "desk@example.com");  // refused whole
}

// With mode 0600 the user's tq replaces the default key by key, while "other" still comes from the
// defaults.
TEST_F(SettingsStoreTest, SecretInPrivateUserFileIsUsed) {
  const std::string user = dir.File("user.ini");
  ASSERT_TRUE(WriteFileBytes(user, "[access]\ntq=0x0a0b0c0d\n", 0600));
  store.SetPaths(dir.File("defaults.ini"), user);
  EXPECT_TRUE(store.UserFileUsed());
  uint32_t code = 0;
  ASSERT_TRUE(store.GetAccessCode("tq", &code));
  EXPECT_EQ(code, 0x0A0B0C0Du);
  ASSERT_TRUE(store.GetAccessCode("other", &code));
  EXPECT_EQ(code, 0x55667788u);
}

// Reads the defaults file that ships beside the program, with an empty user path, and needs all
// eight keys present.
TEST(SettingsStoreShipped, DefaultsFileBesideTheExecutableHoldsEveryCode) {
  SettingsStore store;  // program folder defaults
  store.SetPaths(SettingsStore::DefaultDefaultsPath(), "");
  for (const char* key : {"tq", "tqp", "ng", "ngpt", "manager1", "manager2", "loader", "loaderlock"}) {
    uint32_t code = 0;
    EXPECT_TRUE(store.GetAccessCode(key, &code)) << key;
  }
}
