/*
 * Tests how a drive keeps the old content of files it replaces or deletes, and how it thins out
 * those versions. Settings fills the map that CreateVersionPolicy reads; the target then applies
 * the policy for replaced items by itself during CopyItem, while DeleteItem is handed the one for
 * deleted items. A version goes below a folder named after the run's start minute, in the metadata
 * folder or a user folder, or to the desktop's trash. The tests share one trash home and otherwise
 * work in folders of their own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <utility>

#include "platform/FileTime.h"
#include "platform/LocalTime.h"
#include "storage/local/VersionPolicies.h"
#include "tests/storage/local/DriveTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TrashHome.h"

namespace qv {
namespace {

using test::NewDrive;
using test::PathOf;
using test::ScratchFolder;

// Registered during static initialisation, so that the scratch home for the trash is set up before
// the first test runs. GoogleTest owns the object and deletes it.
const auto* const kTrashHome = testing::AddGlobalTestEnvironment(new test::ScratchTrashHome);

// File times count units of 100 nanoseconds: 60 seconds times 10,000,000.
constexpr uint64_t kMinute = 600'000'000;

// Dated folder names are in local time, so the tests start from a local date and expect the same
// digits in any time zone.
uint64_t LocalFileTime(int year, int month, int day, int hour, int minute, int second = 0) {
  CalendarTime local;
  local.year = year;
  local.month = month;
  local.day = day;
  local.hour = hour;
  local.minute = minute;
  local.second = second;
  uint64_t time = 0;
  EXPECT_TRUE(LocalCalendarToFileTime(local, time));
  return time;
}

// The optional entries go into the map only when given: a null cleanUp, an n of 0 or a null
// pattern leaves its key out, so a policy made with n = 0 sees no number at all. kind is set even
// when it is NullCID.
ComPtr<ISyncAttributeMap> Settings(const CID& kind, uint64_t start, const CID& cleanUp = NullCID,
                                   uint64_t n = 0, const char* pattern = nullptr) {
  ISyncAttributeMap* raw = nullptr;
  EXPECT_EQ(CreateAttributeMap(&raw), S_OK);
  ComPtr<ISyncAttributeMap> map(raw);
  const auto setId = [&](const CID& key, const CID& value) {
    ISyncIDAttribute* id = nullptr;
    CreateIDAttribute(&id, key);
    const ComPtr<ISyncIDAttribute> kept(id);
    id->Set(value);
    map->SetElement(key, id);
  };
  const auto setNumber = [&](const CID& key, uint64_t value) {
    ISyncNumberAttribute* number = nullptr;
    CreateNumberAttribute(&number, key);
    const ComPtr<ISyncNumberAttribute> kept(number);
    number->Set(value);
    map->SetElement(key, number);
  };
  setId(kTypeVersioningPolicy, kind);
  setNumber(kAttributeInitialTimePolicy, start);
  if (cleanUp != NullCID) setId(kTypePrevVersionPolicy, cleanUp);
  if (n) setNumber(kAttributePrevVersioningPolicy, n);
  if (pattern) {
    ComPtr<ISyncAttribute> text;
    MakeStringAttribute(kAttributeVersioningPolicy, pattern, text);
    map->SetElement(kAttributeVersioningPolicy, text.Get());
  }
  return map;
}

// Two drives with open sessions on sibling folders of one scratch folder. The members are
// destroyed in reverse order, so the drives are released before the scratch folder they work in;
// scratch must also stay first because from and to are built from it.
struct OpenPair {
  ScratchFolder scratch;
  std::string from = scratch / "from";
  std::string to = scratch / "to";
  ComPtr<ISyncPhysicalSystem> source, target;
  OpenPair() {
    mkdir(from.c_str(), 0755);
    mkdir(to.c_str(), 0755);
    source = NewDrive(1, from);
    target = NewDrive(1, to);
    ComPtr<ISyncItemCharacteristics> root;
    EXPECT_EQ(source->OpenSession(root.Out(), nullptr), S_OK);
    EXPECT_EQ(target->OpenSession(root.Out(), nullptr), S_OK);
  }
  // Copies between the same relative path on both sides and takes no policy: the version of a
  // replaced file comes from the policy created with 0 on the target beforehand, so a test that
  // expects one creates that policy first.
  HRESULT Copy(const std::string& relative) {
    ComPtr<ISyncItemCharacteristics> created;
    return target->CopyItem(PathOf(target.Get(), relative).Get(), source.Get(),
                            PathOf(source.Get(), relative).Get(), nullptr, created.Out());
  }
  // The target's policies for replaced (0) and for deleted (1) items.
  std::pair<ComPtr<ISyncVersionPolicy>, ComPtr<ISyncVersionPolicy>> Policies(
      const ComPtr<ISyncAttributeMap>& settings) {
    ComPtr<ISyncVersionPolicy> change, removal;
    EXPECT_EQ(target->CreateVersionPolicy(0, settings.Get(), change.Out()), S_OK);
    EXPECT_EQ(target->CreateVersionPolicy(1, settings.Get(), removal.Out()), S_OK);
    return {change, removal};
  }
};

TEST(Versioning, DatedFolderNamesReadBack) {
  const uint64_t time = LocalFileTime(2024, 3, 9, 14, 5, 30);
  std::string name;
  ASSERT_TRUE(FormatDatedFolderName(time, name));
  EXPECT_EQ(name, "2024-03-09 14-05");
  const struct {
    const char* name;
    bool dated;
  } cases[] = {{"2024-03-09 14-05", true},
               {"2024-03-09 14-05 old", true},
               {"backup", false},
               {"2024-13-09 14-05", false}};
  for (const auto& c : cases) {
    uint64_t read = 0;
    // Text after the minute is accepted, as in the "2024-03-05 10-00 old" that the clean-up test
    // counts; month 13 makes the name no date.
    EXPECT_EQ(ParseDatedFolderName(c.name, read), c.dated) << c.name;
    if (c.dated) {
      // The name has no seconds, so 14:05:30 reads back as 14:05:00; dividing and multiplying by
      // kMinute drops the same 30 seconds.
      EXPECT_EQ(read, time / kMinute * kMinute);
    }
  }
}

TEST(Versioning, ReplacedAndDeletedFilesLandInTheDatedFolder) {
  OpenPair pair;
  mkdir((pair.from + "/docs").c_str(), 0755);
  mkdir((pair.to + "/docs").c_str(), 0755);
  test::WriteFile(pair.from + "/docs/a.txt", "new");
  test::WriteFile(pair.to + "/docs/a.txt", "old");
  test::WriteFile(pair.to + "/docs/b.txt", "deleted");
  const uint64_t start = LocalFileTime(2024, 3, 9, 14, 5, 30);
  // Both policies come from the same start time, so the replaced and the deleted file meet in one
  // dated folder, each below its relative path docs/.
  const auto [change, removal] = pair.Policies(Settings(kSyncFolderVersioningPolicy, start));
  ASSERT_EQ(pair.Copy("docs/a.txt"), S_OK);
  ASSERT_EQ(pair.target->DeleteItem(PathOf(pair.target.Get(), "docs/b.txt").Get(), removal.Get()),
            S_OK);
  const std::string dated = pair.to + "/_QUELVAR/Versioning/2024-03-09 14-05/docs/";
  EXPECT_EQ(test::ReadFile(pair.to + "/docs/a.txt"), "new");
  EXPECT_EQ(test::ReadFile(dated + "a.txt"), "old");
  EXPECT_EQ(test::ReadFile(dated + "b.txt"), "deleted");
}

// Versioning before a replace keeps the file in its place, so a run killed
// before the new content arrives leaves the old file; a folder moves.
TEST(Versioning, AVersionedFileStaysInItsPlaceUntilItIsReplaced) {
  OpenPair pair;
  mkdir((pair.to + "/docs").c_str(), 0755);
  test::WriteFile(pair.to + "/docs/a.txt", "old");
  mkdir((pair.to + "/folder").c_str(), 0755);
  const uint64_t start = LocalFileTime(2024, 3, 9, 14, 5, 30);
  ComPtr<ISyncVersionPolicy> change;
  ASSERT_EQ(pair.target->CreateVersionPolicy(0, Settings(kSyncFolderVersioningPolicy, start).Get(),
                                             change.Out()),
            S_OK);
  // Calls the policy directly, with no copy after it, to show the state between the versioning and
  // the arrival of new content.
  ASSERT_EQ(change->Version(pair.target.Get(), PathOf(pair.target.Get(), "docs/a.txt").Get()),
            S_OK);
  ASSERT_EQ(change->Version(pair.target.Get(), PathOf(pair.target.Get(), "folder").Get()), S_OK);
  const std::string dated = pair.to + "/_QUELVAR/Versioning/2024-03-09 14-05/";
  EXPECT_EQ(test::ReadFile(pair.to + "/docs/a.txt"), "old");
  EXPECT_EQ(test::ReadFile(dated + "docs/a.txt"), "old");
  struct stat info {};
  EXPECT_NE(lstat((pair.to + "/folder").c_str(), &info), 0);
  EXPECT_EQ(lstat((dated + "folder").c_str(), &info), 0);
}

// Runs a few seconds apart share their minute: a later run's version goes
// beside the dated folder rather than over an earlier run's version or under
// a file an earlier run kept where its folder goes.
TEST(Versioning, VersionsOfOneMinuteNeverTakeEachOthersPlace) {
  const uint64_t start = LocalFileTime(2024, 3, 9, 14, 5, 30);
  for (const bool userFolder : {false, true}) {
    SCOPED_TRACE(userFolder ? "user folder" : "metadata folder");
    OpenPair pair;
    const std::string keep = pair.scratch / "keep";
    // The policy puts the dated name where %s stands, which gives keep/2024-03-09 14-05. The
    // metadata case passes the pattern too, and its versions still go below _QUELVAR/Versioning.
    const std::string pattern = keep + "/%s";
    const std::string versions = userFolder ? keep + "/" : pair.to + "/_QUELVAR/Versioning/";
    // One run after another in the same minute, each with its own policy.
    const auto replace = [&](const std::string& relative, const std::string& bytes) {
      ComPtr<ISyncVersionPolicy> change;
      ASSERT_EQ(pair.target->CreateVersionPolicy(
                    0,
                    Settings(userFolder ? kUserFolderVersioningPolicy : kSyncFolderVersioningPolicy,
                             start, NullCID, 0, pattern.c_str())
                        .Get(),
                    change.Out()),
                S_OK);
      test::WriteFile(pair.from + "/" + relative, bytes);
      ASSERT_EQ(pair.Copy(relative), S_OK) << relative;
    };
    // Four contents pass through a.txt: the first goes to the plain dated folder, the second finds
    // an a.txt there and goes to (2), the third finds both taken and goes to (3), and the fourth
    // stays in place.
    test::WriteFile(pair.to + "/a.txt", "first");
    replace("a.txt", "second");
    replace("a.txt", "third");
    replace("a.txt", "fourth");
    EXPECT_EQ(test::ReadFile(pair.to + "/a.txt"), "fourth");
    EXPECT_EQ(test::ReadFile(versions + "2024-03-09 14-05/a.txt"), "first");
    EXPECT_EQ(test::ReadFile(versions + "2024-03-09 14-05 (2)/a.txt"), "second");
    EXPECT_EQ(test::ReadFile(versions + "2024-03-09 14-05 (3)/a.txt"), "third");

    // "x" was kept as a file; the version of "x/sub/f.txt" cannot go below it.
    test::WriteFile(pair.to + "/x", "x as a file");
    replace("x", "x again");
    unlink((pair.to + "/x").c_str());
    unlink((pair.from + "/x").c_str());
    test::RunProgram({"mkdir", "-p", pair.to + "/x/sub", pair.from + "/x/sub"});
    test::WriteFile(pair.to + "/x/sub/f.txt", "f first");
    replace("x/sub/f.txt", "f second");
    EXPECT_EQ(test::ReadFile(versions + "2024-03-09 14-05/x"), "x as a file");
    // Folder (2) already exists from a.txt, but nothing in it blocks x/sub/f.txt, so the version
    // goes there and not to a new (4): what counts is a folder with room for this path, not an
    // unused number.
    EXPECT_EQ(test::ReadFile(versions + "2024-03-09 14-05 (2)/x/sub/f.txt"), "f first");
  }
}

// A dated folder that is a file stands in the way like a file inside it.
TEST(Versioning, AFileInPlaceOfTheDatedFolderSendsTheVersionBesideIt) {
  OpenPair pair;
  const std::string versions = pair.to + "/_QUELVAR/Versioning/";
  test::RunProgram({"mkdir", "-p", versions});
  test::WriteFile(versions + "2024-03-09 14-05", "not a folder");
  test::WriteFile(pair.to + "/a.txt", "old");
  test::WriteFile(pair.from + "/a.txt", "new");
  ComPtr<ISyncVersionPolicy> change;
  ASSERT_EQ(pair.target->CreateVersionPolicy(
                0, Settings(kSyncFolderVersioningPolicy, LocalFileTime(2024, 3, 9, 14, 5)).Get(),
                change.Out()),
            S_OK);
  ASSERT_EQ(pair.Copy("a.txt"), S_OK);
  EXPECT_EQ(test::ReadFile(versions + "2024-03-09 14-05"), "not a folder");
  EXPECT_EQ(test::ReadFile(versions + "2024-03-09 14-05 (2)/a.txt"), "old");
}

// Whatever keeps a version from being made, the item stays as it was.
TEST(Versioning, AVersionThatCannotBeKeptStopsTheReplacementAndTheDeletion) {
  const uint64_t start = LocalFileTime(2024, 3, 9, 14, 5);
  const struct {
    const char* what;
    bool userFolder;
    bool asFile;  // else not writable
  } cases[] = {{"versioning folder a file", false, true},
               {"user folder a file", true, true},
               {"versioning folder not writable", false, false},
               {"user folder not writable", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.asFile && geteuid() == 0) {
      // Modes do not hold back root; the file cases take the same path.
      continue;
    }
    OpenPair pair;
    const std::string keep = pair.scratch / "keep";
    const std::string blocked = c.userFolder ? keep : pair.to + "/_QUELVAR/Versioning";
    const std::string pattern = keep + "/%s";
    test::RunProgram({"mkdir", "-p", pair.to + "/_QUELVAR"});
    if (c.asFile) {
      test::WriteFile(blocked, "in the way");
    } else {
      mkdir(blocked.c_str(), 0755);
      chmod(blocked.c_str(), 0555);
    }
    test::WriteFile(pair.to + "/a.txt", "old");
    test::WriteFile(pair.from + "/a.txt", "new");
    test::WriteFile(pair.to + "/b.txt", "to delete");
    const CID kind = c.userFolder ? kUserFolderVersioningPolicy : kSyncFolderVersioningPolicy;
    ComPtr<ISyncVersionPolicy> change, removal;
    ASSERT_EQ(pair.target->CreateVersionPolicy(
                  0, Settings(kind, start, NullCID, 0, pattern.c_str()).Get(), change.Out()),
              S_OK);
    ASSERT_EQ(pair.target->CreateVersionPolicy(
                  1, Settings(kind, start, NullCID, 0, pattern.c_str()).Get(), removal.Out()),
              S_OK);
    EXPECT_TRUE(Failed(pair.Copy("a.txt")));
    EXPECT_TRUE(
        Failed(pair.target->DeleteItem(PathOf(pair.target.Get(), "b.txt").Get(), removal.Get())));
    // The user's text names the item and the reason.
    const test::PublishedError error = test::TakePublishedError();
    // One error is taken after two failures; it is the later one, from the delete, as the name
    // b.txt below shows.
    EXPECT_EQ(error.key, CID("msg_err_version_not_kept"));
    EXPECT_EQ(error.code, kDescriptionAsParameter);
    // rfind from position 0 can match at the start alone, so this checks that the text begins with
    // the item's path and an opening bracket for the reason.
    EXPECT_EQ(error.description.rfind(pair.to + "/b.txt (", 0), 0u) << error.description;
    EXPECT_EQ(test::ReadFile(pair.to + "/a.txt"), "old");
    EXPECT_EQ(test::ReadFile(pair.to + "/b.txt"), "to delete");
    chmod(blocked.c_str(), 0755);
  }
}

// The versions folder swapped for a link to a folder outside the job while
// the session is open: no version goes there, and the items stay as they are.
TEST(Versioning, NoVersionGoesThroughALinkInPlaceOfTheVersionsFolder) {
  OpenPair pair;
  const std::string outside = pair.scratch / "outside";
  mkdir(outside.c_str(), 0755);
  test::RunProgram({"mkdir", "-p", pair.to + "/_QUELVAR"});
  // Made after OpenPair has opened the session, so a check done at opening cannot catch the link;
  // it has to be noticed when the version is made.
  ASSERT_EQ(symlink(outside.c_str(), (pair.to + "/_QUELVAR/Versioning").c_str()), 0);
  test::WriteFile(pair.to + "/a.txt", "old");
  test::WriteFile(pair.from + "/a.txt", "new");
  test::WriteFile(pair.to + "/b.txt", "to delete");
  const uint64_t start = LocalFileTime(2024, 3, 9, 14, 5);
  const auto [change, removal] = pair.Policies(Settings(kSyncFolderVersioningPolicy, start));
  EXPECT_TRUE(Failed(pair.Copy("a.txt")));
  EXPECT_TRUE(
      Failed(pair.target->DeleteItem(PathOf(pair.target.Get(), "b.txt").Get(), removal.Get())));
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  EXPECT_EQ(test::ReadFile(pair.to + "/a.txt"), "old");
  EXPECT_EQ(test::ReadFile(pair.to + "/b.txt"), "to delete");
}

// `gio trash --list` needs the gvfs daemons; the trash's own folders say the same.
TEST(Versioning, ReplacedFilesGoToTheDesktopsTrash) {
  OpenPair pair;
  test::WriteFile(pair.from + "/trashed.txt", "new");
  test::WriteFile(pair.to + "/trashed.txt", "old");
  ComPtr<ISyncVersionPolicy> change;
  ASSERT_EQ(pair.target->CreateVersionPolicy(
                0, Settings(kRecycleBinVersioningPolicy, CurrentFileTime()).Get(), change.Out()),
            S_OK);
  ASSERT_EQ(pair.Copy("trashed.txt"), S_OK);
  const std::string trash = test::ScratchTrashHome::TrashFolder();
  // The trash keeps the content under files and, under info, a .trashinfo record of the same name
  // with the path the file came from.
  EXPECT_EQ(test::ReadFile(trash + "/files/trashed.txt"), "old");
  EXPECT_NE(test::ReadFile(trash + "/info/trashed.txt.trashinfo").find(pair.to + "/trashed.txt"),
            std::string::npos);
  EXPECT_EQ(test::ReadFile(pair.to + "/trashed.txt"), "new");
  // The trash home is shared by the tests of this program, so the entries are removed; a
  // trashed.txt left behind would make a second one take another name.
  test::RunProgram({"rm", "-rf", trash + "/files", trash + "/info"});
}

TEST(Versioning, AFailingTrashStopsTheDelete) {
  OpenPair pair;
  test::WriteFile(pair.to + "/kept.txt", "kept");
  const std::string trash = test::ScratchTrashHome::TrashFolder();
  test::RunProgram({"rm", "-rf", trash});
  mkdir((test::ScratchTrashHome::Home() + "/data").c_str(), 0700);
  test::WriteFile(trash, "a file where the trash folder goes");
  // Makes sure the blocker is really in place; without it the delete could succeed through a
  // working trash and the test would prove nothing.
  ASSERT_EQ(test::ReadFile(trash), "a file where the trash folder goes");
  ComPtr<ISyncVersionPolicy> removal;
  ASSERT_EQ(pair.target->CreateVersionPolicy(
                1, Settings(kRecycleBinVersioningPolicy, CurrentFileTime()).Get(), removal.Out()),
            S_OK);
  EXPECT_TRUE(
      Failed(pair.target->DeleteItem(PathOf(pair.target.Get(), "kept.txt").Get(), removal.Get())));
  // Removed before the last check, so tests that run later find the trash's place free even if
  // that check fails.
  test::RunProgram({"rm", "-f", trash});
  EXPECT_EQ(test::ReadFile(pair.to + "/kept.txt"), "kept");
}

TEST(Versioning, PolicyKindsAndTheirResults) {
  OpenPair pair;
  // Success does not promise a policy: kRemoveVersioningPolicy answers S_OK with a null pointer,
  // so a caller has to look at the pointer as well as the result. An unknown kind and a null one
  // fail with different codes.
  const struct {
    CID kind;
    HRESULT result;
    bool made;
  } cases[] = {{kRemoveVersioningPolicy, S_OK, false},
               {kRecycleBinVersioningPolicy, S_OK, true},
               {kSyncFolderVersioningPolicy, S_OK, true},
               {CID("Unknown_VersioningPolicy"), E_NOTIMPL, false},
               {NullCID, E_FAIL, false}};
  for (const auto& c : cases) {
    ComPtr<ISyncVersionPolicy> policy;
    EXPECT_EQ(pair.target->CreateVersionPolicy(0, Settings(c.kind, CurrentFileTime()).Get(),
                                               policy.Out()),
              c.result);
    EXPECT_EQ(static_cast<bool>(policy), c.made);
  }
}

// Five older dated folders, one of the run's own minute, a plain folder and a file.
struct VersionFolders {
  std::string root;
  explicit VersionFolders(std::string folder) : root(std::move(folder)) {
    test::RunProgram({"mkdir", "-p", root});
    for (const char* name :
         {"2024-03-01 10-00", "2024-03-02 10-00", "2024-03-03 10-00", "2024-03-04 10-00",
          "2024-03-05 10-00 old", "2024-03-09 14-05", "backup"})
      mkdir((root + "/" + name).c_str(), 0755);
    test::WriteFile(root + "/2024-03-06 10-00", "a file");
  }
  // Gives the names in one line with a comma after each, the last included, which is why the
  // expected strings end in a comma. The path stands in single quotes, so it must not contain one.
  std::string Left() const { return test::ToolOutput("ls -1 '" + root + "' | tr '\\n' ','"); }
};

TEST(Versioning, CleanUpByCountAndByDate) {
  const uint64_t start = LocalFileTime(2024, 3, 9, 14, 5, 30);
  // With count 3 the run's own folder and those of 4 and 5 March stay, and 1 to 3 March go; with
  // count 1 just the run's own is left. For the date rule, 6 days before 9 March 14:05 is 3 March
  // 14:05: the folder of 3 March 10:00 is older and goes, 4 March stays. A count of 0 removes
  // nothing, nor does the never rule with its n of 1. The file named 2024-03-06 10-00 and the
  // folder backup are neither counted nor removed.
  const struct {
    CID rule;
    uint64_t n;
    const char* left;
  } cases[] = {
      // Three stay with the run's own: the run's and the two newest older ones.
      {kCountSyncPrevVersionPolicy, 3,
       "2024-03-04 10-00,2024-03-05 10-00 old,2024-03-06 10-00,2024-03-09 14-05,backup,"},
      {kCountSyncPrevVersionPolicy, 1, "2024-03-06 10-00,2024-03-09 14-05,backup,"},
      {kDateSyncPrevVersionPolicy, 6,
       "2024-03-04 10-00,2024-03-05 10-00 old,2024-03-06 10-00,2024-03-09 14-05,backup,"},
      {kNeverDeletePrevVersionPolicy, 1,
       "2024-03-01 10-00,2024-03-02 10-00,2024-03-03 10-00,2024-03-04 10-00,2024-03-05 10-00 "
       "old,2024-03-06 10-00,2024-03-09 14-05,backup,"},
      {kCountSyncPrevVersionPolicy, 0,
       "2024-03-01 10-00,2024-03-02 10-00,2024-03-03 10-00,2024-03-04 10-00,2024-03-05 10-00 "
       "old,2024-03-06 10-00,2024-03-09 14-05,backup,"},
  };
  for (const auto& c : cases) {
    for (const bool userFolder : {false, true}) {
      OpenPair pair;
      test::WriteFile(pair.from + "/a.txt", "new");
      test::WriteFile(pair.to + "/a.txt", "old");
      const std::string keep = pair.scratch / "keep";
      const VersionFolders folders(userFolder ? keep : pair.to + "/_QUELVAR/Versioning");
      const std::string pattern = keep + "/%s";
      ComPtr<ISyncVersionPolicy> change;
      ASSERT_EQ(pair.target->CreateVersionPolicy(
                    0,
                    Settings(userFolder ? kUserFolderVersioningPolicy : kSyncFolderVersioningPolicy,
                             start, c.rule, c.n, pattern.c_str())
                        .Get(),
                    change.Out()),
                S_OK);
      ASSERT_EQ(pair.Copy("a.txt"), S_OK);
      EXPECT_EQ(folders.Left(), c.left) << c.n << (userFolder ? " user folder" : " metadata");
      // The run's dated folder existed but held no a.txt, so the version goes into it and no (2)
      // is made.
      EXPECT_EQ(test::ReadFile(folders.root + "/2024-03-09 14-05/a.txt"), "old");
    }
  }
}

// The folders beside a dated one belong to its minute: the count takes them
// as one, and they go with it.
TEST(Versioning, CleanUpCountsTheFoldersBesideADatedOneWithIt) {
  const uint64_t start = LocalFileTime(2024, 3, 9, 14, 5, 30);
  for (const bool userFolder : {false, true}) {
    OpenPair pair;
    test::WriteFile(pair.from + "/a.txt", "new");
    test::WriteFile(pair.to + "/a.txt", "old");
    const std::string keep = pair.scratch / "keep";
    const std::string root = userFolder ? keep : pair.to + "/_QUELVAR/Versioning";
    test::RunProgram({"mkdir", "-p", root});
    // Seven folders for four different minutes. A count of 3 keeps 9, 3 and 2 March, the last with
    // its three folders, and removes 1 March with both of its own. Counted folder by folder, the
    // three of 2 March could not all stay.
    for (const char* name :
         {"2024-03-01 10-00", "2024-03-01 10-00 (2)", "2024-03-02 10-00", "2024-03-02 10-00 (2)",
          "2024-03-02 10-00 (3)", "2024-03-03 10-00", "2024-03-09 14-05 (2)"})
      mkdir((root + "/" + name).c_str(), 0755);
    const std::string pattern = keep + "/%s";
    ComPtr<ISyncVersionPolicy> change;
    ASSERT_EQ(pair.target->CreateVersionPolicy(
                  0,
                  Settings(userFolder ? kUserFolderVersioningPolicy : kSyncFolderVersioningPolicy,
                           start, kCountSyncPrevVersionPolicy, 3, pattern.c_str())
                      .Get(),
                  change.Out()),
              S_OK);
    // The run's minute starts out with (2) alone; the plain dated name is free, so the copy's
    // version makes that folder, and both are in the list afterwards.
    ASSERT_EQ(pair.Copy("a.txt"), S_OK);
    EXPECT_EQ(test::ToolOutput("ls -1 '" + root + "' | tr '\\n' ','"),
              "2024-03-02 10-00,2024-03-02 10-00 (2),2024-03-02 10-00 (3),2024-03-03 10-00,"
              "2024-03-09 14-05,2024-03-09 14-05 (2),")
        << (userFolder ? "user folder" : "metadata folder");
  }
}

}  // namespace
}  // namespace qv
