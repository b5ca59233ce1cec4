// Locations as lists of legs: their texts, completeness, appending, identity
// and kinds.
#include <gtest/gtest.h>

#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/KeyConversions.h"
#include "storage/locations/ArchiveLegs.h"
#include "storage/locations/CloudLegs.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/LegIdentity.h"
#include "storage/locations/ServerLegs.h"
#include "storage/locations/StartUpDriveLeg.h"
#include "storage/locations/VariableLegs.h"
#include "tests/storage/LocationTestSupport.h"

namespace qv::test {
namespace {

// These shorthands keep the tables below readable. A call makes a new leg, so two Name("x") are
// different objects with equal text.
CTTPtr<CFileOrFolderNameLegNoCase> Name(std::string_view text) {
  return NewTextLeg<CFileOrFolderNameLegNoCase>(text);
}
CTTPtr<CFixedDriveLetter> Drive(std::string_view mountPoint) {
  return NewTextLeg<CFixedDriveLetter>(mountPoint);
}
CTTPtr<CServerNameLegNoCase> Server(std::string_view name) {
  return NewTextLeg<CServerNameLegNoCase>(name);
}
CTTPtr<CSharepointLegNoCase> Share(std::string_view name) {
  return NewTextLeg<CSharepointLegNoCase>(name);
}

// gtest builds a new fixture for each test, so an error left in the context by one test can't
// reach the next. Tests that expect an error, or don't care about one, open a further context in
// their own body.
class CombinedPathTest : public ::testing::Test {
 protected:
  FakeDeviceRecords drives;
  ScopedErrorContext context;
};

TEST_F(CombinedPathTest, AnEmptyLocation) {
  // A new location has no leg list, which differs from the list without legs used further down:
  // this one has no text, while the other has an empty text.
  CTTPtr<CCombinedPath> noList = MakeNewObject<CCombinedPath>();
  std::string text = "kept";
  EXPECT_FALSE(noList->GetAsString(text));
  // A false return leaves the caller's string untouched, which is why it starts out as "kept"
  // instead of empty.
  EXPECT_EQ(text, "kept");
  EXPECT_FALSE(noList->IsAttributesDefine());
  EXPECT_FALSE(noList.Peek()->m_lLegs.Peek());
  EXPECT_EQ(GetPathDeviceKind(noList.Peek()), 0);

  CTTPtr<CCombinedPath> emptyList = LocationOf({});
  EXPECT_EQ(PlainText(emptyList.Peek()), "");
  EXPECT_FALSE(emptyList->IsAttributesDefine());
  EXPECT_EQ(GetPathDeviceKind(emptyList.Peek()), 0);
  EXPECT_EQ(emptyList->GetDeviceKind(), 0);
  // With no first leg to ask, the separator falls back to the backslash.
  EXPECT_EQ(std::string(emptyList->GetSeparator()), "\\");
  EXPECT_EQ(GetDeviceLegOfPath(emptyList.Peek()), nullptr);
}

TEST_F(CombinedPathTest, JoinedTexts) {
  // The two expected texts differ only where the first leg is a server: the plain text starts with
  // its two backslashes and the other one drops them. The separator also follows the first leg, a
  // slash after a drive and a backslash after a server or when there is no device leg.
  struct Case {
    const char* what;
    CTTPtr<CCombinedPath> location;
    const char* plain;
    const char* withoutPrefix;
  };
  // A mount point that already ends in the separator gets no second one: "/" and "home" give
  // "/home", while "/media/usb" and "Photos" need a slash between them. An empty text and a
  // missing text also differ: Name("") still brings its separator, but a leg without a string
  // object brings neither text nor separator.
  const Case cases[] = {
      {"root mount", LocationOf({Drive("/").Peek(), Name("home").Peek(), Name("me").Peek()}),
       "/home/me", "/home/me"},
      {"other mount", LocationOf({Drive("/media/usb").Peek(), Name("Photos").Peek()}),
       "/media/usb/Photos", "/media/usb/Photos"},
      {"backslash is a name character", LocationOf({Drive("/").Peek(), Name("a\\b").Peek()}),
       "/a\\b", "/a\\b"},
      {"empty name leg keeps the separator",
       LocationOf({Drive("/media/usb").Peek(), Name("").Peek()}), "/media/usb/", "/media/usb/"},
      {"root alone", LocationOf({Drive("/").Peek()}), "/", "/"},
      {"server and share",
       LocationOf({Server("nas").Peek(), Share("music").Peek(), Name("rock").Peek()}),
       "\\\\nas\\music\\rock", "nas\\music\\rock"},
      {"server alone", LocationOf({Server("nas").Peek()}), "\\\\nas", "nas"},
      {"names without a device leg", LocationOf({Name("a").Peek(), Name("b").Peek()}), "a\\b",
       "a\\b"},
      {"a leg without text adds nothing",
       LocationOf({Name("a").Peek(), MakeNewObject<CFileOrFolderNameLegNoCase>().Peek(),
                   Name("b").Peek()}),
       "a\\b", "a\\b"},
  };
  for (const Case& c : cases) {
    // Names the row in the output, because two expectations share one loop body.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PlainText(c.location.Peek()), c.plain);
    EXPECT_EQ(TextWithoutPrefix(c.location.Peek()), c.withoutPrefix);
  }
  // Skipping a leg without text is normal joining and must not be reported as an error.
  EXPECT_FALSE(context.HasError());
}

TEST_F(CombinedPathTest, Completeness) {
  // The rows show how far the check looks. A drive needs a text, and a name after it must not be
  // empty. A server is incomplete until a share leg with text follows, so "nas" plus an ordinary
  // name leg doesn't count. From the third leg on nothing is examined, so an empty name there
  // still passes.
  struct Case {
    const char* what;
    CTTPtr<CCombinedPath> location;
    bool defined;
  };
  const Case cases[] = {
      {"drive and name", LocationOf({Drive("/").Peek(), Name("x").Peek()}), true},
      {"drive and empty name", LocationOf({Drive("/").Peek(), Name("").Peek()}), false},
      {"drive without text", LocationOf({MakeNewObject<CFixedDriveLetter>().Peek()}), false},
      {"server alone", LocationOf({Server("nas").Peek()}), false},
      {"server and share", LocationOf({Server("nas").Peek(), Share("music").Peek()}), true},
      {"server and empty share", LocationOf({Server("nas").Peek(), Share("").Peek()}), false},
      {"server and a name leg", LocationOf({Server("nas").Peek(), Name("music").Peek()}), false},
      {"a third leg is not looked at",
       LocationOf({Server("nas").Peek(), Share("music").Peek(), Name("").Peek()}), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.location.Peek()->IsAttributesDefine(), c.defined) << c.what;
}

TEST_F(CombinedPathTest, ALocationIsNeverAppendedToItself) {
  CTTPtr<CCombinedPath> location = LocationOf({Drive("/").Peek(), Name("x").Peek()});
  {
    // The refusal is expected to report an error, so it gets a context of its own that ends with
    // this block.
    ScopedErrorContext refused;
    EXPECT_FALSE(location->AddRelativePathImpl(location.Peek(), false));
    EXPECT_TRUE(refused.HasError());
  }
  // The text is still "/x", so the refusal came before any leg was added.
  EXPECT_EQ(PlainText(location.Peek()), "/x");

  CTTPtr<CCombinedPath> rest = LocationOf({Name("a").Peek(), Name("b").Peek()});
  // The same method takes a whole location, whose legs are added in order, or a single leg as in
  // the next call. "/x" thus grows by a and b, then by c.
  EXPECT_TRUE(location->AddRelativePathImpl(rest.Peek(), false));
  EXPECT_TRUE(location->AddRelativePathImpl(Name("c").Peek(), false));
  EXPECT_EQ(PlainText(location.Peek()), "/x/a/b/c");
  // The last leg is the one just appended, and the first is still the drive, so appending leaves
  // the front alone.
  EXPECT_EQ(PlainText(location->GetLastLeg().Peek()), "c");
  EXPECT_EQ(PlainText(location->GetFirstLeg().Peek()), "/");
}

TEST_F(CombinedPathTest, ExpansionReplacesAResolvedVariableByItsLegs) {
  CTTPtr<CSystemVariableLegNoCase> resolved = NewTextLeg<CSystemVariableLegNoCase>("DATA");
  CTTPtr<CCombinedPath> value = LocationOf({Drive("/srv").Peek(), Name("data").Peek()});
  // Once a path is set, the variable answers with the device kind of that path, 21 for a fixed
  // drive. The variable without one answers with its own kind, 26.
  resolved->SetResolvedPath(value.Peek());
  EXPECT_EQ(resolved->GetDeviceKind(), 21);
  CTTPtr<CShellVariableLegNoCase> unresolved = NewTextLeg<CShellVariableLegNoCase>("music");
  EXPECT_EQ(unresolved->GetDeviceKind(), 26);

  CTTPtr<CCombinedPath> expanded = LocationOf({});
  // The second argument asks for expansion. The resolved variable is replaced by the two legs of
  // its value, and the unresolved one has nothing to be replaced by and goes in as it is, giving 2
  // + 1 = 3 legs.
  EXPECT_TRUE(expanded->AddPathLegImpl(resolved.Peek(), true));
  EXPECT_TRUE(expanded->AddPathLegImpl(unresolved.Peek(), true));
  const std::vector<CPathBasePtr> legs = LegsOf(expanded->m_lLegs.Peek());
  // An assertion and not an expectation, because the lines below index into the vector.
  ASSERT_EQ(legs.size(), 3u);
  EXPECT_EQ(legs[0].Peek()->GetClassKey(), CFixedDriveLetter::ClassKey());
  EXPECT_EQ(legs[1].Peek()->GetClassKey(), CFileOrFolderNameLegNoCase::ClassKey());
  // Compares pointers: the variable leg itself is in the list, not a copy of it.
  EXPECT_EQ(legs[2].Peek(), unresolved.Peek());

  CTTPtr<CCombinedPath> kept = LocationOf({});
  // Without expansion the variable stays a single leg even though its value is known.
  EXPECT_TRUE(kept->AddPathLegImpl(resolved.Peek(), false));
  EXPECT_EQ(LegsOf(kept->m_lLegs.Peek()).size(), 1u);
}

TEST_F(CombinedPathTest, IdentityIgnoresCaseWhileSamenessDoesNot) {
  CTTPtr<CFileOrFolderNameLegNoCase> upper = Name("Photos"), lower = Name("photos");
  EXPECT_EQ(upper->GetLegID(), lower->GetLegID());
  // The ID is made from the lower-cased text, but IsSameLeg compares the letters as written. Equal
  // IDs therefore don't prove that two legs are the same.
  EXPECT_FALSE(upper->IsSameLeg(lower.Peek()));
  EXPECT_TRUE(upper->IsSameLeg(Name("Photos").Peek()));
  // Another kind with the same text is another leg.
  EXPECT_NE(upper->GetLegID(), Share("Photos")->GetLegID());
  // Equal texts aren't enough here either, since the kind of leg has to match.
  EXPECT_FALSE(upper->IsSameLeg(Share("Photos").Peek()));
  // No string object and an empty text digest alike, but only two without
  // string objects are the same leg.
  CTTPtr<CFileOrFolderNameLegNoCase> none = MakeNewObject<CFileOrFolderNameLegNoCase>();
  EXPECT_EQ(none->GetLegID(), Name("")->GetLegID());
  EXPECT_FALSE(none->IsSameLeg(Name("").Peek()));
  EXPECT_TRUE(none->IsSameLeg(MakeNewObject<CFileOrFolderNameLegNoCase>().Peek()));
  // Legs without text are known by their kind.
  EXPECT_EQ(MakeNewObject<CCurrentDateLegNoCase>()->GetLegID(), LegKindIdentity(27));
  EXPECT_EQ(MakeNewObject<CStartUpDriveLegNoCase>()->GetLegID(),
            MakeNewObject<CStartUpDriveLegNoCase>()->GetLegID());
  EXPECT_NE(MakeNewObject<CCurrentDateLegNoCase>()->GetLegID(),
            MakeNewObject<CCurrentTimeLegNoCase>()->GetLegID());
  // Checked before the last group, whose calls run under a context of their own.
  EXPECT_FALSE(context.HasError());
  // A location and an unparsed text have no identity.
  ScopedErrorContext asked;
  // The answer is a null ID, so code that uses IDs as keys has to test IsNull first, or unrelated
  // paths would share one key.
  EXPECT_TRUE(LocationOf({Name("x").Peek()})->GetLegID().IsNull());
  EXPECT_TRUE(NewTextLeg<CPathUnparsedPath>("/etc/x")->GetLegID().IsNull());
  EXPECT_TRUE(MakeNewObject<CPathEmpty>()->GetLegID().IsNull());
}

TEST_F(CombinedPathTest, TheIdentityOfATextLeg) {
  // The kind part and the digest of the lower-cased UTF-16 text, each half
  // salted and added.
  const CID id = TextLegIdentity(24, "AB");
  // 24 is also the device kind that the "a plain leg" row of DeviceKinds expects for a file or
  // folder name.
  const uint64_t kind = 24;
  const CID k1("MAKE_FROM_UINT64"), k2("MAKE_N_IN_ONE_2");
  // TextLegIdentity was given "AB", so the expected digest has to start from "ab" to show that the
  // lowering happens before hashing.
  CTTPtr<CDaString> lowered = NewDaStringFromText("ab");
  const CID digest = HWTypeToMD5(lowered.Peek());
  // The two halves mix the kind differently: it is added to the first word of k1 but XORed into
  // the second word. The sums are unsigned 64-bit and wrap on overflow, so a change of operator or
  // operand width changes the IDs.
  EXPECT_EQ(id.Word(0), kind + k1.Word(0) + (digest.Word(0) ^ k2.Word(0)));
  EXPECT_EQ(id.Word(1), (kind ^ k1.Word(1)) + (digest.Word(1) ^ k2.Word(1)));
}

TEST_F(CombinedPathTest, DeviceKinds) {
  struct Case {
    const char* what;
    CSPtr path;
    int32_t deviceKind;
  };
  CTTPtr<CLocalArchiveLeg> archive = MakeNewObject<CLocalArchiveLeg>();
  // Set before the table is built, because the archive takes most of its answers from this inner
  // location.
  archive->m_RealPath = LocationOf({Drive("/").Peek()});
  const Case cases[] = {
      {"drive letter", LocationOf({Drive("/").Peek(), Name("x").Peek()}), 21},
      {"generic drive", LocationOf({NewTextLeg<CWindowsBasedDriveLeg>("/").Peek()}), 3},
      {"server", LocationOf({Server("nas").Peek()}), 22},
      {"start-up drive", LocationOf({MakeNewObject<CStartUpDriveLegNoCase>().Peek()}), 2},
      {"ftp", LocationOf({MakeNewObject<CFTPLeg>().Peek()}), 4},
      {"iKeepInCloud", LocationOf({MakeNewObject<CIKeepInCloudLeg>().Peek()}), 14},
      {"archive answers its own kind", LocationOf({archive.Peek()}), 10},
      {"nested location", LocationOf({LocationOf({MakeNewObject<CDropboxLeg>().Peek()}).Peek()}),
       15},
      {"a plain leg", Name("x"), 24},
      {"unresolved variable", LocationOf({NewTextLeg<CSystemVariableLegNoCase>("X").Peek()}), 25},
  };
  // The path field is a general pointer, so a row can hold a location or a bare leg. It is wrapped
  // in a value and PathOf gets the path back out.
  for (const Case& c : cases)
    EXPECT_EQ(GetPathDeviceKind(PathOf(DaValue(c.path))), c.deviceKind) << c.what;
  EXPECT_EQ(GetPathDeviceKind(nullptr), 0);
  // The archive answers for the location that holds its file.
  EXPECT_EQ(archive->GetDeviceKind(), 21);
  // Being a device leg is borrowed from the inner location, whose first leg is a drive. The
  // archive with no inner location further down answers false.
  EXPECT_TRUE(archive->IsDeviceLeg());
  EXPECT_TRUE(archive->IsVirtualLeg());
  EXPECT_EQ(PlainText(archive.Peek()), "/");
  // Compares pointers: the archive hands out the inner location's own list, so a change made
  // through it would change that location.
  EXPECT_EQ(archive->GetLegList().Peek(), archive->m_RealPath.Peek()->m_lLegs.Peek());
  EXPECT_EQ(std::string(archive->GetSeparator()), "/");
  // With no inner location there is nothing to ask, so the kind is 0 and the separator is the
  // default backslash.
  CTTPtr<CLocalArchiveLeg> loose = MakeNewObject<CLocalArchiveLeg>();
  EXPECT_EQ(loose->GetDeviceKind(), 0);
  EXPECT_FALSE(loose->IsDeviceLeg());
  EXPECT_EQ(std::string(loose->GetSeparator()), "\\");
}

TEST_F(CombinedPathTest, ALocationAnswersForItsFirstLeg) {
  CTTPtr<CFTPLeg> ftp = MakeNewObject<CFTPLeg>();
  CTTPtr<CCombinedPath> location = LocationOf({ftp.Peek(), Name("x").Peek()});
  EXPECT_TRUE(location->IsDeviceLeg());
  // Supporting a security layer and having it on are separate answers: an FTP leg supports one
  // from the start, but it is off until its state is set.
  EXPECT_TRUE(location->SupportsSecurityLayer());
  EXPECT_FALSE(location->IsSecurityLayerOn());
  // The state is set on the leg after the location was built, and the location sees it. It asks
  // the leg at the time of the call and keeps no earlier answer.
  ftp->LSet(CID("SecurityLayerState"), 2);
  EXPECT_TRUE(location->IsSecurityLayerOn());
  EXPECT_FALSE(LocationOf({Name("x").Peek()})->IsDeviceLeg());
  EXPECT_FALSE(LocationOf({Name("x").Peek()})->SupportsSecurityLayer());
  EXPECT_TRUE(LocationOf({NewTextLeg<CShellVariableLegNoCase>("music").Peek()})->IsVariableLeg());
  // The std::string on one side makes this compare characters and not pointers.
  EXPECT_EQ(LocationOf({Server("nas").Peek()})->GetPrefix(), std::string("\\\\"));
  // A first leg without a prefix gives null and not "", so callers have to test before using it as
  // a string.
  EXPECT_EQ(LocationOf({Name("x").Peek()})->GetPrefix(), nullptr);
  EXPECT_EQ(std::string(LocationOf({Drive("/").Peek()})->GetSeparator()), "/");
}

TEST_F(CombinedPathTest, TextLegsTakeStringValuesOnly) {
  CTTPtr<CFileOrFolderNameLegNoCase> leg = MakeNewObject<CFileOrFolderNameLegNoCase>();
  leg->SetValue(StringOf("first"));
  EXPECT_EQ(PlainText(leg.Peek()), "first");
  // A value that is no string is ignored and the old text stays, so the leg is still complete
  // afterwards.
  leg->SetValue(DaValue(5));
  EXPECT_EQ(PlainText(leg.Peek()), "first");
  EXPECT_TRUE(leg->IsAttributesDefine());
  EXPECT_EQ(PlainText(MakeNewObject<CFileOrFolderNameLegNoCase>().Peek()), "<none>");
  CTTPtr<CPathEmpty> empty = MakeNewObject<CPathEmpty>();
  // Unlike a name leg, this one ignores even a string, so it stays without text and incomplete.
  empty->SetValue(StringOf("x"));
  EXPECT_EQ(PlainText(empty.Peek()), "<none>");
  EXPECT_FALSE(empty->IsAttributesDefine());
  EXPECT_EQ(empty->GetSeparator(), nullptr);
}

TEST_F(CombinedPathTest, ACopyCopiesTheLegs) {
  CTTPtr<CCombinedPath> location = LocationOf({Drive("/media/usb").Peek(), Name("x").Peek()});
  // The copy is made by a message: the input list holds the method key, and the result comes back
  // in the output list under PR_Def.
  DaValueList in{M_Copy}, out;
  Invoke(location.Peek(), in, out);
  CPathBase* copy = PathOf(out.LookupByKey(PR_Def));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, location.Peek());
  EXPECT_EQ(PlainText(copy), "/media/usb/x");
  CTTPtr<CUnivList> legs = copy->GetLegList();
  // Both the list and the first leg must be new objects. With a shared list or shared legs,
  // editing the copy would change the original too.
  EXPECT_NE(legs.Peek(), location->m_lLegs.Peek());
  EXPECT_NE(PathOf(legs.Peek()->GetHead()), location->GetFirstLeg().Peek());
}

TEST_F(CombinedPathTest, TextListsFollowTheirTable) {
  // The entry with the null text ends the table and isn't listed. The numbers may have gaps, as 0,
  // 5 and 9 show.
  const TextListEntry entries[] = {{0, "Store"}, {5, "Normal"}, {9, "Ultra"}, {-1, nullptr}};
  CTTPtr<CUnivList> list = CreateTextList(entries);
  ASSERT_TRUE(list.Peek());
  std::vector<std::string> texts;
  // GetNext returns the element at the position and moves the position on, which becomes null
  // after the last one and ends the loop.
  for (Position position = list.Peek()->GetHeadPosition(); position;)
    texts.push_back(TextOf(list.Peek()->GetNext(position)));
  EXPECT_EQ(texts, (std::vector<std::string>{"Store", "Normal", "Ultra"}));
}

}  // namespace
}  // namespace qv::test
