// The storage type of a location and the leg definitions a backend receives,
// over a drive manager of fixed records.
#include <gtest/gtest.h>

#include "attributes/AttributeHelpers.h"
#include "framework/errors/ErrorReporting.h"
#include "storage/StorageKinds.h"
#include "storage/locations/ArchiveLegs.h"
#include "storage/locations/CloudLegs.h"
#include "storage/locations/DriveLegs.h"
#include "storage/locations/LocationKeys.h"
#include "storage/locations/PathDefinitions.h"
#include "storage/locations/ServerLegs.h"
#include "storage/locations/ServiceHosts.h"
#include "tests/storage/LocationTestSupport.h"
#include "tests/support/FakeStorage.h"
#include "tests/support/ScratchHome.h"

namespace qv::test {
namespace {

// The fixed drive records stand in for the machine's mounts, so the expected types do not depend
// on where the tests run. Tests turn a text into a location with Whole and pass it to the
// functions under test.
class StorageKindsTest : public ::testing::Test {
 protected:
  StorageKindsTest() {
    drives.Add("/", {1, 1, "", DriveKind::Fixed, DriveOrigin::StartUp});
    drives.Add("/media/USB", {2, 2, "USB", DriveKind::Removable, DriveOrigin::StartUp});
    // A fixed drive like /media/A, but recorded as arriving later, which moves it from type 1 to
    // type 2.
    drives.Add("/media/DISK", {3, 3, "DISK", DriveKind::Fixed, DriveOrigin::Arrival});
    drives.Add("/media/A", {5, 5, "A", DriveKind::Fixed, DriveOrigin::StartUp});
    drives.Add("/mnt/nas", {4, 4, "", DriveKind::Network, DriveOrigin::StartUp});
  }

  // Parses a text into its device and the rest and joins both again into one location, device
  // first, because the type is decided by the leading leg. A failed parse is reported with EXPECT,
  // since ASSERT cannot be used in a function that returns a value.
  static CPathBasePtr Whole(const std::string& text) {
    CPathBasePtr device;
    CPathBasePtr rest;
    CTTPtr<CUnivList> lists;
    EXPECT_TRUE(CFuncPathDefinitions::ParsePathFromString(text, device, lists, rest)) << text;
    CTTPtr<CCombinedPath> whole = LocationOf({});
    whole->AddRelativePathImpl(device.Peek(), false);
    whole->AddRelativePathImpl(rest.Peek(), false);
    return CPathBasePtr(whole.Peek());
  }

  ScratchHome home;
  ScopedErrorContext errors;
  FakeDeviceRecords drives;
};

TEST_F(StorageKindsTest, TheTypeOfEveryKindOfLocation) {
  // Has to be set before the rows are parsed; "%QV_DRIVE%" then leads to the USB drive and so to
  // type 2.
  home.Set("QV_DRIVE", "/media/USB/x");
  const std::string s3 = "https://b.s3." + std::string(hosts::kS3Domain);
  struct Case {
    std::string text;
    int32_t type;  // -1: none
  };
  const Case cases[] = {
      {"/media/A/x", 1},
      {"/media/USB", 2},
      {"/media/DISK/x", 2},  // a fixed drive that arrived while the program runs
      {"/mnt/nas/x", 3},
      {"//server/share", 3},
      {"ftp://h", 4},
      {"sftp://h", 5},
      {"https://h", 6},
      {s3, 7},
      {"https://" + std::string(hosts::HostOf(leg::kTolbrane)), 8},
      {"/media/A/a.zip", 10},
      {"https://" + std::string(hosts::HostOf(leg::kGoogleDocs)), 11},
      {"https://a." + std::string(hosts::kAzureBlobSuffix), 12},
      {"https://" + std::string(hosts::HostOf(leg::kSkyDrive)), 13},
      {"https://" + std::string(hosts::HostOf(leg::kDropbox)), 14},
      {"https://" + std::string(hosts::HostOf(leg::kBoxStorage)), 17},
      {"cv://", 18},
      {"%QV_DRIVE%", 2},
      {"%QV_UNSET%", -1},
      {"Bound drive:", -1},  // a volume that is not mounted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Reset for each row, so a row without a type also shows that the failing call leaves the
    // output alone.
    int32_t type = -1;
    const CPathBasePtr location = Whole(c.text);
    EXPECT_EQ(
        SyncMixedDataCreator::GetPhysicalLevelTypeByPathCharacteristics(location.Peek(), &type),
        c.type >= 0 ? 1 : 0);
    EXPECT_EQ(type, c.type);
  }
  // Kinds without a backend give none.
  for (const char* key : {"C_CActiveSyncLeg", "C_CAmazonCloudDriveLeg", "C_CGoogleCloudStorageLeg",
                          "C_CIKeepInCloudLeg"}) {
    // These legs are asked directly by class key, with no text to parse.
    SCOPED_TRACE(key);
    CPathBasePtr leg(CreateObjectByClassKey(CID(key)));
    int32_t type = -1;
    EXPECT_EQ(GetPhysicalLevelTypeByFirstLeg(leg.Peek(), &type), 0);
  }
}

TEST_F(StorageKindsTest, AServerNeedsNoDriveManager) {
  const CPathBasePtr share = Whole("//server/share/x");
  // Made after the share has been parsed, so only the type lookup runs without drive records. The
  // type 3 must then come from the server form of the path alone.
  const NoDeviceRecords none;
  int32_t type = -1;
  EXPECT_EQ(SyncMixedDataCreator::GetPhysicalLevelTypeByPathCharacteristics(share.Peek(), &type),
            1);
  EXPECT_EQ(type, 3);
}

// The two numberings differ, so kinds must be translated and not passed on: kind 6 is type 7, and
// kinds 8 and 14 both become type 6.
TEST_F(StorageKindsTest, StorageKindsToTypes) {
  const std::map<int32_t, int32_t> types = {
      {2, 1},   {3, 1},   {4, 4},   {5, 5},  {6, 7},   {7, 8},   {8, 6},   {9, 9},   {10, 10},
      {11, 11}, {12, 12}, {13, 13}, {14, 6}, {15, 14}, {16, 15}, {17, 16}, {18, 17}, {19, 18}};
  // Runs past both ends of the table, so kinds without an entry, among them -1, 0, 1 and 20 to 39,
  // are shown to give 0.
  for (int32_t kind = -1; kind < 40; ++kind) {
    const auto found = types.find(kind);
    EXPECT_EQ(DeviceKindToExplicitType(kind), found != types.end() ? found->second : 0) << kind;
  }
}

// A number as "#n", a string as its text.
std::string ValueText(const ComPtr<ISyncAttribute>& value) {
  // Asks for the number interface first and falls back to a string; "?" marks a value that is
  // neither, so it shows in the compared text.
  if (const auto number = QueryAs<ISyncNumberAttribute>(value); number) {
    uint64_t n = 0;
    number->Get(&n);
    return "#" + std::to_string(n);
  }
  std::string text;
  return GetStringAttributeText(value.Get(), text) == S_OK ? text : "?";
}

// "key=value" per attribute of a definition's map, in the map's order.
std::string Attributes(const LegDefinition& definition) {
  if (!definition.attributes) return "<none>";
  std::string text;
  SyncPosition position = nullptr;
  definition.attributes->GetHeadPosition(&position);
  // GetNextAssoc moves the position on, and a null position ends the walk. A failed call leaves
  // the loop at once, as the position might otherwise never advance.
  while (position) {
    CID id;
    ComPtr<ISyncAttribute> value;
    if (Failed(definition.attributes->GetNextAssoc(&position, &id, value.Out()))) break;
    text += id.ToString() + "=" + ValueText(value) + ";";
  }
  return text;
}

std::string AttributeOf(const LegDefinition& definition, const CID& key) {
  ComPtr<ISyncAttribute> value;
  if (!definition.attributes || definition.attributes->GetElement(key, value.Out()) != S_OK ||
      !value)
    return "<none>";
  return ValueText(value);
}

// Follows one FTP location into three definitions: the host, which carries the connection members,
// and then the folders "a" and "b", which carry no map.
TEST_F(StorageKindsTest, LegDefinitionsCarryTheConnectionCharacteristics) {
  const CPathBasePtr ftp = Whole("ftp://me:pw@host:2121/a/b");
  int32_t type = 0;
  LegDefinitionList list;
  ASSERT_EQ(
      SyncMixedDataCreator::InitPhysicalLevelTypeAndPathCharacteristics(ftp.Peek(), &type, list),
      1);
  EXPECT_EQ(type, 4);
  // Asserted before the entries are read, because indexing past the end of a shorter list would be
  // undefined.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].leg, "host");
  EXPECT_EQ(AttributeOf(list[0], LoginName), "me");
  EXPECT_EQ(AttributeOf(list[0], Password), "pw");
  EXPECT_EQ(AttributeOf(list[0], PortNumber), "#2121");
  EXPECT_EQ(AttributeOf(list[0], PassiveMode), "#1");
  EXPECT_EQ(AttributeOf(list[0], SecurityLayerPassword), "");
  EXPECT_EQ(AttributeOf(list[0], m_sAsStringPtr), "<none>");  // the text is the leg itself
  EXPECT_EQ(list[1].leg, "a");
  EXPECT_EQ(Attributes(list[1]), "<none>");
  EXPECT_EQ(list[2].leg, "b");

  // A local location: the mount point, then its names.
  const CPathBasePtr local = Whole("/media/A/x/y");
  LegDefinitionList names;
  ASSERT_EQ(
      SyncMixedDataCreator::InitPhysicalLevelTypeAndPathCharacteristics(local.Peek(), &type, names),
      1);
  EXPECT_EQ(type, 1);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0].leg, "/media/A");
  EXPECT_EQ(AttributeOf(names[0], m_nPathDefinedState), "#1");
  EXPECT_EQ(names[1].leg, "x");
  EXPECT_EQ(names[2].leg, "y");

  // No type: nothing is prepared.
  LegDefinitionList none;
  EXPECT_EQ(SyncMixedDataCreator::InitPhysicalLevelTypeAndPathCharacteristics(
                LocationOf({MakeNewObject<CActiveSyncLeg>().Peek()}).Peek(), &type, none),
            0);
  EXPECT_TRUE(none.empty());
}

// A null string is dropped from the map, whereas a login that was never set arrives as an empty
// string.
TEST_F(StorageKindsTest, NullStringsAreLeftOut) {
  CTTPtr<CFTPLeg> leg = NewTextLeg<CFTPLeg>("host");
  leg->LSet(Password, DaValue(CSPtr()));
  Characteristics characteristics = ConnectionCharacteristics(leg.Peek());
  LegDefinitionList list;
  ASSERT_TRUE(AddLegDefinition(list, "host", &characteristics));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(AttributeOf(list[0], Password), "<none>");
  EXPECT_EQ(AttributeOf(list[0], LoginName), "");
  // A value that is neither number nor string appends nothing.
  characteristics.emplace_back(CID("Odd"), DaValue(CSPtr(MakeNewObject<CUnivList>().Peek())));
  // One unusable value fails the whole call: although the other characteristics are fine, the list
  // keeps its single entry.
  EXPECT_FALSE(AddLegDefinition(list, "host", &characteristics));
  EXPECT_EQ(list.size(), 1u);
  // Without characteristics the definition is still added, but gets no map.
  EXPECT_TRUE(AddLegDefinition(list, "plain", nullptr));
  EXPECT_EQ(Attributes(list[1]), "<none>");
}

// Empty names are dropped, so doubled or trailing separators add nothing. A name that is exactly
// "?" is dropped as well, which removes the "\\?\" in front of "C:\data"; "?x" is kept. An empty
// path succeeds with no names, but a null path fails.
TEST_F(StorageKindsTest, PathsSplitIntoNames) {
  struct Case {
    const char* path;
    std::vector<std::string> names;
  };
  for (const Case& c : {Case{"\\\\?\\C:\\data", {"C:", "data"}}, Case{"", {}},
                        Case{"a\\\\b\\", {"a", "b"}}, Case{"?x\\?", {"?x"}}}) {
    SCOPED_TRACE(c.path);
    LegDefinitionList list;
    ASSERT_TRUE(SplitPathIntoLegNames(c.path, list));
    std::vector<std::string> names;
    for (const LegDefinition& definition : list) names.push_back(definition.leg);
    EXPECT_EQ(names, c.names);
  }
  LegDefinitionList list;
  EXPECT_FALSE(SplitPathIntoLegNames(nullptr, list));
}

// Plays an archive layer lying over another backend. With m_spInner empty it fails, which lets the
// test see what happens when nothing lies below.
class CFakeArchiveLayer final : public FakeSystem<ISyncStorage> {
 public:
  ComPtr<ISyncPhysicalSystem> m_spInner;

  HRESULT GetAggregatedSystem(ISyncPhysicalSystem** system) override {
    if (!m_spInner) return E_FAIL;
    m_spInner.CopyTo(system);
    return S_OK;
  }
};

// Type 0 makes the lookup ask the archive layer for the system inside: the layer over FTP gives 4.
// With no inner system, a null system, or a type 0 or -1 backend that is no layer, the answer is
// 0.
TEST_F(StorageKindsTest, TheEffectiveTypeLooksThroughTheArchiveLayer) {
  ComPtr<CFakeBackend> ftp(NewComObject<CFakeBackend>());
  ftp->m_nExplicitType = 4;
  ComPtr<CFakeArchiveLayer> layer(NewComObject<CFakeArchiveLayer>());
  layer->m_nExplicitType = 0;
  layer->m_spInner = ComPtr<ISyncPhysicalSystem>(ftp.Get());
  EXPECT_EQ(GetEffectiveExplicitType(layer.Get()), 4);
  EXPECT_EQ(GetEffectiveExplicitType(ftp.Get()), 4);
  layer->m_spInner = ComPtr<ISyncPhysicalSystem>();
  EXPECT_EQ(GetEffectiveExplicitType(layer.Get()), 0);
  EXPECT_EQ(GetEffectiveExplicitType(nullptr), 0);
  // A backend of type 0 that is no archive layer.
  ComPtr<CFakeBackend> odd(NewComObject<CFakeBackend>());
  odd->m_nExplicitType = 0;
  EXPECT_EQ(GetEffectiveExplicitType(odd.Get()), 0);
  odd->m_nExplicitType = -1;
  EXPECT_EQ(GetEffectiveExplicitType(odd.Get()), 0);
}

class CountingSink final : public CSyncPhysicalSystemEventSink {
 public:
  uint64_t seen = 0;

 protected:
  HRESULT OnProgressEvent(const uint64_t* total, const uint64_t* done) override {
    // Packs both numbers into one so that swapped arguments would show: total 7 and done 3 give
    // 7003, the other way round 3007.
    seen = *total * 1000 + *done;
    // Differs from S_OK, so the test can see that the handler's own result comes back from
    // OnProgress.
    return 1;
  }
};

TEST_F(StorageKindsTest, TheEventSinkPassesProgressOn) {
  ComPtr<CountingSink> sink(NewComObject<CountingSink>());
  const ComPtr<ISyncPhysicalSystemEvents> events = QueryAs<ISyncPhysicalSystemEvents>(sink);
  ASSERT_TRUE(events);
  // The sink offers the events interface and must not pass itself off as a backend.
  EXPECT_FALSE(QueryAs<ISyncPhysicalSystem>(sink));
  const uint64_t total = 7;
  const uint64_t done = 3;
  EXPECT_EQ(events->OnProgress(&total, &done), 1);
  EXPECT_EQ(sink->seen, 7003u);
}

TEST_F(StorageKindsTest, SmallHelpers) {
  ComPtr<ISyncAttribute> id;
  ASSERT_TRUE(MakeIDAttributeValue(CID("Key"), CID("Value"), id));
  CID read;
  QueryAs<ISyncIDAttribute>(id)->Get(&read);
  EXPECT_EQ(read, CID("Value"));
  ComPtr<ISyncObjectList> list;
  EXPECT_TRUE(CreateObjectListHolder(list));
  EXPECT_TRUE(list);
  ComPtr<ISyncAttributeMap> map;
  EXPECT_TRUE(CreateAttributeMapHolder(map));
  // The failing calls below share this text and must leave it as it is; the last line checks that.
  std::string text = "kept";
  EXPECT_FALSE(GetPathAttributeDisplayText(nullptr, text));
  EXPECT_FALSE(GetRootPathDisplayText(nullptr, text));
  ComPtr<CFakeBackend> backend(NewComObject<CFakeBackend>());
  EXPECT_FALSE(GetRootPathDisplayText(backend.Get(), text));
  EXPECT_FALSE(GetHumanReadablePathText(backend.Get(), nullptr, text));
  EXPECT_EQ(text, "kept");
}

}  // namespace
}  // namespace qv::test
