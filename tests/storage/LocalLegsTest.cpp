// The legs of local drives and network servers over a drive manager with
// fixed records: "/", "/home", a removable FAT stick and a mounted share.
#include <gtest/gtest.h>

#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/LocationKeys.h"
#include "storage/locations/StartUpDriveLeg.h"
#include "tests/storage/LocationTestSupport.h"

namespace qv::test {
namespace {

// Checks how drive and server legs are parsed, shown as text, bound to a volume and copied,
// against fake device records instead of the machine's real mounts. The fixture fills the records
// and opens one error context before each test. Tests then parse a text into a leg, or build a
// location from legs, and compare texts, recorded keys and device ids. Some tests edit the records
// halfway, and the next call on the same leg or path must answer by the new state. A derived
// fixture adds a base folder, from which the start-up drive leg finds its mount.
class LocalLegsTest : public ::testing::Test {
 protected:
  LocalLegsTest() {
    // The first three values are the volume's serial number, its size in bytes and its label. The
    // label decides the display form: "system" makes this drive show as "system (/)", while
    // "/home", with an empty label, shows as its bare path.
    drives.Add("/", {0x1111, 500000000000, "system", DriveKind::Fixed, DriveOrigin::StartUp});
    drives.Add("/home", {0x2222, 900000000000, "", DriveKind::Fixed, DriveOrigin::StartUp});
    drives.Add("/media/me/STICK",
               {0x1234ABCD, 8000000000, "STICK", DriveKind::Removable, DriveOrigin::StartUp});
    drives.Add("/mnt/share", {0, 0, "", DriveKind::Network, DriveOrigin::StartUp});
  }

  // A drive-letter leg parsed from the text, with its remainder and what it recorded.
  struct Parsed {
    bool accepted;
    std::string remainder;
    std::vector<std::string> defined;
  };
  // Passes null for the lists of further legs and their keys, so it suits only legs that parse
  // into themselves, as drive legs do here. The server test calls ParseFromString directly because
  // a share becomes a leg of its own.
  Parsed Parse(CPathBase* leg, std::string_view text) {
    CTTPtr<CUnivList> defined = MakeNewObject<CUnivList>();
    Parsed parsed;
    parsed.accepted =
        leg->ParseFromString(text, nullptr, nullptr, defined.Peek(), parsed.remainder);
    parsed.defined = KeysOf(defined.Peek());
    return parsed;
  }

  FakeDeviceRecords drives;
  // Lives as long as the test, so a HasError check at the end covers every call made since the
  // start, not just the last one.
  ScopedErrorContext context;
};

TEST_F(LocalLegsTest, TheClassOfAPathComesFromTheRecordOfItsMount) {
  const std::pair<const char*, CID> cases[] = {
      {"/etc/hosts", CFixedDriveLetter::ClassKey()},
      {"/home/me/Photos", CFixedDriveLetter::ClassKey()},
      {"/homework", CFixedDriveLetter::ClassKey()},
      {"/media/me/STICK/DCIM", CRemovableDriveLetterLeg::ClassKey()},
      {"/media/me/STICK", CRemovableDriveLetterLeg::ClassKey()},
      {"/mnt/share/docs/", CMappedDriveLetterLeg::ClassKey()},
  };
  for (const auto& [path, classKey] : cases) EXPECT_EQ(DriveLegClassOfPath(path), classKey) << path;
  // With no record for "/", nothing covers "/etc/hosts" any more. The answer is then the general
  // drive-letter class, and this is not an error.
  drives.drives.erase("/");
  EXPECT_EQ(DriveLegClassOfPath("/etc/hosts"), CDriveLetterLegNoCase::ClassKey());
  // A fixed disk that arrived while the application runs is removable.
  drives.drives["/home"].origin = DriveOrigin::Arrival;
  EXPECT_EQ(DriveLegClassOfPath("/home/me"), CRemovableDriveLetterLeg::ClassKey());
  // Has to come before the records are taken away below, since that look-up reports an error into
  // the same context.
  EXPECT_FALSE(context.HasError());
  NoDeviceRecords none;
  EXPECT_TRUE(DriveLegClassOfPath("/home").IsNull());
  EXPECT_TRUE(context.HasError());
}

TEST_F(LocalLegsTest, ParsingAPathTakesItsMountAndHandsBackTheNames) {
  struct Case {
    const char* text;
    const char* mountPoint;
    const char* remainder;
  };
  // The longest mount that ends at a name boundary wins: "/home/me/Photos" gives "/home" and
  // "me/Photos", but "/homework/x" belongs to "/" because "/home" ends inside a name. The
  // separator after the mount is dropped, and a backslash stays part of a name. In a display form
  // the mount is read from the parentheses: the last case is accepted though no record has that
  // mount, and the parentheses in its label, mount and "x (1)" do not mislead the parser.
  const Case cases[] = {
      {"/home/me/Photos", "/home", "me/Photos"},
      {"/etc/hosts", "/", "etc/hosts"},
      {"/", "/", ""},
      {"/media/me/STICK", "/media/me/STICK", ""},
      {"/media/me/STICK/", "/media/me/STICK", ""},
      {"/media/me/STICK/DCIM/a\\b", "/media/me/STICK", "DCIM/a\\b"},
      {"/homework/x", "/", "homework/x"},
      // The display forms, as the text of a location shows them.
      {"STICK (/media/me/STICK)/DCIM", "/media/me/STICK", "DCIM"},
      {"STICK (/media/me/STICK)", "/media/me/STICK", ""},
      {"My (old) disk (/media/me/My (old) disk)/x (1)/y", "/media/me/My (old) disk", "x (1)/y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new leg for each case, so that no text or binding from the case before can make a check
    // pass. The class need not match the drive's kind: the removable stick parses into a
    // fixed-drive leg too.
    CTTPtr<CFixedDriveLetter> leg = MakeNewObject<CFixedDriveLetter>();
    const Parsed parsed = Parse(leg.Peek(), c.text);
    ASSERT_TRUE(parsed.accepted);
    EXPECT_EQ(leg->Text(), c.mountPoint);
    EXPECT_EQ(parsed.remainder, c.remainder);
    // Both forms name the drive by their text.
    EXPECT_EQ(parsed.defined, std::vector<std::string>{"m_sAsStringPtr"});
    // Parsing a path only names the drive; tying the leg to the volume is a separate step.
    EXPECT_FALSE(leg->IsBound());
  }
  // Refused are an empty text, a relative path, a display form whose parentheses hold no absolute
  // path, and a URL.
  for (const char* refused : {"", "home/me", "STICK (media)", "ftp://host/x"})
    EXPECT_FALSE(Parse(MakeNewObject<CDriveLetterLegNoCase>().Peek(), refused).accepted) << refused;
}

TEST_F(LocalLegsTest, TextsAndDisplayForms) {
  CTTPtr<CCombinedPath> stick =
      LocationOf({NewTextLeg<CRemovableDriveLetterLeg>("/media/me/STICK").Peek(),
                  NewTextLeg<CFileOrFolderNameLegNoCase>("DCIM").Peek()});
  EXPECT_EQ(PlainText(stick.Peek()), "/media/me/STICK/DCIM");
  EXPECT_EQ(DisplayText(stick.Peek()), "STICK (/media/me/STICK)/DCIM");
  CTTPtr<CCombinedPath> home = LocationOf({NewTextLeg<CFixedDriveLetter>("/home").Peek(),
                                           NewTextLeg<CFileOrFolderNameLegNoCase>("me").Peek()});
  EXPECT_EQ(DisplayText(home.Peek()), "/home/me");
  CTTPtr<CCombinedPath> root = LocationOf({NewTextLeg<CFixedDriveLetter>("/").Peek(),
                                           NewTextLeg<CFileOrFolderNameLegNoCase>("etc").Peek()});
  // The root mount already ends in a slash, so joining must not add a second one and give "//etc".
  EXPECT_EQ(PlainText(root.Peek()), "/etc");
  EXPECT_EQ(DisplayText(root.Peek()), "system (/)/etc");
  // The display form reads back to the same drive and names.
  CTTPtr<CFixedDriveLetter> reparsed = MakeNewObject<CFixedDriveLetter>();
  const Parsed parsed = Parse(reparsed.Peek(), DisplayText(root.Peek()));
  EXPECT_EQ(reparsed->Text(), "/");
  EXPECT_EQ(parsed.remainder, "etc");
  EXPECT_EQ(PlainText(MakeNewObject<CDriveLetterLegNoCase>().Peek()), "");
}

TEST_F(LocalLegsTest, ABoundDriveFollowsItsVolume) {
  CTTPtr<CRemovableDriveLetterLeg> leg = NewTextLeg<CRemovableDriveLetterLeg>("/media/me/STICK");
  EXPECT_EQ(leg->GetMember(m_nBindDeviceState).GetInt(), 0);
  // Writing 1 to the member binds the leg: it looks up the record of its mount point and takes
  // over serial number, size and label, from which the device id is made.
  leg->LSet(m_nBindDeviceState, 1);
  ASSERT_TRUE(leg->IsBound());
  EXPECT_EQ(leg->GetMember(m_nBindDeviceState).GetInt(), 1);
  EXPECT_EQ(leg->m_nVolumeSerialNumber, 0x1234ABCD);
  EXPECT_EQ(leg->m_nVolumeSize, 8000000000);
  EXPECT_EQ(leg->VolumeLabel(), "STICK");
  EXPECT_EQ(leg->DeviceID(), MakeDeviceID(0x1234ABCD, 8000000000, "STICK"));
  EXPECT_TRUE(leg->IsAttributesDefine());

  CTTPtr<CCombinedPath> location =
      LocationOf({leg.Peek(), NewTextLeg<CFileOrFolderNameLegNoCase>("DCIM").Peek()});
  // Maps a device id to where that volume is mounted now. A bound leg asks for this each time its
  // text is needed, so the location's text moves from "/media/me/STICK" to "/run/media/me/STICK"
  // without the leg being touched. Once the entry is gone, the text falls back to "Bound drive:".
  drives.mountedAt[leg->DeviceID()] = "/media/me/STICK";
  EXPECT_EQ(PlainText(location.Peek()), "/media/me/STICK/DCIM");
  drives.mountedAt[leg->DeviceID()] = "/run/media/me/STICK";
  EXPECT_EQ(PlainText(location.Peek()), "/run/media/me/STICK/DCIM");
  drives.mountedAt.clear();
  EXPECT_EQ(PlainText(location.Peek()), "Bound drive:/DCIM");
  EXPECT_EQ(DisplayText(location.Peek()), "Bound drive:/DCIM");

  // Writing anything but 1 unbinds it; the text is the mount point again.
  leg->LSet(m_nBindDeviceState, 0);
  EXPECT_FALSE(leg->IsBound());
  EXPECT_EQ(leg->m_nVolumeSerialNumber, 0);
  EXPECT_EQ(leg->VolumeLabel(), "");
  EXPECT_EQ(leg->DeviceID(), CID());
  // The location shares the leg, so unbinding shows here at once. The path is the one the leg was
  // created with, not the last place the volume was mounted.
  EXPECT_EQ(PlainText(location.Peek()), "/media/me/STICK/DCIM");
  EXPECT_FALSE(context.HasError());
}

TEST_F(LocalLegsTest, BindingNeedsARecordedMountPoint) {
  CTTPtr<CFixedDriveLetter> unknown = NewTextLeg<CFixedDriveLetter>("/media/other");
  // A mount point without a record, a leg without text and the bare bound form all just return
  // false. Only a missing drive manager, tested further down, is reported as an error.
  EXPECT_FALSE(unknown->SetCharacteristics());
  EXPECT_FALSE(unknown->IsBound());
  EXPECT_FALSE(MakeNewObject<CFixedDriveLetter>()->SetCharacteristics());
  EXPECT_FALSE(NewTextLeg<CFixedDriveLetter>("Bound drive:")->SetCharacteristics());
  EXPECT_FALSE(context.HasError());
  NoDeviceRecords none;
  EXPECT_FALSE(NewTextLeg<CFixedDriveLetter>("/home")->SetCharacteristics());
  EXPECT_TRUE(context.HasError());
  context.ReleaseError();
  // A bound leg cannot tell its text without the drive manager.
  CTTPtr<CFixedDriveLetter> bound = MakeNewObject<CFixedDriveLetter>();
  // A state of 0 makes the leg count as bound without any volume having been read.
  bound->m_nPathDefinedState = 0;
  EXPECT_EQ(PlainText(bound.Peek()), "<none>");
}

TEST_F(LocalLegsTest, AVolumeLabelledWithAnAmpersandIsKnownByItsLabelAlone) {
  drives.Add("/media/me/&BACKUP",
             {0x5555, 64000000000, "&BACKUP", DriveKind::Removable, DriveOrigin::StartUp});
  CTTPtr<CRemovableDriveLetterLeg> leg = NewTextLeg<CRemovableDriveLetterLeg>("/media/me/&BACKUP");
  ASSERT_TRUE(leg->SetCharacteristics());
  // The record holds 0x5555 and 64000000000, but binding leaves both fields at 0 and builds the id
  // from the label alone. The label is also enough for the leg to be complete.
  EXPECT_EQ(leg->m_nVolumeSerialNumber, 0);
  EXPECT_EQ(leg->m_nVolumeSize, 0);
  EXPECT_EQ(leg->DeviceID(), MakeDeviceID(std::nullopt, std::nullopt, "&BACKUP"));
  EXPECT_TRUE(leg->IsAttributesDefine());
}

TEST_F(LocalLegsTest, TheBoundFormKeepsTheVolume) {
  CTTPtr<CFixedDriveLetter> leg = NewTextLeg<CFixedDriveLetter>("/media/me/STICK");
  ASSERT_TRUE(leg->SetCharacteristics());
  const CID device = leg->DeviceID();
  // Both texts go to the same leg, so the second pass also shows that the first kept the binding.
  // The prefix is matched without regard to case, the slash after it is optional, and no key is
  // recorded because the leg takes nothing new from the text.
  for (const char* text : {"Bound drive:/DCIM", "bound DRIVE:DCIM"}) {
    const Parsed parsed = Parse(leg.Peek(), text);
    ASSERT_TRUE(parsed.accepted) << text;
    EXPECT_EQ(parsed.remainder, "DCIM");
    EXPECT_TRUE(parsed.defined.empty());
    EXPECT_TRUE(leg->IsBound());
    EXPECT_EQ(leg->DeviceID(), device);
  }
  EXPECT_TRUE(Parse(leg.Peek(), "Bound drive:").remainder.empty());
  // A path unbinds it.
  EXPECT_TRUE(Parse(leg.Peek(), "/home/me").accepted);
  EXPECT_FALSE(leg->IsBound());
  EXPECT_EQ(leg->DeviceID(), CID());
}

TEST_F(LocalLegsTest, Completeness) {
  EXPECT_FALSE(MakeNewObject<CFixedDriveLetter>()->IsAttributesDefine());
  EXPECT_TRUE(NewTextLeg<CFixedDriveLetter>("/")->IsAttributesDefine());
  // An unbound leg is complete once it has a text. A bound one needs something of its volume
  // instead: "/" no longer counts here, and a size alone suffices.
  CTTPtr<CFixedDriveLetter> bound = NewTextLeg<CFixedDriveLetter>("/");
  bound->m_nPathDefinedState = 0;
  EXPECT_FALSE(bound->IsAttributesDefine());
  bound->m_nVolumeSize = 1;
  EXPECT_TRUE(bound->IsAttributesDefine());
}

TEST_F(LocalLegsTest, ACopyAndAReadLegKeepTheDeviceID) {
  CTTPtr<CRemovableDriveLetterLeg> leg = NewTextLeg<CRemovableDriveLetterLeg>("/media/me/STICK");
  ASSERT_TRUE(leg->SetCharacteristics());
  CTTPtr<CRemovableDriveLetterLeg> copy = MakeNewObject<CRemovableDriveLetterLeg>();
  // The copy starts empty and gets its binding from this call alone, without looking at the drive
  // records.
  copy->CopyFromOther(leg.Peek());
  EXPECT_EQ(copy->DeviceID(), leg->DeviceID());
  EXPECT_TRUE(copy->IsBound());
}

TEST_F(LocalLegsTest, ServerTexts) {
  struct Case {
    const char* text;
    bool accepted;
    const char* server;
    const char* share;
    const char* remainder;
  };
  // A null share means that no share leg is expected. `\\nas\music\rock\70s` splits into server
  // "nas", a leg for "music" and the remainder `rock\70s`. A backslash after the share is dropped,
  // but one after the server with no share behind it is refused. For refused texts the other
  // columns are not compared.
  const Case cases[] = {
      {"\\\\nas", true, "nas", nullptr, ""},
      {"\\\\nas\\", false, "nas", nullptr, ""},
      {"\\\\nas\\music", true, "nas", "music", ""},
      {"\\\\nas\\music\\", true, "nas", "music", ""},
      {"\\\\nas\\music\\rock\\70s", true, "nas", "music", "rock\\70s"},
      {"\\\\", true, "", nullptr, ""},
      {"\\nas", false, "", nullptr, ""},
      {"/mnt/share", false, "", nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CTTPtr<CServerNameLegNoCase> server = MakeNewObject<CServerNameLegNoCase>();
    // The first list receives the legs added after the server, the second one key list for each
    // added leg, and the third the server's own keys.
    CTTPtr<CUnivList> legs = MakeNewObject<CUnivList>(), lists = MakeNewObject<CUnivList>(),
                      own = MakeNewObject<CUnivList>();
    std::string remainder;
    ASSERT_EQ(server->ParseFromString(c.text, legs.Peek(), lists.Peek(), own.Peek(), remainder),
              c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(server->Text(), c.server);
    EXPECT_EQ(remainder, c.remainder);
    const std::vector<CPathBasePtr> added = LegsOf(legs.Peek());
    if (!c.share) {
      EXPECT_TRUE(added.empty());
      // The server's text is set even so; its key is recorded only when a share follows.
      EXPECT_TRUE(KeysOf(own.Peek()).empty());
      continue;
    }
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].Peek()->GetClassKey(), CSharepointLegNoCase::ClassKey());
    EXPECT_EQ(PlainText(added[0].Peek()), c.share);
    EXPECT_EQ(KeysOf(own.Peek()), std::vector<std::string>{"m_sAsStringPtr"});
    ASSERT_EQ(lists.Peek()->GetItemCount(), 1);
    auto* shareDefined = dynamic_cast<CUnivList*>(lists.Peek()->GetHead().GetPtr());
    EXPECT_EQ(KeysOf(shareDefined), std::vector<std::string>{"m_sAsStringPtr"});
  }
}

// Makes "/" the start-up mount by setting the base folder. That setting is global to the thread
// and outlives the test, so the old value is saved before the change and put back at the end.
class StartUpDriveTest : public LocalLegsTest {
 protected:
  StartUpDriveTest() : previousBase_(CThreadGlobals::Instance().BaseFolder()) {
    CThreadGlobals::Instance().SetBaseFolder("/");
  }
  ~StartUpDriveTest() override { CThreadGlobals::Instance().SetBaseFolder(previousBase_); }

 private:
  std::string previousBase_;
};

TEST_F(StartUpDriveTest, TheStartUpDriveIsTheMountOfTheBaseFolder) {
  CTTPtr<CStartUpDriveLegNoCase> leg = MakeNewObject<CStartUpDriveLegNoCase>();
  EXPECT_EQ(leg->MountPoint(), "/");
  EXPECT_EQ(PlainText(leg.Peek()), "/");
  EXPECT_EQ(DisplayText(leg.Peek()), "system (/)");
  EXPECT_TRUE(leg->IsDeviceLeg());
  EXPECT_TRUE(leg->IsAttributesDefine());
  CTTPtr<CCombinedPath> location =
      LocationOf({leg.Peek(), NewTextLeg<CFileOrFolderNameLegNoCase>("opt").Peek()});
  EXPECT_EQ(PlainText(location.Peek()), "/opt");
  EXPECT_EQ(DisplayText(location.Peek()), "system (/)/opt");

  for (const auto& [text, remainder] : std::vector<std::pair<const char*, const char*>>{
           {"/opt/app", "opt/app"}, {"/", ""}, {"system (/)/opt", "opt"}}) {
    // The leg stores no path, so a text is accepted only if its mount is the start-up mount, and
    // no key is recorded. The stick's display form names another mount and is refused below.
    const Parsed parsed = Parse(leg.Peek(), text);
    EXPECT_TRUE(parsed.accepted) << text;
    EXPECT_EQ(parsed.remainder, remainder) << text;
    EXPECT_TRUE(parsed.defined.empty());
  }
  EXPECT_FALSE(Parse(leg.Peek(), "STICK (/media/me/STICK)/x").accepted);
  EXPECT_FALSE(Parse(leg.Peek(), "opt").accepted);
}

TEST_F(StartUpDriveTest, ALegWithoutAStartUpMountHasNoText) {
  CThreadGlobals::Instance().SetBaseFolder("");
  CTTPtr<CStartUpDriveLegNoCase> leg = MakeNewObject<CStartUpDriveLegNoCase>();
  EXPECT_EQ(PlainText(leg.Peek()), "");
  EXPECT_EQ(DisplayText(leg.Peek()), "<none>");
  EXPECT_FALSE(Parse(leg.Peek(), "/x").accepted);
}

}  // namespace
}  // namespace qv::test
