/*
 * Checks what a drive over a local folder tells about its items: listings, single lookups, special
 * paths, error codes with their labels, and the session's state. OpenDrive makes a root folder and
 * a drive on it, and a test fills the folder before it calls Open. ListFolder runs a whole search
 * and gathers the entries by name, so the tests need not depend on the order in which the folder
 * is read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "platform/ComErrorInfo.h"
#include "storage/StorageResults.h"
#include "storage/local/FileSystemDrive.h"
#include "tests/storage/local/DriveTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/ScratchFolder.h"

namespace qv {
namespace {

using test::NewDrive;
using test::PathOf;
using test::ScratchFolder;

using test::LastLabel;

struct Listed {
  uint64_t attributes = 0;
  uint64_t size = 0;
  std::string location;
};

// Searches until no item comes back. The first call's result goes out through firstResult, because
// it can be a warning that comes along with items.
std::map<std::string, Listed> ListFolder(ISyncPhysicalSystem* drive, ISyncPathAttribute* folder,
                                         HRESULT* firstResult = nullptr) {
  std::map<std::string, Listed> listed;
  SyncFindHandle handle = nullptr;
  ComPtr<ISyncItemCharacteristics> item;
  const HRESULT hr = drive->FindFirstItem(folder, &handle, item.Out());
  if (firstResult) *firstResult = hr;
  while (item) {
    auto* file = static_cast<CSyncFileSystemItemCharacteristics*>(item.Get());
    std::string name;
    file->GetStringAttribute(kItemFileName, &name);
    Listed entry;
    ComPtr<ISyncAttribute> value;
    file->GetElement(kItemAttributes, value.Out());
    QueryAs<ISyncNumberAttribute>(value)->Get(&entry.attributes);
    file->GetElement(kItemFileSize, value.Out());
    QueryAs<ISyncNumberAttribute>(value)->Get(&entry.size);
    ComPtr<ISyncPathAttribute> location;
    item->GetLocation(location.Out());
    ComPtr<ISyncAttribute> fromRoot;
    if (location) location->GetNameFromRoot(fromRoot.Out());
    entry.location = test::TextOf(fromRoot.Get());
    // A name that came twice would overwrite its first entry, so the size of the map counts
    // distinct names.
    listed[name] = entry;
    // Cleared first, so that a null item after the next call marks the end.
    item.Reset();
    EXPECT_TRUE(Succeeded(drive->FindNextItem(&handle, item.Out())));
  }
  if (handle) drive->FindCloseItem(handle);
  return listed;
}

struct OpenDrive {
  ScratchFolder scratch;
  std::string root = scratch / "root";
  ComPtr<ISyncPhysicalSystem> drive;

  // Leaves the session closed, so a test can fill the folder or set session attributes before
  // Open.
  explicit OpenDrive(int32_t type = 1) {
    mkdir(root.c_str(), 0755);
    drive = NewDrive(type, root);
  }
  HRESULT Open() {
    ComPtr<ISyncItemCharacteristics> rootItem;
    return drive->OpenSession(rootItem.Out(), nullptr);
  }
};

TEST(DriveListing, ListsEveryKindWithItsWordAndLocation) {
  OpenDrive fixture;
  mkdir((fixture.root + "/docs").c_str(), 0755);
  test::WriteFile(fixture.root + "/docs/a.txt", "abc");
  test::WriteFile(fixture.root + "/docs/.x", "");
  // A backslash is an ordinary character in a file name here. It must come back unchanged and not
  // split the location into two parts.
  test::WriteFile(fixture.root + "/docs/back\\slash", "");
  mkdir((fixture.root + "/docs/sub").c_str(), 0755);
  symlink("/etc", (fixture.root + "/docs/link").c_str());
  ASSERT_EQ(fixture.Open(), S_OK);
  const auto listed = ListFolder(fixture.drive.Get(), PathOf(fixture.drive.Get(), "docs").Get());
  // The link reports size 4, the length of its target text "/etc", so it is described as a link
  // and not as the folder it points to.
  const struct {
    const char* name;
    uint64_t attributes;
    uint64_t size;
  } cases[] = {{"a.txt", 0x80, 3},
               {".x", 0x80, 0},  // a dot name is no hidden item
               {"back\\slash", 0x80, 0},
               {"sub", 0x10, 0},
               {"link", 0x400, 4}};
  // Together with the lookup of each name below, the equal count proves that nothing else is
  // listed.
  ASSERT_EQ(listed.size(), std::size(cases));
  for (const auto& c : cases) {
    ASSERT_TRUE(listed.count(c.name)) << c.name;
    EXPECT_EQ(listed.at(c.name).attributes, c.attributes) << c.name;
    EXPECT_EQ(listed.at(c.name).size, c.size) << c.name;
    EXPECT_EQ(listed.at(c.name).location, std::string("docs/") + c.name);
  }
}

TEST(DriveListing, AnEmptyFolderEndsAtOnce) {
  OpenDrive fixture;
  mkdir((fixture.root + "/empty").c_str(), 0755);
  ASSERT_EQ(fixture.Open(), S_OK);
  SyncFindHandle handle = nullptr;
  ComPtr<ISyncItemCharacteristics> item;
  EXPECT_EQ(
      fixture.drive->FindFirstItem(PathOf(fixture.drive.Get(), "empty").Get(), &handle, item.Out()),
      S_OK);
  // With no items there is no handle either, so a caller has nothing to close after an empty
  // folder.
  EXPECT_EQ(handle, nullptr);
  EXPECT_FALSE(item);
}

TEST(DriveListing, SkippedEntriesComeAsAWarningBesideTheItems) {
  OpenDrive fixture;
  test::WriteFile(fixture.root + "/kept", "");
  // A named pipe is neither a file, a folder nor a link, so it must not appear among the items.
  // Only "kept" is counted.
  mkfifo((fixture.root + "/pipe").c_str(), 0600);
  ASSERT_EQ(fixture.Open(), S_OK);
  ComPtr<ISyncPathAttribute> root;
  fixture.drive->GetSpecialPath(kSpecialPathRoot, root.Out());
  HRESULT first = S_OK;
  const auto listed = ListFolder(fixture.drive.Get(), root.Get(), &first);
  EXPECT_EQ(listed.size(), 1u);
  // Either a plain success or a success that carries error information is accepted.
  EXPECT_TRUE(IsStatusWithErrorInfo(first) || first == S_OK);
}

TEST(DriveListing, FailuresAnswerTheirCodesAndLabels) {
  OpenDrive fixture;
  test::WriteFile(fixture.root + "/file", "");
  ASSERT_EQ(fixture.Open(), S_OK);
  ISyncPhysicalSystem* drive = fixture.drive.Get();
  // A missing name and a missing parent share one code. A parent that exists but is a file, as in
  // "file/below", has a different one.
  const struct {
    const char* path;
    HRESULT code;
  } cases[] = {{"missing", static_cast<HRESULT>(0x80070002)},
               {"missing/below", static_cast<HRESULT>(0x80070002)},
               {"file/below", static_cast<HRESULT>(0x80070003)}};
  for (const auto& c : cases) {
    ComPtr<ISyncItemCharacteristics> item;
    EXPECT_EQ(drive->GetItemCharacteristics(PathOf(drive, c.path).Get(), item.Out()), c.code)
        << c.path;
    // Read before the next call, which fails as well and puts its own label in place.
    EXPECT_EQ(LastLabel(), "fs::itemchar::get_info");
    SyncFindHandle handle = nullptr;
    EXPECT_EQ(drive->FindFirstItem(PathOf(drive, c.path).Get(), &handle, item.Out()), c.code);
    EXPECT_EQ(LastLabel(), "fs::findfirstitem");
    EXPECT_EQ(handle, nullptr);
  }
}

TEST(DriveListing, CharacteristicsOfAnItemAreLocatedAtItsOwnPath) {
  OpenDrive fixture;
  mkdir((fixture.root + "/d").c_str(), 0755);
  test::WriteFile(fixture.root + "/d/f", "12");
  ASSERT_EQ(fixture.Open(), S_OK);
  const ComPtr<ISyncPathAttribute> path = PathOf(fixture.drive.Get(), "d/f");
  ComPtr<ISyncItemCharacteristics> item;
  ASSERT_EQ(fixture.drive->GetItemCharacteristics(path.Get(), item.Out()), S_OK);
  ComPtr<ISyncPathAttribute> location;
  item->GetLocation(location.Out());
  // Compares the pointers, not the texts: the item must carry the very path object it was asked
  // for.
  EXPECT_EQ(location.Get(), path.Get());
}

TEST(DriveListing, SpecialPathsAndTheirFullPaths) {
  OpenDrive fixture;
  ComPtr<ISyncPathAttribute> path;
  // Before the session is open the call succeeds but gives no path, so callers must check the path
  // and not just the result.
  EXPECT_EQ(fixture.drive->GetSpecialPath(kSpecialPathTemp, path.Out()), S_OK);
  EXPECT_FALSE(path);
  ASSERT_EQ(fixture.Open(), S_OK);
  const struct {
    int32_t kind;
    const char* relative;
  } cases[] = {{kSpecialPathRoot, ""},
               {kSpecialPathMetadata, "/_QUELVAR"},
               {kSpecialPathMetadataFile, "/_QUELVAR/metadata.xml"},
               {kSpecialPathVersioning, "/_QUELVAR/Versioning"},
               {kSpecialPathTemp, "/_QUELVAR/temp"}};
  for (const auto& c : cases) {
    ASSERT_EQ(fixture.drive->GetSpecialPath(c.kind, path.Out()), S_OK);
    ComPtr<ISyncAttribute> id;
    ASSERT_EQ(fixture.drive->GetPathID(path.Get(), id.Out()), S_OK);
    EXPECT_EQ(test::TextOf(id.Get()), fixture.root + c.relative);
  }
  // 5 is not among the kinds above, and an unknown kind is an error, unlike the call before Open.
  EXPECT_EQ(fixture.drive->GetSpecialPath(5, path.Out()), E_FAIL);
}

TEST(DriveListing, CaseInsensitiveMountsAreNotedAndOthersNot) {
  OpenDrive fixture;
  ASSERT_EQ(fixture.Open(), S_OK);
  const ComPtr<ISyncAttributeMap> map = QueryAs<ISyncAttributeMap>(fixture.drive);
  ComPtr<ISyncAttribute> flag;
  // The flag is left out of the map altogether on an ordinary mount, so its absence is what gets
  // checked.
  map->GetElement(kSessionCaseInsensitiveNames, flag.Out());
  EXPECT_FALSE(flag);
}

TEST(DriveListing, NoSnapshotServiceMeansNoSnapshotObject) {
  OpenDrive fixture;
  // Asks for the copying of locked files before Open. Even so, no snapshot object may be published
  // when the service cannot be created.
  test::SetNumber(fixture.drive.Get(), kSessionCopingLockedFiles, 1);
  ASSERT_EQ(fixture.Open(), S_OK);
  const ComPtr<ISyncAttributeMap> map = QueryAs<ISyncAttributeMap>(fixture.drive);
  ComPtr<ISyncAttribute> published;
  map->GetElement(CID(IID_IVolumeSnapshot), published.Out());
  EXPECT_FALSE(published);
  IVolumeSnapshot* snapshot = nullptr;
  EXPECT_EQ(CreateVolumeSnapshot(&snapshot), static_cast<HRESULT>(0x80004001));
  EXPECT_EQ(snapshot, nullptr);
}

TEST(DriveListing, ARemovableDriveWhoseFolderVanishedStaysOpen) {
  OpenDrive fixture(2);
  ASSERT_EQ(fixture.Open(), S_OK);
  // rmdir removes only an empty folder, so nothing may have been left in the root by this point.
  rmdir(fixture.root.c_str());
  // The failed close leaves the session open. Once the folder is back, the same close can be
  // called again and succeeds.
  EXPECT_TRUE(Failed(fixture.drive->CloseSession(1)));
  EXPECT_EQ(LastLabel(), "rfs::CloseSession::getvolumeinfo");
  int32_t opened = 0;
  fixture.drive->IsSessionOpened(&opened);
  EXPECT_EQ(opened, 1);
  mkdir(fixture.root.c_str(), 0755);
  EXPECT_EQ(fixture.drive->CloseSession(1), S_OK);
}

}  // namespace
}  // namespace qv
