// What the settings ask of the localisation: texts by key and the installed
// languages.
#include <gtest/gtest.h>

#include "tests/support/LocTestSupport.h"
#include "settings/localisation/LocalisationAccess.h"

namespace qv {
namespace {

using Cultures = std::vector<std::pair<std::string, std::string>>;

// Turns the entries into pairs, which can be compared and printed as one list.
Cultures Pairs(const std::vector<CultureEntry>& cultures) {
  Cultures pairs;
  for (const CultureEntry& culture : cultures)
    pairs.emplace_back(culture.code, culture.displayName);
  return pairs;
}

TEST(LocalisationAccessTest, TheLanguageFilesInTheLocalisationsOrderWithTheirDisplayNames) {
  test::ScratchApplicationFolder folder;
  folder.AddFixture("en.xlf", "en.xlf");
  folder.AddFixture("de.xlf", "de.xlf");
  // No display name is known for this code, so the code itself is expected as the name.
  folder.AddLanguageFile("xx-YY.xlf", test::XliffDocument("en", "xx-YY", ""));
  test::ScopedGlobalLocMaster global(test::NewLocMaster());
  // The stale entry shows that the list is replaced and not appended to.
  std::vector<CultureEntry> cultures{{"stale", "stale"}};
  ASSERT_TRUE(InstalledCultures(cultures));
  EXPECT_EQ(Pairs(cultures), (Cultures{{"de", "German"}, {"en", "English"}, {"xx-YY", "xx-YY"}}));
}

TEST(LocalisationAccessTest, WithoutLanguageFilesTheListIsEmpty) {
  test::ScratchApplicationFolder folder;
  test::ScopedGlobalLocMaster global(test::NewLocMaster());
  std::vector<CultureEntry> cultures{{"stale", "stale"}};
  ASSERT_TRUE(InstalledCultures(cultures));
  EXPECT_TRUE(cultures.empty());
}

// Here the call returns false, while an installation without language files returns true with an
// empty list. A text asked for at this stage is still answered, with its key.
TEST(LocalisationAccessTest, AtTheApplicationsEndThereIsNoLocalisationToAsk) {
  test::ScopedApplicationEnding ending;
  std::vector<CultureEntry> cultures;
  EXPECT_FALSE(InstalledCultures(cultures));
  EXPECT_EQ(LocalisedText(CID("msg_hello")), "msg_hello");
}

TEST(LocalisationAccessTest, TextsAreTheSelectedLanguagesOrTheKeysName) {
  test::ScratchApplicationFolder folder;
  folder.AddFixture("en.xlf", "en.xlf");
  test::ScopedGlobalLocMaster global(test::NewLocMaster());
  EXPECT_EQ(LocalisedText(CID("msg_hello")), "Hello");
  EXPECT_EQ(LocalisedText(CID("msg_absent")), "msg_absent");
  // The template takes two parameters and none are given, so the key comes back as for an absent
  // text.
  EXPECT_EQ(LocalisedText(CID("msg_copied")), "msg_copied") << "a template with parameters";
}

}  // namespace
}  // namespace qv
