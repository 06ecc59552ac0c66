// The secret scan that the test script runs: a shipped access code must not
// appear in the tree in any of the forms a source could spell it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

#include "support/TempDir.h"

namespace {

// A fixture tree: the scan script, a defaults file with a dummy code and one
// source file.
class SecretScan : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(dir.File("scripts").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.File("config").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.File("src").c_str(), 0755), 0);
    const std::string script = ReadFileBytes(std::string(WQ_SOURCE_DIR) + "/scripts/check-secrets");
    ASSERT_FALSE(script.empty());
    ASSERT_TRUE(WriteFileBytes(dir.File("scripts/check-secrets"), script, 0755));
    ASSERT_TRUE(WriteFileBytes(dir.File("config/settings.ini"), "[access]\ntq=0x1A2B3C4D\n"));
  }

  int Scan(const std::string& source) {
    EXPECT_TRUE(WriteFileBytes(dir.File("src/model.cpp"), source));
    const std::string cmd = "'" + dir.File("scripts/check-secrets") + "' >/dev/null 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempDir dir;
};

}  // namespace

TEST_F(SecretScan, FindsTheCodeInEveryForm) {
  const char* forms[] = {
      "const uint32_t kCode = 0x1A2B3C4D;\n",         // hex
      "const uint32_t kCode = 0x1a2b3c4d;\n",         // hex, lower case
      "const uint32_t kCode = 439041101;\n",          // decimal
      "const uint8_t kCode[] = {0x1A, 0x2B, 0x3C, 0x4D};\n",  // byte literals
      "const uint8_t kCode[] = {0x1a,0x2b,0x3c,0x4d};\n",
  };
  for (const char* form : forms) EXPECT_EQ(Scan(form), 1) << form;
}

TEST_F(SecretScan, PassesACleanTree) {
  EXPECT_EQ(Scan("uint32_t code = 0;\nSettingsStore::Instance().GetAccessCode(\"tq\", &code);\n"), 0);
  EXPECT_EQ(Scan("const uint32_t kOther = 0x1A2B3C4E; // 4391041101\n"), 0);
}

TEST_F(SecretScan, FindsAPhraseWithoutPrintingIt) {
  ASSERT_TRUE(WriteFileBytes(dir.File("config/settings.ini"),
                             "[access]\ntq=0x1A2B3C4D\n[phrases]\nQZR=Dummy&Ph7\nTQA=ZetaWord99\n"));
  for (const char* phrase : {"Dummy&Ph7", "ZetaWord99"}) {
    SCOPED_TRACE(phrase);
    ASSERT_TRUE(WriteFileBytes(dir.File("src/model.cpp"), std::string("const char* k = \"") + phrase + "\";\n"));
    const std::string out = dir.File("scan.out");
    const std::string cmd = "'" + dir.File("scripts/check-secrets") + "' >'" + out + "' 2>&1";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string report = ReadFileBytes(out);
    EXPECT_NE(report.find("src/model.cpp"), std::string::npos) << report;
    EXPECT_EQ(report.find(phrase), std::string::npos);
  }
  EXPECT_EQ(Scan("const char* k = \"Dummy&Ph8\";\n"), 0);
}
