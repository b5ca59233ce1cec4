// Environment variables, special folders and the date legs: what they resolve
// to with the environment and the user-dirs files of the test, and their
// texts on a fixed clock.
#include <gtest/gtest.h>

#include <fstream>

#include "framework/errors/ErrorReporting.h"
#include "platform/FileTime.h"
#include "platform/LocalTime.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/PathDefinitions.h"
#include "storage/locations/VariableLegs.h"
#include "tests/storage/LocationTestSupport.h"
#include "tests/support/ScratchHome.h"

namespace qv::test {
namespace {

// Each test gets a scratch home for its environment and folder files, and fake drive records that
// decide which paths count as devices. DeviceLeg parses a text the way a user would write it, and
// the tests then examine the leg that comes out.
class VariableLegsTest : public ::testing::Test {
 protected:
  // With "/" and "/media/A" both registered, a path below /media/A belongs to that drive and not
  // to the root. The shared folders variable names a file that does not exist yet; DesktopFolders
  // writes it halfway through.
  VariableLegsTest() {
    drives.Add("/", {1, 1, "", DriveKind::Fixed, DriveOrigin::StartUp});
    drives.Add("/media/A", {5, 5, "A", DriveKind::Fixed, DriveOrigin::StartUp});
    home.Set("QUELVAR_SHARED_DIRS", home / "shared-dirs.dirs");
  }

  static void Write(const std::string& file, const std::string& text) {
    std::ofstream(file) << text;
  }

  // The first leg of the text's device location.
  static CPathBasePtr DeviceLeg(const std::string& text) {
    CPathBasePtr device;
    CPathBasePtr rest;
    CTTPtr<CUnivList> lists;
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed parse is only
    // recorded here and the text is added to tell which case it was.
    EXPECT_TRUE(CFuncPathDefinitions::ParsePathFromString(text, device, lists, rest)) << text;
    return CPathBasePtr(GetDeviceLegOfPath(device.Peek()));
  }

  static std::string ResolvedText(CPathBase* leg) {
    auto* variable = dynamic_cast<CVariableLeg*>(leg);
    return variable && variable->ResolvedPath() ? PlainText(variable->ResolvedPath()) : "<none>";
  }

  ScratchHome home;
  ScopedErrorContext errors;
  FakeDeviceRecords drives;
};

TEST_F(VariableLegsTest, EnvironmentVariables) {
  struct Case {
    std::string text;
    // nullopt unsets the variable and "" sets it to nothing; both are expected to leave the leg
    // unresolved.
    std::optional<std::string> value;
    bool resolved;
    std::string shown;     // its text
    std::string location;  // what it resolved to
    int32_t deviceKind;
    // True only where the value is a whole device: /media/A is one, while /media/A/x lies below
    // it, although both have the kind 21.
    bool deviceLeg;
  };
  // The third case traces the clean-up of a value: the outer spaces, the quotes and the final
  // slash go, which leaves /media/A/x. A backslash is no separator, so two\words stays one piece.
  const Case cases[] = {
      {"%QV_VAR%", std::nullopt, false, "%QV_VAR%", "<none>", 25, false},
      {"%QV_VAR%", "", false, "%QV_VAR%", "<none>", 25, false},
      {"%QV_VAR%", " \"/media/A/x/\" ", true, "/media/A/x", "/media/A/x", 21, false},
      {"%QV_VAR%", "/media/A", true, "/media/A", "/media/A", 21, true},
      {"%QV_VAR%", "two\\words", true, "two\\words", "two\\words", 24, false},
      {"%QV_VAR%", "ftp://host", true, "ftp://host", "ftp://host", 4, true},
      // Names are looked up exactly as written.
      {"%qv_var%", "/media/A", false, "%qv_var%", "<none>", 25, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " = " + c.value.value_or("<unset>"));
    home.Set("QV_VAR", c.value);
    const CPathBasePtr leg = DeviceLeg(c.text);
    auto* variable = dynamic_cast<CSystemVariableLegNoCase*>(leg.Peek());
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->IsResolved(), c.resolved);
    EXPECT_TRUE(variable->IsVariableLeg());
    EXPECT_EQ(PlainText(variable), c.shown);
    // The display text keeps what was written even when resolved, while the plain text above
    // changes to the value.
    EXPECT_EQ(DisplayText(variable), c.text);
    EXPECT_EQ(ResolvedText(variable), c.location);
    EXPECT_EQ(variable->GetDeviceKind(), c.deviceKind);
    EXPECT_EQ(variable->IsDeviceLeg(), c.deviceLeg);
  }
}

TEST_F(VariableLegsTest, AResolvedVariableExpandsWhenAppendedSo) {
  home.Set("QV_VAR", "/media/A/x");
  const CPathBasePtr leg = DeviceLeg("%QV_VAR%");
  // Passing true replaces the variable by the legs of its value, here the drive /media/A and the
  // folder x, hence two. Passing false keeps the variable itself as a single leg.
  CTTPtr<CCombinedPath> expanded = LocationOf({});
  ASSERT_TRUE(expanded->AddPathLegImpl(leg.Peek(), true));
  EXPECT_EQ(expanded->m_lLegs->GetItemCount(), 2u);
  EXPECT_EQ(PlainText(expanded.Peek()), "/media/A/x");
  CTTPtr<CCombinedPath> kept = LocationOf({});
  ASSERT_TRUE(kept->AddPathLegImpl(leg.Peek(), false));
  EXPECT_EQ(kept->m_lLegs->GetItemCount(), 1u);
}

TEST_F(VariableLegsTest, VariablesThatNameThemselvesEndUnresolved) {
  // The first pair makes QV_A name itself; the second makes QV_A and QV_B name each other.
  for (const auto& [a, b] : {std::pair<std::string, std::string>{"%QV_A%/x", "unused"},
                             std::pair<std::string, std::string>{"%QV_B%", "%QV_A%"}}) {
    SCOPED_TRACE(a);
    home.Set("QV_A", a);
    home.Set("QV_B", b);
    CPathBasePtr leg = DeviceLeg("%QV_A%");
    int depth = 0;
    // Follows the chain by hand, counting resolved legs until one is unresolved. The next leg is
    // fetched from the current one before the assignment lets go of it.
    while (auto* variable = dynamic_cast<CVariableLeg*>(leg.Peek())) {
      if (!variable->IsResolved()) break;
      ++depth;
      leg = CPathBasePtr(GetDeviceLegOfPath(variable->ResolvedPath()));
    }
    // Resolution must stop after eight nested steps, or parsing a variable that names itself would
    // never end.
    EXPECT_EQ(depth, 8);
    ASSERT_NE(leg.Peek(), nullptr);
    EXPECT_TRUE(PlainText(leg.Peek()) == "%QV_A%" || PlainText(leg.Peek()) == "%QV_B%");
  }
}

TEST_F(VariableLegsTest, DesktopFolders) {
  // The $HOME prefix expands and a final slash is dropped, but a relative folder is not accepted,
  // so <my video> remains unresolved below.
  Write(home.ConfigFolder() + "/user-dirs.dirs",
        "# written by the test\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
        "XDG_MUSIC_DIR=\"/media/A/Music/\"\n"
        "XDG_VIDEOS_DIR=relative\n");
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"<My Documents>", home.Home() + "/Docs"},
      {"<my documents>", home.Home() + "/Docs"},
      {"<my music>", "/media/A/Music"},
      {"<my video>", "<my video>"},
      {"<desktop>", "<desktop>"},
      {"<documents>", "<documents>"},
      {"<all music>", "<all music>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PlainText(DeviceLeg(c.text).Peek()), c.shown);
    EXPECT_EQ(DisplayText(DeviceLeg(c.text).Peek()), c.text);
  }
  Write(home / "shared-dirs.dirs", "XDG_MUSIC_DIR=\"/media/A/Shared Music\"\n");
  // The same text was unresolved a moment ago, so the missing file must not be remembered: a newly
  // parsed leg reads the folder file as it is now.
  EXPECT_EQ(PlainText(DeviceLeg("<all music>").Peek()), "/media/A/Shared Music");
  EXPECT_EQ(DeviceLeg("<All Music>")->GetDeviceKind(), 21);
  EXPECT_EQ(DeviceLeg("<my video>")->GetDeviceKind(), 26);
}

TEST_F(VariableLegsTest, AReadLegResolvesItsName) {
  home.Set("QV_VAR", "/media/A/x");
  CTTPtr<CSystemVariableLegNoCase> leg = NewTextLeg<CSystemVariableLegNoCase>("QV_VAR");
  // A leg built with its name already in place has not looked the name up; SetValue does that, and
  // CopyFromOther hands the resolved path on to the copy.
  EXPECT_FALSE(leg->IsResolved());
  CPathBasePtr copy(CreateObjectByClassKey(CSystemVariableLegNoCase::ClassKey()));
  leg->SetValue(StringOf("QV_VAR"));
  EXPECT_TRUE(leg->IsResolved());
  copy->CopyFromOther(leg.Peek());
  EXPECT_EQ(PlainText(copy.Peek()), "/media/A/x");
  EXPECT_EQ(ResolvedText(copy.Peek()), "/media/A/x");
}

// Month, day, hour and minute are all single digits, so the expected texts show which legs pad
// with zeros (09-05) and which do not (3).
uint64_t FixedMorning() {
  uint64_t time = 0;
  LocalCalendarToFileTime(CalendarTime{2025, 3, 3, 9, 5, 0, 0}, time);
  return time;
}

uint64_t OutOfRange() { return ~uint64_t{0}; }

TEST_F(VariableLegsTest, DateLegsOnAFixedClock) {
  home.Set("TZ", "UTC");
  // The C library takes up a changed TZ through tzset, and the fixed time is built from a local
  // calendar time.
  tzset();
  const DateLegClock previous = SetDateLegClock(&FixedMorning);
  struct Case {
    const char* name;
    const char* value;
  };
  for (const Case c :
       {Case{"date", "2025-03-03"}, Case{"time", "09-05"}, Case{"datetime", "2025-03-03 09-05"},
        Case{"day", "3"}, Case{"month", "3"}, Case{"year", "2025"}}) {
    SCOPED_TRACE(c.name);
    CPathBasePtr leg(CreateObjectByClassKey(GetVariableLegClassByName(c.name)));
    ASSERT_NE(leg.Peek(), nullptr);
    EXPECT_EQ(PlainText(leg.Peek()), "<none>");
    EXPECT_EQ(DisplayText(leg.Peek()), "<" + std::string(c.name) + ">");
    EXPECT_TRUE(leg->IsAttributesDefine());
    EXPECT_FALSE(leg->IsDeviceLeg());
    leg->Refresh();
    EXPECT_EQ(PlainText(leg.Peek()), c.value);
    // The identity must outlast a change of the text, so it is taken before the clock moves and
    // compared after the second Refresh.
    const CID identity = leg->GetLegID();
    SetDateLegClock(&OutOfRange);
    leg->Refresh();
    EXPECT_NE(PlainText(leg.Peek()), c.value);
    EXPECT_EQ(leg->GetLegID(), identity);
    // The next leg in the loop needs the fixed clock again for its own expected text.
    SetDateLegClock(&FixedMorning);
  }
  SetDateLegClock(previous);
  home.Set("TZ", std::nullopt);
  tzset();
}

}  // namespace
}  // namespace qv::test
