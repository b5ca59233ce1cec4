/*
 * Checks how CSkinSupport lists the installed skins and turns a file name into a path, using real
 * folders in a scratch application folder. The fixture installs its own CAppSettings, and the
 * tests steer the lookup by changing the Skin option there. A lookup tries the chosen skin and
 * then "default"; a chosen name that is not an installed skin goes straight to "default". The last
 * test compares the choices offered by the settings with the application-wide skin list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "settings/model/AppSettings.h"
#include "settings/model/SkinAccess.h"
#include "settings/model/SkinSupport.h"
#include "tests/settings/SkinTestSupport.h"
#include "tests/support/ScopedAppSettings.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

using Names = std::vector<std::string>;

// Directory listings come in no fixed order, so names are sorted before being compared with a
// literal list.
Names Sorted(Names names) {
  std::sort(names.begin(), names.end());
  return names;
}

// Makes a separate object, not the application-wide one that ScratchSkins installs.
CTTPtr<CSkinSupport> NewSkinSupport() {
  return CTTPtr<CSkinSupport>(CreateObjectByClassKey(CSkinSupport::ClassKey()));
}

// Skins "default", "Default", "blue" and ".plain"; "page.html" is in "default"
// and "Default", "pic" is a folder in "default" and "blue", and a stray
// "page.html" lies in the skins folder itself and beside it.
class SkinSupportTest : public ::testing::Test {
 protected:
  SkinSupportTest() {
    Touch(skins_.SkinsFolder() / "default" / "page.html");
    Touch(skins_.SkinsFolder() / "Default" / "page.html");
    Touch(skins_.SkinsFolder() / "page.html");
    Touch(skins_.SkinsFolder() / "notes.txt");
    Touch(skins_.Root() / "outside" / "page.html");
    fs::create_directories(skins_.SkinsFolder() / "default" / "pic");
    fs::create_directories(skins_.SkinsFolder() / "blue" / "pic");
    settings_ = CTTPtr<CAppSettings>(CreateObjectByClassKey(CAppSettings::ClassKey()));
    installed_ = std::make_unique<test::ScopedAppSettings>(settings_.Peek());
  }

  static void Touch(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }
  std::string InSkin(std::string_view skin, std::string_view file) const {
    return (skins_.SkinsFolder() / skin / file).string();
  }

  // Declaration order matters: the skins exist before the settings are created, and installed_ is
  // destroyed first, while the settings object it was given is still alive.
  ScratchSkins skins_{"blue", ".plain", "default", "Default"};
  ScopedErrorContext errors_;
  CTTPtr<CAppSettings> settings_;
  std::unique_ptr<test::ScopedAppSettings> installed_;
};

TEST_F(SkinSupportTest, TheSkinsAreTheFoldersOfTheSkinsFolder) {
  EXPECT_EQ(Sorted(NewSkinSupport()->SkinNames()), (Names{".plain", "Default", "blue", "default"}));
  // Without a skins folder the list is simply empty.
  fs::remove_all(skins_.SkinsFolder());
  EXPECT_TRUE(NewSkinSupport()->SkinNames().empty());
}

TEST_F(SkinSupportTest, AFileIsLookedUpInTheChosenSkinThenInTheDefaultOne) {
  CTTPtr<CSkinSupport> support = NewSkinSupport();
  // A failed lookup still sets the path, to the place in "default": "blue" with "missing.html"
  // gives default/missing.html. A folder such as "pic" does not count as a file. "default" and
  // "Default" are different skins, which needs a case-sensitive file system.
  const struct {
    const char* skin;
    const char* file;
    bool found;
    std::string path;
  } cases[] = {
      {"default", "page.html", true, InSkin("default", "page.html")},
      {"Default", "page.html", true, InSkin("Default", "page.html")},
      {"blue", "page.html", true, InSkin("default", "page.html")},
      {"blue", "missing.html", false, InSkin("default", "missing.html")},
      {"blue", "pic", false, InSkin("default", "pic")},
      {"", "page.html", true, InSkin("default", "page.html")},
      {"unknown", "page.html", true, InSkin("default", "page.html")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.skin) + " " + c.file);
    // The same support object serves all cases, so it must take the chosen skin anew at each
    // lookup.
    settings_->Skin->SetValue(c.skin);
    std::string path;
    EXPECT_EQ(support->GetSkinFilePath(c.file, path), c.found);
    EXPECT_EQ(path, c.path);
  }
  EXPECT_FALSE(errors_.HasError());
}

TEST_F(SkinSupportTest, ASkinNameThatIsNoInstalledSkinLeadsNowhereElse) {
  CTTPtr<CSkinSupport> support = NewSkinSupport();
  // Joined naively, several of these would reach a real page.html: "." the stray one in the skins
  // folder, "../outside" the one beside it, and "blue/../Default" another skin's. Even "./Default"
  // and "Default/" are refused, because the name must match an installed skin exactly.
  const char* names[] = {".",         "..",       "../outside", "blue/../Default",
                         "./Default", "Default/", "/",          "notes.txt"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    settings_->Skin->SetValue(name);
    std::string path;
    EXPECT_TRUE(support->GetSkinFilePath("page.html", path));
    EXPECT_EQ(path, InSkin("default", "page.html"));
  }
}

TEST_F(SkinSupportTest, WithoutApplicationSettingsOrWithAnErrorPendingNothingIsFound) {
  CTTPtr<CSkinSupport> support = NewSkinSupport();
  std::string path;
  {
    ScopedErrorContext pending;
    AddGeneralError("earlier failure");
    EXPECT_FALSE(support->GetSkinFilePath("page.html", path));
    // On these failures the path is the bare file name, unlike a file that is merely missing,
    // which gets its path in "default".
    EXPECT_EQ(path, "page.html");
  }
  const test::ScopedAppSettings noSettings(nullptr);
  ScopedErrorContext context;
  EXPECT_FALSE(support->GetSkinFilePath("page.html", path));
  EXPECT_EQ(path, "page.html");
  EXPECT_TRUE(context.HasError()) << "the missing settings are reported";
}

TEST_F(SkinSupportTest, TheSettingsOfferTheSkinsOfTheApplicationWideSkinSupport) {
  Names names;
  ASSERT_TRUE(InstalledSkinNames(names));
  EXPECT_EQ(Sorted(names), (Names{".plain", "Default", "blue", "default"}));
  Names choices;
  for (const COptionNodePtr& choice : settings_->Skin->ChildNodes())
    choices.push_back(choice.Peek()->NameText());
  // Compared unsorted: the choices must keep the order of the installed names.
  EXPECT_EQ(choices, names);

  // Teardown is a state of the shared globals, so it must be left again before the test ends. The
  // check in between is an EXPECT because a failing ASSERT would return before LeaveTeardown.
  CThreadGlobals::Instance().EnterTeardown();
  Names whileEnding;
  EXPECT_FALSE(InstalledSkinNames(whileEnding));
  CThreadGlobals::Instance().LeaveTeardown();
}

}  // namespace
}  // namespace qv::test
