// Stored passwords survive a key file that cannot serve: they stay sealed,
// are written back unchanged and open again once the key file is mended; the
// user is told once which key file is at fault and why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "XMLTestSupport.h"
#include "framework/values/StringObjects.h"
#include "settings/documents/XMLFiles.h"
#include "tests/support/Files.h"
#include "tests/support/RecordingErrorBox.h"
#include "tests/support/ScratchHome.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The stored texts of the secret members, in document order.
std::vector<std::string> SealedTexts(const std::string& document) {
  // The custom raw-string delimiter is needed because the pattern itself contains a parenthesis
  // followed by a quote. Group 1 keeps the text from its {p1} prefix up to the closing quote.
  static const std::regex sealed(R"re(v="(\{p1\}[^"]*)")re");
  std::vector<std::string> texts;
  for (std::sregex_iterator it(document.begin(), document.end(), sealed), end; it != end; ++it)
    texts.push_back((*it)[1]);
  return texts;
}

// A value that is not a CXmlSample gives "(no sample)", so a failed read cannot pass for an empty
// password.
std::string PasswordOf(const DaValue& value) {
  auto* sample = dynamic_cast<CXmlSample*>(value.GetPtr());
  return sample ? TextOfString(sample->GetMember(m_sPassword)) : "(no sample)";
}

struct SealingCase {
  const char* name;
  // Receives the path of a valid key file and spoils it in place.
  std::function<void(const std::string& key)> breakKey;
  // The text expected right after the key file's path and a colon in the message.
  const char* problem;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const SealingCase& c, std::ostream* out) { *out << c.name; }

class SealedSecretsTest : public ::testing::TestWithParam<SealingCase> {
 protected:
  test::ScratchHome home_;
};

TEST_P(SealedSecretsTest, SecretsStaySealedUntilTheKeyFileIsMended) {
  const std::string file = home_ / "settings.xml";
  {
    CTTPtr<CXmlSample> sample = MakeNewObject<CXmlSample>();
    sample->LSet(m_sPassword, DaValue(NewStringWith("hunter2")));
    CSPtr bytes = NewByteBufferObject();
    // The length 9 leaves out the terminating NUL. This buffer and the password are the two sealed
    // texts expected below.
    SetByteBufferBytes(bytes.Get(), reinterpret_cast<const uint8_t*>("Key.Bytes"), 9);
    sample->LSet(m_KeyBytes, DaValue(bytes));
    ASSERT_TRUE(SaveObjectTreeToFile(file, DaValue(CSPtr(sample)), kPlainPacking));
  }
  const std::vector<std::string> sealed = SealedTexts(test::ReadFile(file));
  ASSERT_EQ(sealed.size(), 2u);
  // The key's bytes must be taken before breakKey runs, since they are needed to mend the file at
  // the end.
  const std::string key = home_.KeyFile(), keyBytes = test::ReadFile(key);
  GetParam().breakKey(key);

  // Lives across both rounds, so it counts the messages of two loads and two saves together.
  RecordingErrorBox box;
  // The second round reads what the first one wrote, which shows that repeated loading and saving
  // leaves the sealed texts alone.
  for (int round = 0; round < 2; ++round) {
    ScopedErrorContext errors;
    DaValue read;
    ASSERT_TRUE(LoadObjectTreeFromFile(file, read, DocumentSource::OwnFile));
    EXPECT_EQ(PasswordOf(read), "");
    ASSERT_TRUE(SaveObjectTreeToFile(file, read, kPlainPacking));
    EXPECT_EQ(SealedTexts(test::ReadFile(file)), sealed);
    EXPECT_FALSE(errors.HasError());
  }
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_NE(box.shown[0].text.find(key + ": " + GetParam().problem), std::string::npos)
      << box.shown[0].text;

  // Removing first matters in the SymbolicLink case: writing through the link would restore the
  // target and leave the path a link. In the Missing case there is nothing to remove, which is no
  // error here.
  fs::remove(key);
  test::WriteFile(key, keyBytes);
  // A new file's mode depends on the umask, and a mode such as 0640 is refused.
  fs::permissions(key, fs::perms(0600));
  DaValue mended;
  ASSERT_TRUE(LoadObjectTreeFromFile(file, mended, DocumentSource::OwnFile));
  EXPECT_EQ(PasswordOf(mended), "hunter2");
}

void SetMode(const std::string& key, unsigned mode) { fs::permissions(key, fs::perms(mode)); }

INSTANTIATE_TEST_SUITE_P(
    KeyFiles, SealedSecretsTest,
    ::testing::Values(SealingCase{"GroupReadable",
                                  [](const std::string& key) { SetMode(key, 0640); },
                                  "others may read or change it (mode 0640)"},
                      SealingCase{"Empty", [](const std::string& key) { test::WriteFile(key, ""); },
                                  "it holds 0 bytes instead of 32"},
                      SealingCase{"Truncated",
                                  [](const std::string& key) { fs::resize_file(key, 10); },
                                  "it holds 10 bytes instead of 32"},
                      SealingCase{"SymbolicLink",
                                  [](const std::string& key) {
                                    // The link leads to the untouched key, so only its being a
                                    // link can be the problem.
                                    fs::rename(key, key + ".real");
                                    fs::create_symlink(key + ".real", key);
                                  },
                                  "it is a symbolic link"},
                      SealingCase{"Missing", [](const std::string& key) { fs::remove(key); },
                                  "it does not exist"}),
    [](const ::testing::TestParamInfo<SealingCase>& param) {
      // GoogleTest makes this part of the test's name, so case names must be unique and free of
      // spaces and punctuation.
      return std::string(param.param.name);
    });

}  // namespace
}  // namespace qv
