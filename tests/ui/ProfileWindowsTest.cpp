/*
 * Checks how the collection of profile windows tracks its profiles. An entry is keyed by the id
 * the thread globals give the profile object and holds a null id until a window is made for it.
 * Adding a profile makes it current, ShowProfile works on the current one, and removal clears the
 * window and, through M_RemoveProfile, the current id. The fixture installs settings and the
 * collection as globals for the length of a test. A recording window class is registered if no
 * other creator exists, so the checks on its counters depend on that class being the one in use.
 */
#include <gtest/gtest.h>

#include "engine/profile/AllProfileWnds.h"
#include "engine/solution/WindowOpener.h"
#include "framework/core/ClassRegistry.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/StdFunc.h"
#include "framework/errors/ErrorReporting.h"
#include "settings/model/AppSettings.h"
#include "tests/support/ScopedAppSettings.h"
#include "tests/support/ScopedGlobalObject.h"

namespace {

// The profile window, unless the user interface brings its own: it counts
// what it is asked.
class CRecordedProfileHandle : public CWindowObject {
  QV_DECLARE_CLASS(CRecordedProfileHandle, CWindowObject)
 public:
  void CreateCWnd() override { ++created; }
  void BringCWndToTop() override { ++broughtToTop; }
  // The profile arrives under PR_Def and is kept as a plain pointer without a reference, so it is
  // good only as long as the test holds the profile.
  void MSetSolutionDoProfileSync(DaValueList& in, DaValueList&) {
    profile = in.LookupByKey(PR_Def).GetPtr();
  }
  int created = 0;
  int broughtToTop = 0;
  CFunc* profile = nullptr;
};

// Runs during static initialisation. A creator found first ends the expression; otherwise the
// comma operator registers the recording class and yields true.
const bool g_profileHandle =
    FindCreator(C_CProfileHandle) ||
    (RegisterClass(C_CProfileHandle,
                   [] { return static_cast<CFunc*>(new CRecordedProfileHandle()); }),
     true);

}  // namespace

QV_REGISTER_METHOD(CRecordedProfileHandle, SetSolutionDoProfileSync)

namespace qv {
namespace {

constexpr CID M_AddProfile("M_AddProfile");
constexpr CID M_RemoveProfile("M_RemoveProfile");

class ProfileWindowsTest : public ::testing::Test {
 protected:
  CAllProfileWnds& Windows() { return *static_cast<CAllProfileWnds*>(windows_.Get()); }
  CID IdOf(CFunc* object) { return CID(CThreadGlobals::Instance().FuncToID(object)); }
  // A profile without an entry gives a default value, not a failure, so tests that need the entry
  // to exist check GetCount as well.
  DaValue EntryOf(CFunc* profile) {
    const DaValue* entry = Windows().Lookup(DaValue(IdOf(profile)));
    return entry ? *entry : DaValue();
  }

  // The user interface's own window needs the application settings.
  CTTPtr<CAppSettings> settings_{CreateObjectByClassKey(CAppSettings::ClassKey())};
  // Declaration order matters here: the settings are installed before the collection is created,
  // and both installations are undone before the objects they point to are released.
  test::ScopedAppSettings installedSettings_{settings_.Peek()};
  CSPtr windows_ = CreateObjectByClassKey(CAllProfileWnds::ClassKey());
  test::ScopedGlobalObject installed_{CAllProfileWnds::ClassKey(), windows_.Get()};
  CSPtr first_{new CStdFunc()};
  CSPtr second_{new CStdFunc()};
};

TEST_F(ProfileWindowsTest, AProfileAddedHasNoWindowYetAndBecomesCurrent) {
  // Static, because the lambda below captures nothing; reset on the next line so that a repeated
  // run starts from zero.
  static int trays = 0;
  trays = 0;
  const TrayInitialisation previous = CAllProfileWnds::SetTrayInitialisation([] { ++trays; });
  InvokeDef(windows_.Get(), M_AddProfile, DaValue(first_));
  // The same profile again adds no entry: three calls leave two entries and one tray
  // initialisation.
  InvokeDef(windows_.Get(), M_AddProfile, DaValue(first_));
  InvokeDef(windows_.Get(), M_AddProfile, DaValue(second_));
  CAllProfileWnds::SetTrayInitialisation(previous);
  EXPECT_EQ(trays, 1);
  EXPECT_EQ(Windows().GetCount(), 2);
  EXPECT_EQ(EntryOf(first_.Get()).GetKey(), NullCID);
  EXPECT_EQ(Windows().m_CurrentProfileID, IdOf(second_.Get()));
  EXPECT_EQ(Windows().CurrentProfile(), second_.Get());
  CSPtr handle;
  EXPECT_FALSE(Windows().isProfileExist(handle));
}

TEST_F(ProfileWindowsTest, ShowProfileMakesTheWindowOnceAndThenBringsItToTheFront) {
  InvokeDef(windows_.Get(), M_AddProfile, DaValue(first_));
  const ScopedErrorContext context;
  ASSERT_TRUE(Windows().ShowProfile());
  CSPtr handle;
  ASSERT_TRUE(Windows().isProfileExist(handle));
  EXPECT_EQ(GetCurrentProfileWnd().Get(), handle.Get());
  if (auto* recorded = dynamic_cast<CRecordedProfileHandle*>(handle.Get())) {
    EXPECT_EQ(recorded->profile, first_.Get());
    EXPECT_EQ(recorded->created, 1);
    // The first ShowProfile both creates the window and raises it, so the counts start at 1 and 1,
    // and the second call moves just the latter to 2.
    EXPECT_EQ(recorded->broughtToTop, 1);
    ASSERT_TRUE(Windows().ShowProfile());
    EXPECT_EQ(recorded->created, 1);
    EXPECT_EQ(recorded->broughtToTop, 2);
  }
  EXPECT_FALSE(context.HasError());

  EXPECT_TRUE(Windows().RemoveCurrentProfile());
  EXPECT_EQ(EntryOf(first_.Get()).GetKey(), NullCID);
  EXPECT_FALSE(GetCurrentProfileWnd());
}

TEST_F(ProfileWindowsTest, ARemovedProfileKeepsItsEntryButNoWindowAndNoneIsCurrent) {
  InvokeDef(windows_.Get(), M_AddProfile, DaValue(first_));
  ASSERT_TRUE(Windows().ShowProfile());
  // Removal takes the profile's id, whereas M_AddProfile takes the object itself.
  InvokeDef(windows_.Get(), M_RemoveProfile, DaValue(IdOf(first_.Get())));
  EXPECT_EQ(Windows().GetCount(), 1);
  EXPECT_EQ(EntryOf(first_.Get()).GetKey(), NullCID);
  EXPECT_EQ(Windows().m_CurrentProfileID, NullCID);

  // Without a current profile there is nothing to show.
  const ScopedErrorContext context;
  CSPtr handle;
  EXPECT_FALSE(Windows().isProfileExist(handle));
  EXPECT_TRUE(context.HasError());
}

TEST_F(ProfileWindowsTest, AddingOrRemovingWithoutAProfileIsRefused) {
  for (const CID& method : {M_AddProfile, M_RemoveProfile}) {
    const ScopedErrorContext context;
    InvokeDef(windows_.Get(), method, DaValue());
    EXPECT_TRUE(context.HasError()) << method.ToString();
  }
  EXPECT_EQ(Windows().GetCount(), 0);
}

}  // namespace
}  // namespace qv
