/*
 * Runs the process-wide globals through start-up and teardown and checks the state each leaves
 * behind. Initialize derives the folders from the program's path, then makes the error contexts
 * and the first global objects; ReleaseGlobalObjects takes the contexts and objects down again.
 * The globals are one instance shared by the whole process, so a test that needs a bare start
 * releases first, and the fixture repairs the state afterwards. The last test builds site
 * addresses from the initialized globals and the culture of the global text master.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/BuildSettings.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/StdCtx.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/ScratchHome.h"

namespace {

const CID kFirstObjects[] = {CID("C_CExitNotificator"), CID("C_CBackgroundOperation"),
                             CID("C_CScheduler"), CID("C_CPowerManager"), CID("C_CGlobalSettings")};

// Asks for a global object while it is being destroyed.
class CLateAsker : public CStdFunc {
  QV_DECLARE_CLASS(CLateAsker, CStdFunc)
 public:
  // Static, so the answers outlive the objects that gave them; a test has to clear the list before
  // it counts.
  static inline std::vector<bool> s_Answers;
  // Asks for its own class, which GetGlobalObject would otherwise create on demand. An answer of
  // true would mean that the teardown had brought a new object to life.
  void PreDestruct() override {
    s_Answers.push_back(GetGlobalObject(ClassKey(), ClassKey()).IsNotNull());
    CStdFunc::PreDestruct();
  }
};
QV_REGISTER_CLASS(CLateAsker)

// Initialize and the teardown change the process-wide globals: the base
// folder and the start-up contexts are put back afterwards.
class GlobalsStartup : public testing::Test {
 protected:
  ~GlobalsStartup() override {
    // Releasing comes first, so that the contexts made next are not taken down with what the test
    // left behind.
    globals.ReleaseGlobalObjects();
    globals.CreateStartupContexts();
    globals.SetBaseFolder(savedBase);
  }

  qv::test::ScratchHome home;
  CThreadGlobals& globals = CThreadGlobals::Instance();
  // Read before the test body runs, and so before Initialize can change the folder.
  std::string savedBase = globals.BaseFolder();
};

TEST_F(GlobalsStartup, InitializeFillsTheFoldersAndMakesTheContextsAndFirstObjects) {
  globals.ReleaseGlobalObjects();  // the contexts made at load
  ASSERT_EQ(CStdCtx::Current(), nullptr);
  ASSERT_EQ(globals.Initialize("/opt/Quelvar Suite/bin/quelvar"), qv::S_OK);
  // The base is the path without its last two parts, "/quelvar" and "/bin". It has no slash at the
  // end, while the bin folder keeps one.
  EXPECT_EQ(globals.BaseFolder(), "/opt/Quelvar Suite");
  EXPECT_EQ(globals.BinFolder(), "/opt/Quelvar Suite/bin/");
  EXPECT_EQ(globals.LauncherFolder(), "/opt/Quelvar Suite/bin/");
  EXPECT_EQ(globals.LauncherFile(), "quelvar");
  EXPECT_EQ(globals.ExtensionFile(), "libludmoor.so");
  EXPECT_EQ(globals.ApplicationName(), "Quelvar");
  EXPECT_EQ(globals.HelpFilePath(), "/opt/Quelvar Suite/quelvar.chm");
  EXPECT_EQ(globals.UserSettingsFolder(), home.ConfigFolder() + "/quelvar/");
  EXPECT_EQ(globals.CommonSettingsFolder(), home.AllUsersFolder() + "/Quelvar Settings/");
  // Brand numbers start at 1 and 0 stands for no known brand, hence the index brand - 1. The
  // edition number holds the brand above its last five digits: brand 3 would have editions 300000
  // to 399999.
  const int brand = GetBrandNumber();
  EXPECT_EQ(globals.IsBrandKnown(), brand != 0);
  if (brand != 0) {
    EXPECT_EQ(globals.ProductTitle(), qv::BrandTable()[brand - 1].title);
    EXPECT_EQ(globals.GetSiteName(), qv::BrandTable()[brand - 1].siteWord);
    EXPECT_EQ(globals.EditionNumber() / 100000, brand);
  }

  CStdCtx* report = CStdCtx::Current();
  ASSERT_NE(report, nullptr);
  EXPECT_TRUE(report->GetMember(m_bAutoReport).IsTrue());
  // Uses the lookup, because GetGlobalObject would create a missing object and hide that
  // Initialize had not made it.
  for (const CID& key : kFirstObjects)
    EXPECT_TRUE(LookupGlobalObject(key).IsStrong()) << key.ToString();
}

TEST_F(GlobalsStartup, AProgramPathWithoutTwoSeparatorsFails) {
  struct Case {
    const char* program;
    qv::HRESULT result;
    // Null where Initialize must fail and leave the base folder as it was. For "/bin/quelvar"
    // cutting two parts leaves nothing, and the base becomes "/".
    const char* base;
  } cases[] = {
      {"/quelvar", qv::E_FAIL, nullptr},
      {"quelvar", qv::E_FAIL, nullptr},
      {"", qv::E_FAIL, nullptr},
      {"/bin/quelvar", qv::S_OK, "/"},
      {"/a/b/c/bin/quelvar", qv::S_OK, "/a/b/c"},
  };
  for (const Case& c : cases) {
    globals.SetBaseFolder("unchanged");
    EXPECT_EQ(globals.Initialize(c.program), c.result) << c.program;
    EXPECT_EQ(globals.BaseFolder(), c.base ? c.base : "unchanged") << c.program;
  }
}

TEST_F(GlobalsStartup, TheTeardownReleasesEverythingOnceAndCreatesNothingOnTheWay) {
  ASSERT_EQ(globals.Initialize("/opt/q/bin/quelvar"), qv::S_OK);
  CLateAsker::s_Answers.clear();
  globals.CreateGlobalObject(CLateAsker::ClassKey());
  // This object is registered for an id but still held here, so the teardown must drop its
  // registration without destroying it. That is why a single answer is expected, from the global
  // object.
  CSPtr object(new CLateAsker());
  globals.FuncToID(object.Get());

  globals.ReleaseGlobalObjects();
  EXPECT_EQ(CLateAsker::s_Answers, std::vector<bool>{false});
  for (const CID& key : kFirstObjects) EXPECT_FALSE(LookupGlobalObject(key).IsNotNull());
  EXPECT_FALSE(LookupGlobalObject(CLateAsker::ClassKey()).IsNotNull());
  EXPECT_EQ(CStdCtx::Current(), nullptr);
  EXPECT_EQ(globals.RegisteredObjectCount(), 0u);
  globals.ReleaseGlobalObjects();  // harmless a second time
  EXPECT_EQ(CLateAsker::s_Answers.size(), 1u);
  // The ban on creating objects ends with the teardown: the same request now makes one.
  EXPECT_TRUE(GetGlobalObject(CLateAsker::ClassKey(), CLateAsker::ClassKey()).IsStrong());
}

TEST_F(GlobalsStartup, SiteAddressesFollowTheSiteWordAndTheCulture) {
  ASSERT_EQ(globals.Initialize("/opt/q/bin/quelvar"), qv::S_OK);
  const std::string site = globals.GetHomeURL();
  EXPECT_EQ(site.rfind("http", 0), 0u) << site;
  EXPECT_EQ(globals.MakeSiteURL("/faq.html?a=1", true), site + "/faq.html?a=1");
  const std::string query = "?app=" + globals.GetSiteName() + "&platform=amd64&edition=PC&v=20-0-3";
  for (const bool automatic : {true, false}) {
    const std::string page = automatic ? "autoupdate.php" : "versioncheck.php";
    const std::string url = globals.GetUpdateCheckURL(automatic);
    // Compares the end of the address alone, so the part before the page name is left open.
    EXPECT_EQ(url.substr(url.size() - page.size() - query.size()), page + query) << url;
  }

  qv::test::ScratchApplicationFolder folder;
  folder.AddFixture("en.xlf", "en.xlf");
  folder.AddFixture("de.xlf", "de.xlf");
  CTTPtr<CLocMaster> master = qv::test::NewLocMaster();
  EXPECT_EQ(globals.GetSupportBaseURL(), site);  // not the global master yet
  qv::test::ScopedGlobalLocMaster global(master);
  // A global master alone changes nothing; the culture part appears once "de" is set. Passing true
  // to MakeSiteURL leaves that part out.
  EXPECT_EQ(globals.GetSupportBaseURL(), site);
  ASSERT_TRUE(master->SetCulture("de"));
  EXPECT_EQ(globals.GetSupportBaseURL(), site + "/de");
  EXPECT_EQ(globals.MakeSiteURL("/contact.html?a=1", false), site + "/de/contact.html?a=1");
  EXPECT_EQ(globals.MakeSiteURL("/contact.html?a=1", true), site + "/contact.html?a=1");

  ScopedErrorContext pending;
  AddErrorMessage("pending");
  // With an error pending, no address is built and the result is empty.
  EXPECT_EQ(globals.BuildUpdateCheckURL("bugreport.php"), "");
  pending.ReleaseError();
}

}  // namespace
