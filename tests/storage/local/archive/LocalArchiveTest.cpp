/*
 * Drives the local ZIP storage through its storage interface and then checks the resulting file
 * with outside programs such as 7zz and unzip, so that writer and reader are not the same code.
 * Each test builds a ZipLocation on a path in a scratch folder, opens a session, stages puts,
 * copies and deletions, and ends with CloseSession. An argument of 1 writes the staged changes to
 * the archive file, while 0 drops them. A save that fails leaves both the old file and the open
 * session in place, so the same session can be saved again or dropped. Failed calls publish an
 * error with a label and a description, which the tests take and compare.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "platform/ComConnectionPoints.h"
#include "platform/FileTime.h"
#include "storage/StorageKinds.h"
#include "storage/local/VersionPolicies.h"
#include "storage/locations/LocationKeys.h"
#include "tests/storage/local/archive/ArchiveTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ProgressSink.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/StorageTestSupport.h"
#include "tests/support/SyncBufferSupport.h"

namespace qv {
namespace {

using test::AdviseProgress;
using test::BufferOf;
using test::Contents;
using test::CProgressSink;
using test::LegSettings;
using test::NewBuffer;
using test::ReadFile;
using test::ScratchFolder;
using test::ToolOutput;
using test::WriteFile;

// Makes one shell word of the text, so that paths and passwords may contain spaces. The text must
// not contain a single quote itself, because that would end the word early.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The seed is fixed, so each run gets the same bytes and a shorter result is the beginning of a
// longer one. The content hardly compresses, so an entry made from it takes about as much room in
// the archive as the file does on disk.
std::string RandomBytes(size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// A ZIP location: the archive `archive`, its settings on the device leg.
struct ZipLocation {
  std::string archive;
  LegSettings settings;
  ComPtr<ISyncPhysicalSystem> storage;

  // The settings go onto the device leg here, once. Changing the member afterwards does not reach
  // the storage, so another password or method needs a new ZipLocation. No session is opened yet;
  // Open must come before the other calls.
  explicit ZipLocation(std::string path, LegSettings legSettings = {})
      : archive(std::move(path)), settings(std::move(legSettings)) {
    storage = test::NewStorage(storage_type::kLocalArchive, archive, settings);
  }
  // Can be called again after a successful CloseSession, and then shows what the file holds now.
  // The root is null if opening failed, so a test that uses it asserts it first.
  ComPtr<ISyncItemCharacteristics> Open() {
    ComPtr<ISyncItemCharacteristics> root;
    EXPECT_EQ(storage->OpenSession(root.Out(), nullptr), S_OK);
    return root;
  }
  ComPtr<ISyncPathAttribute> Path(const std::string& relative) {
    return test::PathOf(storage.Get(), relative);
  }
  ComPtr<ISyncPathAttribute> Special(int32_t kind) {
    ComPtr<ISyncPathAttribute> path;
    EXPECT_EQ(storage->GetSpecialPath(kind, path.Out()), S_OK);
    return path;
  }
  // Stages the contents as an entry; the archive file changes at CloseSession(1).
  HRESULT Write(const std::string& relative, const std::string& contents) {
    return storage->WriteItem(Path(relative).Get(), BufferOf(contents).Get());
  }
  // The contents are set from the buffer even when the read fails, so they mean something only
  // together with an S_OK result.
  HRESULT Read(ISyncPathAttribute* path, std::string& contents) {
    const auto buffer = NewBuffer();
    const HRESULT hr = storage->ReadItem(path, buffer.Get());
    contents = Contents(buffer.Get());
    return hr;
  }
  bool IsOpen() {
    int32_t opened = -1;
    // The value starts at -1, so a call that leaves it untouched counts as not open.
    storage->IsSessionOpened(&opened);
    return opened == 1;
  }
  // The names below a folder, "/" after folders.
  std::set<std::string> List(const std::string& folder = "") {
    std::set<std::string> names;
    // An empty name stands for the root, which is asked for as a special path and not built from a
    // relative one.
    const auto path = folder.empty() ? test::RootOf(storage.Get()) : Path(folder);
    for (const auto& item : test::ListItems(storage.Get(), path.Get())) {
      int32_t collection = 0;
      item->IsCollection(&collection);
      // The set sorts the names, so a comparison does not depend on the order in which the storage
      // lists them.
      names.insert(test::NameOf(item.Get()) + (collection ? "/" : ""));
    }
    return names;
  }
};

// An archive made by the zip tool from files below `folder`.
void MakeZip(const std::string& archive, const std::string& folder, const std::string& names) {
  // The shell changes into the folder first, so entry paths are relative to it and the archive
  // path has to be absolute. The names stay unquoted on purpose of splitting: "deep top.txt"
  // passes two arguments to zip. If the archive already exists, zip adds to it and keeps its other
  // entries. A failed assertion here leaves this helper, while the calling test runs on.
  ASSERT_EQ(test::RunProgram(
                {"sh", "-c",
                 "cd " + Quoted(folder) + " && zip -q -r -D " + Quoted(archive) + " " + names}),
            0);
}

// Extracts one entry to standard output and returns that. Error text is thrown away, so a missing
// entry gives an empty string, just as an empty entry would.
std::string SevenZipEntry(const std::string& archive, const std::string& entry,
                          const std::string& password = "") {
  const std::string key = password.empty() ? "" : " -p" + Quoted(password);
  return ToolOutput("7zz x -so" + key + " " + Quoted(archive) + " " + Quoted(entry) +
                    " 2>/dev/null");
}

TEST(LocalArchive, AMissingArchiveOpensEmptyAndTheSaveMakesItWithItsFolder) {
  ScratchFolder scratch;
  // Neither "new" nor "new/folder" exists at this point, so the save has to create both.
  ZipLocation zip(scratch / "new/folder/store.zip");
  const auto root = zip.Open();
  ASSERT_TRUE(root);
  EXPECT_EQ(test::NumberOf(root.Get(), kItemAttributes), 0x90u);
  EXPECT_EQ(test::NumberOf(root.Get(), kItemFileSize), 0u);
  EXPECT_TRUE(zip.List().empty());
  std::string read;
  EXPECT_EQ(zip.Read(zip.Special(kSpecialPathMetadataFile).Get(), read), E_FILE_NOT_FOUND);

  // The harness: metadata, a put file in a folder, and a copy from a drive.
  ASSERT_EQ(zip.storage->WriteItem(zip.Special(kSpecialPathMetadataFile).Get(),
                                   BufferOf("<metadata/>").Get()),
            S_OK);
  // Nobody created the metadata folder explicitly. It exists in the session because the metadata
  // file was written below it.
  ComPtr<ISyncItemCharacteristics> created;
  ASSERT_EQ(
      zip.storage->GetItemCharacteristics(zip.Special(kSpecialPathMetadata).Get(), created.Out()),
      S_OK);
  // 0x12 is 0x10, the folder bit, plus 0x02, the hidden bit.
  EXPECT_EQ(test::NumberOf(created.Get(), kItemAttributes), 0x12u) << "hidden and a folder";
  ASSERT_EQ(zip.storage->CreateCollection(nullptr, zip.Path("docs").Get(), created.Out()), S_OK);
  WriteFile(scratch / "put.txt", "put contents");
  ASSERT_EQ(zip.storage->PutItem((scratch / "put.txt").c_str(), zip.Path("docs/put.txt").Get()),
            S_OK);
  mkdir((scratch / "drive").c_str(), 0755);
  const std::string copied = RandomBytes(300'000);
  WriteFile(scratch / "drive/copied.bin", copied);
  // The copy source is a storage of its own with its own session, opened before the archive copies
  // from it.
  const auto drive = test::NewDrive(storage_type::kFixedDrive, scratch / "drive");
  ASSERT_EQ(drive->OpenSession(nullptr, nullptr), S_OK);
  ASSERT_EQ(
      zip.storage->CopyItem(zip.Path("copied.bin").Get(), drive.Get(),
                            test::PathOf(drive.Get(), "copied.bin").Get(), nullptr, created.Out()),
      S_OK);
  ASSERT_TRUE(created);
  EXPECT_EQ(test::NumberOf(created.Get(), kItemFileSize), copied.size());
  EXPECT_FALSE(std::filesystem::exists(zip.archive)) << "nothing is written before the save";

  ASSERT_EQ(zip.storage->CloseSession(1), S_OK);
  ASSERT_TRUE(std::filesystem::exists(zip.archive));
  // Three readers go over the file, since one program may accept a structure that another rejects.
  EXPECT_EQ(test::RunProgram({"7zz", "t", "-bso0", zip.archive}), 0);
  EXPECT_EQ(test::RunProgram({"unzip", "-tqq", zip.archive}), 0);
  EXPECT_EQ(test::RunProgram({"sh", "-c", "zipinfo -v " + Quoted(zip.archive) + " >/dev/null"}), 0);
  EXPECT_EQ(SevenZipEntry(zip.archive, "_QUELVAR/metadata.xml"), "<metadata/>");
  EXPECT_EQ(SevenZipEntry(zip.archive, "docs/put.txt"), "put contents");
  EXPECT_EQ(SevenZipEntry(zip.archive, "copied.bin"), copied);
  const std::string listing = ToolOutput("7zz l -slt " + Quoted(zip.archive));
  // The line break in the search text ends the name, so the entry "_QUELVAR/metadata.xml" cannot
  // match in place of the folder.
  const size_t metadata = listing.find("Path = _QUELVAR\n");
  ASSERT_NE(metadata, std::string::npos) << listing;
  // Searching onward from the folder's path line finds the attributes of that same entry. The
  // label "Attributes = " is 13 characters long, and the 12 after it are the folder mark, a space
  // and the ten-character mode.
  const size_t attributes = listing.find("Attributes = ", metadata);
  ASSERT_NE(attributes, std::string::npos);
  // The file keeps a Unix mode only; the hidden bit lives in the session.
  EXPECT_EQ(listing.substr(attributes + 13, 12), "D drwxr-xr-x") << listing.substr(attributes, 40);

  // The same storage object opens a second session, which now has to take its listing from the
  // saved file.
  zip.Open();
  EXPECT_EQ(zip.List(), (std::set<std::string>{"_QUELVAR/", "docs/", "copied.bin"}));
  EXPECT_EQ(zip.Read(zip.Path("docs/put.txt").Get(), read), S_OK);
  EXPECT_EQ(read, "put contents");
}

TEST(LocalArchive, AnArchiveOfAnotherToolIsListedWithItsFoldersAndReadAsStored) {
  ScratchFolder scratch;
  // mkdir makes one level at a time, so the parents come first.
  mkdir((scratch / "src").c_str(), 0755);
  mkdir((scratch / "src/deep").c_str(), 0755);
  mkdir((scratch / "src/deep/er").c_str(), 0755);
  const std::string bytes = RandomBytes(70'000);
  WriteFile(scratch / "src/deep/er/file.bin", bytes);
  WriteFile(scratch / "src/top.txt", "top");
  // The mode must be set before the archive is made, because zip records it with the entry and
  // GetItem is expected to bring it back.
  chmod((scratch / "src/top.txt").c_str(), 0444);
  // -D: no folder entries, so the folders are only implied by the paths.
  MakeZip(scratch / "made.zip", scratch / "src", "deep top.txt");
  ZipLocation zip(scratch / "made.zip");
  zip.Open();
  EXPECT_EQ(zip.List(), (std::set<std::string>{"deep/", "top.txt"}));
  EXPECT_EQ(zip.List("deep/er"), std::set<std::string>{"file.bin"});
  ASSERT_EQ(zip.storage->GetItem(zip.Path("deep/er/file.bin").Get(), (scratch / "out").c_str()),
            S_OK);
  EXPECT_EQ(ReadFile(scratch / "out"), bytes);
  ASSERT_EQ(zip.storage->GetItem(zip.Path("top.txt").Get(), (scratch / "top").c_str()), S_OK);
  struct stat info {};
  ASSERT_EQ(stat((scratch / "top").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0222, 0u) << "a read-only entry gives a read-only file";
  // A first run on a ZIP file without metadata finds none, which is no error.
  std::string read;
  EXPECT_EQ(zip.Read(zip.Special(kSpecialPathMetadataFile).Get(), read), E_FILE_NOT_FOUND);
  // A missing metadata file must not be reported with the text that a wrong password gives, or a
  // first run would look like a password problem.
  EXPECT_NE(test::TakePublishedError().description,
            "Password probably is incorrect or bad archive format");
}

TEST(LocalArchive, WhatIsNotSavedLeavesTheArchiveAsItWas) {
  ScratchFolder scratch;
  mkdir((scratch / "src").c_str(), 0755);
  WriteFile(scratch / "src/a.txt", "a");
  MakeZip(scratch / "old.zip", scratch / "src", "a.txt");
  const std::string before = ReadFile(scratch / "old.zip");
  ZipLocation zip(scratch / "old.zip");

  zip.Open();
  ASSERT_EQ(zip.Write("b.txt", "b"), S_OK);
  ASSERT_EQ(zip.storage->DeleteItem(zip.Path("a.txt").Get(), nullptr), S_OK);
  // Closing with 0 drops the staged write and the staged deletion together; the comparison is on
  // the bytes of the whole file.
  ASSERT_EQ(zip.storage->CloseSession(0), S_OK);
  EXPECT_EQ(ReadFile(zip.archive), before);

  zip.Open();
  ASSERT_EQ(zip.storage->CloseSession(1), S_OK) << "nothing staged";
  EXPECT_EQ(ReadFile(zip.archive), before);

  // A sink that stops the save: the session stays open with its changes.
  zip.Open();
  WriteFile(scratch / "big.bin", RandomBytes(1'000'000));
  ASSERT_EQ(zip.storage->PutItem((scratch / "big.bin").c_str(), zip.Path("big.bin").Get()), S_OK);
  CProgressSink sink;
  // The sink is a local object, so this extra reference keeps its count above zero when the
  // storage releases it.
  sink.AddRef();
  sink.answer = 1;
  AdviseProgress(zip.storage.Get(), &sink);
  // Clears any error left over from earlier calls, so the one taken below comes from this save.
  SetErrorInfo(nullptr);
  EXPECT_TRUE(Failed(zip.storage->CloseSession(1)));
  EXPECT_EQ(test::TakePublishedError().label, "larc::closesession::savearchive");
  // Reports have arrived, so the save did reach the sink before it stopped.
  EXPECT_FALSE(sink.reports.empty());
  EXPECT_TRUE(zip.IsOpen());
  EXPECT_EQ(ReadFile(zip.archive), before);
  // The folder is listed in no particular order, hence the sort before comparing.
  auto names = scratch.Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "old.zip", "src"}))
      << "no temporary file is left beside the archive";

  // No new Open or PutItem is needed: big.bin is still staged from the stopped save, and with the
  // answer 0 the same session now completes. The entry a.txt is still there because its deletion
  // belonged to the first session, which was dropped.
  sink.answer = 0;
  ASSERT_EQ(zip.storage->CloseSession(1), S_OK);
  EXPECT_EQ(SevenZipEntry(zip.archive, "big.bin"), ReadFile(scratch / "big.bin"));
  EXPECT_EQ(SevenZipEntry(zip.archive, "a.txt"), "a");
}

TEST(LocalArchive, AFullDiskLeavesTheOldArchiveAndTheSessionOpen) {
  ScratchFolder scratch;
  test::SmallDisk disk(scratch / "disk");
  // Mounting needs rights that not every machine gives, so the test is skipped there and does not
  // fail.
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a small tmpfs here";
  mkdir((scratch / "src").c_str(), 0755);
  WriteFile(scratch / "src/a.txt", RandomBytes(20'000));
  MakeZip(disk.path + "/old.zip", scratch / "src", "a.txt");
  const std::string before = ReadFile(disk.path + "/old.zip");
  ZipLocation zip(disk.path + "/old.zip");
  zip.Open();
  // Random bytes hardly shrink, so this entry adds about 100,000 bytes to the roughly 20,000 of
  // a.txt. The source file lies outside the small disk, where it takes no room from the archive.
  WriteFile(scratch / "big.bin", RandomBytes(100'000));
  ASSERT_EQ(zip.storage->PutItem((scratch / "big.bin").c_str(), zip.Path("big.bin").Get()), S_OK);
  EXPECT_TRUE(Failed(zip.storage->CloseSession(1)));
  // This failure's text is not checked, but it is cleared so that no later check takes it for its
  // own.
  SetErrorInfo(nullptr);
  EXPECT_TRUE(zip.IsOpen());
  EXPECT_EQ(ReadFile(zip.archive), before);
  EXPECT_EQ(std::vector<std::string>{"old.zip"}, [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(disk.path))
      names.push_back(entry.path().filename());
    return names;
  }()) << "the unfinished archive is gone";
  std::string read;
  EXPECT_EQ(zip.Read(zip.Path("a.txt").Get(), read), S_OK) << "the old archive is still usable";
  EXPECT_EQ(read, ReadFile(scratch / "src/a.txt"));
  // The failed save left the session open, so it is ended here without saving.
  EXPECT_EQ(zip.storage->CloseSession(0), S_OK);
}

TEST(LocalArchive, AnArchiveChangedByAnotherProgramIsNotOverwritten) {
  ScratchFolder scratch;
  mkdir((scratch / "src").c_str(), 0755);
  WriteFile(scratch / "src/a.txt", "a");
  MakeZip(scratch / "shared.zip", scratch / "src", "a.txt");
  ZipLocation zip(scratch / "shared.zip");
  zip.Open();
  ASSERT_EQ(zip.Write("mine.txt", "mine"), S_OK);
  WriteFile(scratch / "src/theirs.txt", "theirs");
  // Run while the session is open, this makes zip add theirs.txt to the archive that already holds
  // a.txt. The file is then no longer the one the session opened, and a save from the old state
  // would lose the other program's entry.
  MakeZip(scratch / "shared.zip", scratch / "src", "theirs.txt");
  const std::string theirs = ReadFile(scratch / "shared.zip");

  EXPECT_TRUE(Failed(zip.storage->CloseSession(1)));
  // Taken once and kept, since both the label and the description are checked.
  const auto error = test::TakePublishedError();
  EXPECT_EQ(error.label, "larc::closesession::changed");
  EXPECT_NE(error.description.find("changed by another program"), std::string::npos);
  EXPECT_EQ(ReadFile(zip.archive), theirs);
  EXPECT_TRUE(zip.IsOpen());
  EXPECT_EQ(zip.storage->CloseSession(0), S_OK);
}

TEST(LocalArchive, DeletedEntriesAreGoneForListingsAndAnArchiveMayEndEmpty) {
  ScratchFolder scratch;
  mkdir((scratch / "src").c_str(), 0755);
  mkdir((scratch / "src/f").c_str(), 0755);
  WriteFile(scratch / "src/f/a.txt", "a");
  WriteFile(scratch / "src/b.txt", "b");
  MakeZip(scratch / "all.zip", scratch / "src", "f b.txt");
  ZipLocation zip(scratch / "all.zip");
  zip.Open();
  ASSERT_EQ(zip.storage->DeleteItem(zip.Path("b.txt").Get(), nullptr), S_OK);
  EXPECT_EQ(zip.List(), std::set<std::string>{"f/"});
  ComPtr<ISyncItemCharacteristics> found;
  // A staged deletion shows at once in listings and lookups, before the save. Staged contents
  // behave differently: reading an entry gives what the file holds.
  EXPECT_EQ(zip.storage->GetItemCharacteristics(zip.Path("b.txt").Get(), found.Out()),
            E_PATH_NOT_FOUND);
  // The archive was made without folder entries, so "f" exists only through the path of f/a.txt.
  // Deleting it takes that file along, which leaves nothing in the archive.
  ASSERT_EQ(zip.storage->DeleteCollection(zip.Path("f").Get()), S_OK);
  EXPECT_TRUE(zip.List().empty());
  ASSERT_EQ(zip.storage->CloseSession(1), S_OK);

  // An archive without entries must still be a valid ZIP file and not an empty or missing one.
  EXPECT_EQ(test::RunProgram({"7zz", "t", "-bso0", zip.archive}), 0);
  zip.Open();
  EXPECT_TRUE(zip.List().empty()) << "the deletions were saved";
}

TEST(LocalArchive, ReadsGiveTheStoredContentAndStagingIsOncePerEntry) {
  ScratchFolder scratch;
  mkdir((scratch / "src").c_str(), 0755);
  WriteFile(scratch / "src/a.txt", "stored");
  MakeZip(scratch / "a.zip", scratch / "src", "a.txt");
  ZipLocation zip(scratch / "a.zip");
  zip.Open();
  ASSERT_EQ(zip.Write("a.txt", "replaced"), S_OK);
  std::string read;
  // The replacement is only staged, so the read still goes to the entry in the archive file.
  EXPECT_EQ(zip.Read(zip.Path("a.txt").Get(), read), S_OK);
  EXPECT_EQ(read, "stored");
  SetErrorInfo(nullptr);
  // An entry takes staged content once per session. The second write fails and the first stays in
  // force, which is why the saved entry below is "replaced" and not "again".
  EXPECT_EQ(zip.Write("a.txt", "again"), E_FAIL);
  EXPECT_EQ(test::TakePublishedError().label, "larc::writeitem::add");
  ASSERT_EQ(zip.Write("new.txt", "new"), S_OK);
  // A new entry can be looked up before the save but not read: its content is not in the archive
  // file yet, while its size of 3, the length of "new", is already known.
  EXPECT_EQ(zip.Read(zip.Path("new.txt").Get(), read), E_FILE_NOT_FOUND);
  ComPtr<ISyncItemCharacteristics> found;
  ASSERT_EQ(zip.storage->GetItemCharacteristics(zip.Path("new.txt").Get(), found.Out()), S_OK);
  EXPECT_EQ(test::NumberOf(found.Get(), kItemFileSize), 3u);
  ComPtr<ISyncPathAttribute> none;
  // Calls the storage directly, because ZipLocation::Special expects S_OK and would fail the test.
  EXPECT_EQ(zip.storage->GetSpecialPath(4, none.Out()), E_FAIL);
  // The root is not an entry that can be looked up; its characteristics come from OpenSession.
  EXPECT_EQ(zip.storage->GetItemCharacteristics(test::RootOf(zip.storage.Get()).Get(), found.Out()),
            E_PATH_NOT_FOUND);
  ASSERT_EQ(zip.storage->CloseSession(1), S_OK);
  EXPECT_EQ(SevenZipEntry(zip.archive, "a.txt"), "replaced");
  EXPECT_EQ(SevenZipEntry(zip.archive, "new.txt"), "new");
}

TEST(LocalArchive, ACopyFromADriveTakesTheFileAsItIsAtTheSave) {
  ScratchFolder scratch;
  mkdir((scratch / "drive").c_str(), 0755);
  WriteFile(scratch / "drive/f.txt", "at the copy");
  const auto drive = test::NewDrive(storage_type::kFixedDrive, scratch / "drive");
  ASSERT_EQ(drive->OpenSession(nullptr, nullptr), S_OK);
  ZipLocation zip(scratch / "c.zip");
  zip.Open();
  ComPtr<ISyncItemCharacteristics> created;
  ASSERT_EQ(zip.storage->CopyItem(zip.Path("f.txt").Get(), drive.Get(),
                                  test::PathOf(drive.Get(), "f.txt").Get(), nullptr, created.Out()),
            S_OK);
  // The copy has already returned S_OK, yet the archive gets this later content. CopyItem
  // therefore leaves reading the source to the save, and the source file has to stay in place
  // until then.
  WriteFile(scratch / "drive/f.txt", "at the save");
  ASSERT_EQ(zip.storage->CloseSession(1), S_OK);
  EXPECT_EQ(SevenZipEntry(zip.archive, "f.txt"), "at the save");
}

// The policy that keeps old versions in dated folders of "Versioning".
ComPtr<ISyncAttributeMap> DatedFolderPolicy(uint64_t start) {
  // The first inner list holds the number settings, here the start time; the empty one holds the
  // text settings.
  ComPtr<ISyncAttributeMap> map = test::MembersOf({{{kAttributeInitialTimePolicy, start}}, {}});
  ISyncIDAttribute* kind = nullptr;
  EXPECT_EQ(CreateIDAttribute(&kind, kTypeVersioningPolicy), S_OK);
  // The attribute is created without a reference, so this pointer takes the first one and holds
  // the object while it is filled and put into the map.
  const ComPtr<ISyncIDAttribute> kept(kind);
  kind->Set(kSyncFolderVersioningPolicy);
  map->SetElement(kTypeVersioningPolicy, kind);
  return map;
}

TEST(LocalArchive, OldVersionsMoveIntoTheVersioningFolderOfTheArchive) {
  ScratchFolder scratch;
  mkdir((scratch / "src").c_str(), 0755);
  mkdir((scratch / "src/docs").c_str(), 0755);
  WriteFile(scratch / "src/docs/a.txt", "old");
  WriteFile(scratch / "src/docs/b.txt", "deleted");
  MakeZip(scratch / "v.zip", scratch / "src", "docs");
  mkdir((scratch / "drive").c_str(), 0755);
  WriteFile(scratch / "drive/a.txt", "new");
  const auto drive = test::NewDrive(storage_type::kFixedDrive, scratch / "drive");
  ASSERT_EQ(drive->OpenSession(nullptr, nullptr), S_OK);

  ZipLocation zip(scratch / "v.zip");
  zip.Open();
  // The one start time goes into both policies and into the expected folder name, so the test
  // knows the dated folder without listing the archive.
  const uint64_t start = CurrentFileTime();
  std::string dated;
  ASSERT_TRUE(FormatDatedFolderName(start, dated));
  // The two are used differently. The policy created with 0 is not passed on, and the copy below
  // still keeps the old version; the one created with 1 is handed to DeleteItem.
  ComPtr<ISyncVersionPolicy> change, removal;
  ASSERT_EQ(zip.storage->CreateVersionPolicy(0, DatedFolderPolicy(start).Get(), change.Out()),
            S_OK);
  ASSERT_EQ(zip.storage->CreateVersionPolicy(1, DatedFolderPolicy(start).Get(), removal.Out()),
            S_OK);
  ComPtr<ISyncItemCharacteristics> created;
  ASSERT_EQ(zip.storage->CopyItem(zip.Path("docs/a.txt").Get(), drive.Get(),
                                  test::PathOf(drive.Get(), "a.txt").Get(), nullptr, created.Out()),
            S_OK);
  ASSERT_EQ(zip.storage->DeleteItem(zip.Path("docs/b.txt").Get(), removal.Get()), S_OK);
  ASSERT_EQ(zip.storage->CloseSession(1), S_OK);

  // Below the dated folder the item's own path is repeated, so docs/a.txt is kept as docs/a.txt
  // there.
  const std::string versions = "_QUELVAR/Versioning/" + dated + "/docs/";
  EXPECT_EQ(SevenZipEntry(zip.archive, "docs/a.txt"), "new");
  EXPECT_EQ(SevenZipEntry(zip.archive, versions + "a.txt"), "old");
  EXPECT_EQ(SevenZipEntry(zip.archive, versions + "b.txt"), "deleted");
  // Empty output here means that the entry is gone from its old place; its content was found in
  // the versioning folder just above.
  EXPECT_EQ(SevenZipEntry(zip.archive, "docs/b.txt"), "");
}

// The name becomes part of the test name, so it must be unique in the suite and free of spaces and
// punctuation. The two numbers go unchanged into the location's settings.
struct CompressionCase {
  const char* name;
  uint64_t method;
  uint64_t level;
};
// GoogleTest finds this by the argument's type, so it has to stay in the same namespace. Without
// it, a failure would show the case as raw bytes.
void PrintTo(const CompressionCase& compression, std::ostream* out) { *out << compression.name; }

class CompressedLocalArchive : public testing::TestWithParam<CompressionCase> {};

// A first copy into a new archive, then a replacement whose old version is
// kept, with each method and level the location may name.
TEST_P(CompressedLocalArchive, CopiesAndKeptVersionsReadBackWhole) {
  ScratchFolder scratch;
  mkdir((scratch / "drive").c_str(), 0755);
  // One half hardly compresses and the other is a single long run, so each method meets both
  // extremes in one entry of 140,000 bytes.
  const std::string first = RandomBytes(70000) + std::string(70000, 'a');
  WriteFile(scratch / "drive/hello.txt", first);
  const auto drive = test::NewDrive(storage_type::kFixedDrive, scratch / "drive");
  ASSERT_EQ(drive->OpenSession(nullptr, nullptr), S_OK);
  LegSettings settings;
  settings.numbers = {{::CompressMethod, GetParam().method}, {::CompressLevel, GetParam().level}};
  // Taken before the loop, so both rounds use the same dated folder name.
  const uint64_t start = CurrentFileTime();
  std::string dated;
  ASSERT_TRUE(FormatDatedFolderName(start, dated));
  // Round 0 finds no archive and creates it, with no old version to keep. Round 1 replaces
  // hello.txt with "second" and moves the first content to the versioning folder. Each round has a
  // new ZipLocation, so the second knows the first only through the saved file.
  for (int round = 0; round < 2; ++round) {
    if (round == 1) WriteFile(scratch / "drive/hello.txt", "second");
    ZipLocation zip(scratch / "c.zip", settings);
    zip.Open();
    ComPtr<ISyncVersionPolicy> change;
    ASSERT_EQ(zip.storage->CreateVersionPolicy(0, DatedFolderPolicy(start).Get(), change.Out()),
              S_OK);
    ComPtr<ISyncItemCharacteristics> created;
    SetErrorInfo(nullptr);
    const HRESULT copied =
        zip.storage->CopyItem(zip.Path("hello.txt").Get(), drive.Get(),
                              test::PathOf(drive.Get(), "hello.txt").Get(), nullptr, created.Out());
    // Taken before the assertion, so that a failure message can name the error along with the
    // round.
    const test::PublishedError error = test::TakePublishedError();
    ASSERT_EQ(copied, S_OK) << "round " << round << ": " << error.description << " at "
                            << error.label;
    ASSERT_EQ(zip.storage->CloseSession(1), S_OK) << "round " << round;
  }
  EXPECT_EQ(test::RunProgram({"7zz", "t", "-bso0", scratch / "c.zip"}), 0);
  EXPECT_EQ(SevenZipEntry(scratch / "c.zip", "hello.txt"), "second");
  EXPECT_EQ(SevenZipEntry(scratch / "c.zip", "_QUELVAR/Versioning/" + dated + "/hello.txt"), first);
}

// Method and level are chosen as pairs: method 0 runs at levels 5 and 0, method 1 at 5 and 9,
// method 2 at 5 and 1, and method 3 at 5.
INSTANTIATE_TEST_SUITE_P(Methods, CompressedLocalArchive,
                         testing::Values(CompressionCase{"Deflate", 0, 5},
                                         CompressionCase{"Deflate64", 1, 5},
                                         CompressionCase{"BZip2", 2, 5},
                                         CompressionCase{"Lzma", 3, 5},
                                         CompressionCase{"Stored", 0, 0},
                                         CompressionCase{"BZip2Fastest", 2, 1},
                                         CompressionCase{"Deflate64Ultra", 1, 9}),
                         test::CaseName<CompressionCase>);

struct EncryptionCase {
  const char* name;
  uint64_t method;
};
// Gives failure messages the case name, as for the compression cases.
void PrintTo(const EncryptionCase& encryption, std::ostream* out) { *out << encryption.name; }

class EncryptedLocalArchive : public testing::TestWithParam<EncryptionCase> {};

TEST_P(EncryptedLocalArchive, EntriesAreEncryptedAndAWrongPasswordReadsAsSuch) {
  ScratchFolder scratch;
  // The space in the password checks that it survives as one piece. The shell commands need it
  // quoted, while RunProgram takes it within a single argument.
  const std::string password = "zip pass";
  LegSettings settings;
  settings.numbers = {{::EncryptMethod, GetParam().method}};
  settings.texts = {{::ArchivePassword, password}};
  ZipLocation zip(scratch / "e.zip", settings);
  zip.Open();
  ASSERT_EQ(zip.Write("secret.txt", "secret contents"), S_OK);
  ASSERT_EQ(zip.storage->CloseSession(1), S_OK);
  EXPECT_EQ(test::RunProgram({"7zz", "t", "-bso0", "-p" + password, zip.archive}), 0);
  EXPECT_EQ(SevenZipEntry(zip.archive, "secret.txt", password), "secret contents");
  // The usual unzip program reads the traditional ZIP encryption but not AES, so this second check
  // is made for method 0 alone.
  if (GetParam().method == 0) {
    EXPECT_EQ(ToolOutput("unzip -p -P " + Quoted(password) + " " + Quoted(zip.archive)),
              "secret contents");
  }

  // Changes the local copy; the first location keeps the password it was built with, and the new
  // one below gets this.
  settings.texts = {{::ArchivePassword, "not it"}};
  ZipLocation wrong(zip.archive, settings);
  // Opening and listing work without the right password, because ZIP encryption covers the
  // contents and not the entry names. The mistake shows when an entry is read.
  wrong.Open();
  std::string read;
  SetErrorInfo(nullptr);
  EXPECT_EQ(wrong.Read(wrong.Path("secret.txt").Get(), read), E_FAIL);
  const auto error = test::TakePublishedError();
  // The text names both causes, a wrong password and a damaged archive, so the label is checked as
  // well to pin down the failing step.
  EXPECT_EQ(error.description, "Password probably is incorrect or bad archive format");
  EXPECT_EQ(error.label, "larc::readitem::read");
}

INSTANTIATE_TEST_SUITE_P(Methods, EncryptedLocalArchive,
                         testing::Values(EncryptionCase{"ZipCrypto", 0},
                                         EncryptionCase{"Aes256", 1}),
                         test::CaseName<EncryptionCase>);

}  // namespace
}  // namespace qv
