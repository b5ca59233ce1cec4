// The shipped English language file holds every text key the program uses,
// with the number of parameters its callers fill in.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>

#include "platform/XmlDom.h"
#include "settings/localisation/XliffReader.h"
#include "settings/model/AppOptionTable.h"
#include "settings/model/AssociationSettings.h"
#include "settings/model/JobOptionTable.h"
#include "settings/model/TreeOptionTable.h"
#include "tests/support/Files.h"
#include "tests/support/LocTestSupport.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = QUELVAR_SOURCE_DIR;
const fs::path kEnglishFile = kSourceDir / "Languages" / "en.xlf";
// Only these folders under the source root are scanned. A key used solely by code elsewhere, such
// as the tests, is not collected.
constexpr const char* kCodeFolders[] = {"platform", "framework", "attributes", "settings",
                                        "storage",  "messages",  "engine",     "app",
                                        "net",      "ui",        "service",    "extension"};

// One use of a key. The parameter count is what the caller fills in and is compared with the
// template's. The last field only tells a failure message where the key comes from: a path
// relative to the source root, an option or a node.
struct UsedKey {
  std::string key;
  int32_t parameters;
  std::string where;
};

std::vector<std::pair<fs::path, std::string>> CodeFiles() {
  std::vector<std::pair<fs::path, std::string>> files;
  for (const char* folder : kCodeFolders) {
    std::error_code error;
    // The error_code overloads do not throw: a folder that cannot be opened, or a step that fails,
    // ends the walk of that folder and the next one starts with a fresh error.
    for (fs::recursive_directory_iterator it(kSourceDir / folder, error), end; !error && it != end;
         it.increment(error)) {
      const fs::path& path = it->path();
      if (path.extension() != ".cpp" && path.extension() != ".h") continue;
      files.emplace_back(path.lexically_relative(kSourceDir), test::ReadFile(path));
    }
  }
  return files;
}

// The keys the code hands to the localised-text entry points, written there
// as CID("...") or as a constant declared `constexpr CID name("...")`.
// Keys computed at run time cannot be found this way.
std::vector<UsedKey> KeysInCode() {
  const auto files = CodeFiles();
  // Group 1 is the constant's name and group 2 its key. Both forms of initialisation match, with
  // parentheses and with braces.
  const std::regex declaration(R"re(constexpr\s+CID\s+(\w+)\s*[({]\s*"([^"]*)"\s*[)}])re");
  // Groups 1 and 2 hold the digit of GetLocText or FormatText, group 3 a key written as a literal
  // and group 4 a plain identifier. So GetLocText2(CID("msg_copied"), a, b) gives "2" and
  // "msg_copied".
  const std::regex call(
      R"re(\b(?:GetLocText([123]?)|FormatText([1236])|LocalizedText)\s*\(\s*(?:CID\s*\(\s*"([^"]*)"\s*\)|(\w+)))re");
  // The constants of all files are gathered before any call is looked at, since a call may name a
  // constant declared in a file that is read later.
  std::map<std::string, std::string> constants;
  for (const auto& [path, text] : files)
    for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it)
      constants[(*it)[1]] = (*it)[2];

  std::vector<UsedKey> keys;
  for (const auto& [path, text] : files) {
    for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
      // GetLocText without a digit matches group 1 as an empty string, and LocalizedText matches
      // neither group. Both end as an empty arity, which counts as 0 parameters below.
      const std::string arity = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
      std::string key = (*it)[3];
      if (!(*it)[3].matched) {
        const auto constant = constants.find((*it)[4]);
        // Group 4 also catches words that are no key constants, such as "const" in a function's
        // declaration or "CID" in CID(variable). They are not in the map and are passed over.
        if (constant == constants.end()) continue;
        key = constant->second;
      }
      keys.push_back({key, arity.empty() ? 0 : std::stoi(arity), path.string()});
    }
  }
  return keys;
}

CLocItems EnglishItems() {
  CLocItems items;
  std::string errorText;
  // EXPECT and not ASSERT, because a fatal assertion can only stand in a function that returns
  // void.
  EXPECT_TRUE(ReadXliffFile(kEnglishFile.string(), items, errorText)) << errorText;
  return items;
}

// Its failures are not fatal, so one run reports the lacking keys of a whole loop. The early
// return keeps the end iterator from being dereferenced.
void ExpectDefined(const CLocItems& english, const UsedKey& used, const CID& key) {
  const auto found = english.find(key);
  if (found == english.end()) {
    ADD_FAILURE() << "Languages/en.xlf lacks \"" << used.key << "\" (" << used.where << ")";
    return;
  }
  // A template answers only to its own number of parameters. With another number GetLocText and
  // its variants return the key, and the user would see that in place of the text.
  EXPECT_EQ(found->second.paramCount, used.parameters)
      << "\"" << used.key << "\" (" << used.where << ")";
  EXPECT_FALSE(found->second.parts.empty()) << used.key;
}

TEST(LanguageKeysTest, EnglishDefinesEveryKeyTheCodeUses) {
  const CLocItems english = EnglishItems();
  for (const UsedKey& used : KeysInCode()) ExpectDefined(english, used, CID(used.key));
}

// Message keys handed on as texts of their own ("msg_..."), to be looked up
// later or by mistake not at all, are no less shown to the user.
TEST(LanguageKeysTest, EnglishDefinesEveryMessageKeyWrittenInTheCode) {
  const CLocItems english = EnglishItems();
  // The closing quote must follow the key directly, so a longer string that merely begins with
  // such a key does not match. A bare literal does not tell its number of parameters, so only its
  // presence is checked.
  const std::regex literal(R"re("(msg_[A-Za-z0-9_]+)")re");
  for (const auto& [path, text] : CodeFiles())
    for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it)
      EXPECT_TRUE(english.contains(CID((*it)[1].str())))
          << "Languages/en.xlf lacks \"" << (*it)[1] << "\" (" << path.string() << ")";
}

// Option pages show the caption and description of every option.
TEST(LanguageKeysTest, EnglishDefinesTheCaptionsAndDescriptionsOfEveryOption) {
  const CLocItems english = EnglishItems();
  // Captions and descriptions are looked up with 0 parameters, so a template with placeholders
  // fails here. A null key means there is no text to look for.
  const auto add = [&](std::span<const COptionRecord> records) {
    for (const COptionRecord& record : records)
      for (const CID& key : {record.captionKey, record.descriptionKey})
        if (!key.IsNull())
          ExpectDefined(english, {key.ToString(), 0, std::string("option ") + record.name}, key);
  };
  add(AppOptionRecords());
  add(JobOptionRecords());
  add(TreeOptionRecords());
}

// Checks the node itself, then goes down through its children. It sees only nodes that exist when
// it is called.
void ExpectKeysOfTree(const CLocItems& english, COptionNode* node) {
  for (const CID& key : {node->m_cidCaption, node->m_cidDescription})
    if (!key.IsNull()) ExpectDefined(english, {key.ToString(), 0, "node " + node->NameText()}, key);
  for (const COptionNodePtr& child : node->ChildNodes()) ExpectKeysOfTree(english, child.Peek());
}

// The nodes a job's tree makes beyond its records: choices, filter criteria,
// error groups.
TEST(LanguageKeysTest, EnglishDefinesTheCaptionsOfEveryNodeOfAJob) {
  const CLocItems english = EnglishItems();
  CTTPtr<CAssociationSettings> job(CreateObjectByClassKey(CAssociationSettings::ClassKey()));
  // A filter child and the error groups 1 to 16 are added before the walk, so that their captions
  // are checked too.
  job->PermitionFilter->AddNewChild(nullptr, nullptr);
  for (int32_t group = 1; group <= 16; ++group) {
    const DaValueList arguments{DaValue::Strong(job->ErrorList.Peek()), group};
    job->ErrorList->AddNewChild(&arguments, nullptr);
  }
  ExpectKeysOfTree(english, job->Options());
}

// The first test loops over what the scan finds and would pass on an empty result. Two keys known
// to be in use show that both patterns still match.
TEST(LanguageKeysTest, TheScanFindsLiteralAndConstantKeys) {
  std::vector<std::string> found;
  for (const UsedKey& used : KeysInCode()) found.push_back(used.key);
  EXPECT_NE(std::find(found.begin(), found.end(), "msg_err_file_read"), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), "out_of_range_time"), found.end());
}

// Reads the file a second time as plain XML and compares, so a unit that the XLIFF reader leaves
// out without an error is noticed.
TEST(LanguageKeysTest, EveryUnitOfEnglishIsRead) {
  XmlParseError error;
  const std::optional<XmlNode> root = LoadXmlDocument(kEnglishFile.string(), error);
  ASSERT_TRUE(root) << error.message;
  const CLocItems english = EnglishItems();
  for (const XmlNode* unit : root->ElementsByTagName("trans-unit")) {
    const std::string* id = unit->Attribute("id");
    ASSERT_NE(id, nullptr);
    EXPECT_TRUE(english.contains(CID(*id))) << *id;
  }
}

// One English, the spelling of the program's own texts ("Synchronize",
// "Add new synchronization job"), in the language file and on the pages.
TEST(LanguageKeysTest, TheEnglishTextsAndPagesSpellTheWordsOfSynchronizingOneWay) {
  // "analysis" does not match, as its ending is not among the four listed.
  const std::regex other(R"re(\b[Ss]ynchronis|\b[Aa]nalys(e|es|ed|ing)\b)re");
  std::vector<fs::path> files = {kEnglishFile};
  for (const auto& entry : fs::directory_iterator(kSourceDir / "skins" / "default"))
    if (entry.path().extension() == ".htm") files.push_back(entry.path());
  const std::regex markup("<[^>]*>");
  for (const fs::path& file : files) {
    // A page's texts, not its element names.
    const std::string text = std::regex_replace(test::ReadFile(file), markup, " ");
    for (std::sregex_iterator it(text.begin(), text.end(), other), end; it != end; ++it)
      ADD_FAILURE() << file.filename().string() << ": \"" << text.substr(it->position(), 24) << "\"";
  }
}

TEST(LanguageKeysTest, TheStagedEnglishServesAsFallback) {
  test::ScratchApplicationFolder folder;
  // Set before the master is created, so that the English texts come from the staged folder and
  // not from the scratch folder, which has no language file here.
  CThreadGlobals::Instance().SetBaseFolder(QUELVAR_STAGE_DIR);
  CTTPtr<CLocMaster> master = test::NewLocMaster();
  ASSERT_TRUE(master->HasLanguageTables());
  EXPECT_EQ(master->GetCurrentCulture(), "en");
  std::string text;
  EXPECT_TRUE(master->GetText(CID("option_language"), text));
  EXPECT_EQ(text, "Language");
}

}  // namespace
}  // namespace qv
