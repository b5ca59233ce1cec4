/*
 * Exercises what storage backends have in common: building paths, reading and writing items,
 * uploading through a temporary and describing items. A test backend works on a scratch folder in
 * place of a server, and its client can be told to fail at chosen steps and records its transfers.
 * Most tests open a session first, since the special paths other than the root exist only after
 * that. Failures are checked twice, by the result and by the error published beside it, which has
 * to be taken before another call can replace it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "TestBackend.h"
#include "attributes/AttributeHelpers.h"
#include "attributes/SyncBufferFiles.h"
#include "platform/TimeZone.h"
#include "storage/StorageResults.h"
#include "tests/support/Files.h"
#include "tests/support/ProgressSink.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/StorageTestSupport.h"
#include "tests/support/SyncBufferSupport.h"

namespace qv {
namespace {

using test::CTestBackend;

// The name serves both as the attribute's key and as its text. A null parent puts the path
// directly below the root. The checks are EXPECT because ASSERT cannot be used in a function that
// returns a value.
ComPtr<ISyncPathAttribute> CreatedPath(ISyncPhysicalSystem* system, const char* name,
                                       ISyncPathAttribute* parent = nullptr) {
  ComPtr<ISyncAttribute> value;
  EXPECT_EQ(MakeStringAttribute(CID(name), name, value), S_OK);
  ComPtr<ISyncPathAttribute> path;
  EXPECT_EQ(system->CreatePathAttribute(value.Get(), parent, path.Out()), S_OK);
  return path;
}

// a/b/... below the root.
ComPtr<ISyncPathAttribute> PathOf(ISyncPhysicalSystem* system,
                                  std::initializer_list<const char*> names) {
  // Each path becomes the parent of the next, so {"a", "b"} gives a/b. An empty list leaves the
  // pointer null.
  ComPtr<ISyncPathAttribute> path;
  for (const char* name : names) path = CreatedPath(system, name, path.Get());
  return path;
}

// Gives the path as the storage addresses it, with the base folder in front, in contrast to the
// readable form tested further down.
std::string FullPath(ISyncPhysicalSystem* system, ISyncPathAttribute* path) {
  ComPtr<ISyncAttribute> id;
  EXPECT_EQ(system->GetPathID(path, id.Out()), S_OK);
  return test::TextOf(id.Get());
}

using test::BufferOf;

uint64_t SizeOf(ISyncBuffer* buffer) {
  uint64_t size = 0;
  buffer->GetSize(&size);
  return size;
}

class CmnPhysicalSystem : public testing::Test {
 protected:
  // The legs name the base folder below the scratch folder, one name at a time. Without legs, the
  // scratch folder itself is the root.
  ComPtr<ISyncPhysicalSystem> Open(std::initializer_list<const char*> legs = {}) {
    auto system = test::NewTestBackend(m_Folder.Path(), legs);
    EXPECT_TRUE(system);
    EXPECT_EQ(system->OpenSession(nullptr, nullptr), S_OK);
    return system;
  }
  test::ScratchFolder m_Folder;
};

TEST_F(CmnPhysicalSystem, SpecialPathsStandOnlyAfterTheyAreInitialised) {
  // The session is left closed on purpose. Kinds 1 to 4 then answer S_OK with a null path, so a
  // caller must look at the pointer as well as the result. The root is there from the start.
  const auto system = test::NewTestBackend(m_Folder.Path());
  for (int32_t kind = 1; kind <= 4; ++kind) {
    ComPtr<ISyncPathAttribute> path;
    EXPECT_EQ(system->GetSpecialPath(kind, path.Out()), S_OK) << kind;
    EXPECT_FALSE(path) << kind;
  }
  ComPtr<ISyncPathAttribute> root, none;
  EXPECT_EQ(system->GetSpecialPath(kSpecialPathRoot, root.Out()), S_OK);
  EXPECT_TRUE(root);
  // The kinds run from 0 to 4. The first number on either side is an error, unlike a known kind
  // that is not ready yet.
  EXPECT_EQ(system->GetSpecialPath(5, none.Out()), E_FAIL);
  EXPECT_EQ(system->GetSpecialPath(-1, none.Out()), E_FAIL);

  ASSERT_EQ(system->OpenSession(nullptr, nullptr), S_OK);
  const char* expected[] = {"/", "/_QUELVAR", "/_QUELVAR/metadata.xml", "/_QUELVAR/Versioning",
                            "/_QUELVAR/temp"};
  for (int32_t kind = 0; kind <= 4; ++kind) {
    ComPtr<ISyncPathAttribute> path;
    ASSERT_EQ(system->GetSpecialPath(kind, path.Out()), S_OK);
    ASSERT_TRUE(path) << kind;
    EXPECT_EQ(FullPath(system.Get(), path.Get()), expected[kind]);
  }
  EXPECT_EQ(CTestBackend::Of(system.Get()).TempFolderText(), "/_QUELVAR/temp");
  EXPECT_TRUE(m_Folder.Names().empty()) << "nothing is made on the storage";
}

TEST_F(CmnPhysicalSystem, FullPathsJoinTheBaseAndTheNamesFromTheRoot) {
  // A relative backend leaves out the leading slash, so its root without legs is an empty text.
  // The readable form does not depend on this. Without legs, it joins "test:/" and "/a/b" and so
  // has two slashes, while with the leg dir there is one.
  struct Case {
    std::initializer_list<const char*> legs;
    bool relative;
    const char *root, *item, *readable;
  } cases[] = {
      {{},
       false,
       "/",
       "/a/b",
       "test:/"
       "/a/b"},
      {{"dir"}, false, "/dir", "/dir/a/b", "test:/dir/a/b"},
      {{},
       true,
       "",
       "a/b",
       "test:/"
       "/a/b"},
      {{"dir"}, true, "dir", "dir/a/b", "test:/dir/a/b"},
  };
  std::filesystem::create_directory(m_Folder / "dir");
  for (const Case& c : cases) {
    const auto system =
        c.relative ? test::NewTestBackend<test::CTestRelativeBackend>(m_Folder.Path(), c.legs)
                   : test::NewTestBackend(m_Folder.Path(), c.legs);
    ASSERT_EQ(system->OpenSession(nullptr, nullptr), S_OK);
    ComPtr<ISyncPathAttribute> root;
    system->GetSpecialPath(kSpecialPathRoot, root.Out());
    EXPECT_EQ(FullPath(system.Get(), root.Get()), c.root);
    const auto item = PathOf(system.Get(), {"a", "b"});
    EXPECT_EQ(FullPath(system.Get(), item.Get()), c.item);

    ComPtr<ISyncAttribute> readable;
    ASSERT_EQ(system->GetHumanReadablePath(item.Get(), readable.Out()), S_OK);
    EXPECT_EQ(test::TextOf(readable.Get()), c.readable);
    // The readable path carries a key made from the part below the base: a/b, even when the text
    // reads test:/dir/a/b. The key is therefore the same for the four cases.
    CID key;
    readable->GetAttrubuteID(&key);
    EXPECT_EQ(key, CID("a/b"));
    ASSERT_EQ(system->GetHumanReadablePath(root.Get(), readable.Out()), S_OK);
    EXPECT_EQ(test::TextOf(readable.Get()), std::string("test:/") + (c.legs.size() ? "dir" : ""));
  }
}

TEST_F(CmnPhysicalSystem, TheRootCharacteristicsAreAFolderNamedAfterTheBaseText) {
  std::filesystem::create_directories(m_Folder / "dir/sub");
  const auto system = test::NewTestBackend(m_Folder.Path(), {"dir", "sub"});
  ComPtr<ISyncItemCharacteristics> root;
  // The first argument of OpenSession receives the characteristics of the root. The other tests
  // pass null because they do not need them.
  ASSERT_EQ(system->OpenSession(root.Out(), nullptr), S_OK);
  int32_t folder = 0;
  root->IsCollection(&folder);
  // The answer for a folder is 0x10, not 1, so callers should test for non-zero and not compare
  // with 1.
  EXPECT_EQ(folder, 0x10);
  ComPtr<ISyncAttribute> name;
  ASSERT_EQ(root->GetElement(kItemFileName, name.Out()), S_OK);
  // With the base dir/sub, the root takes the name of the last leg and not the whole base.
  EXPECT_EQ(test::TextOf(name.Get()), "sub");
}

TEST_F(CmnPhysicalSystem, AListingTimeMoreThanTwoSecondsOffGivesWayToTheReferenceTime) {
  const auto system = Open();
  auto& backend = CTestBackend::Of(system.Get());
  const auto item = PathOf(system.Get(), {"x.txt"});
  const uint64_t reference = 133'000'000'000'000'000;
  int32_t bias = 0;
  // The bias depends on the machine that runs the test. The check at the end of the loop is
  // therefore made only where it is not zero.
  ASSERT_EQ(CurrentTimeZoneBiasSeconds(bias), S_OK);
  struct Case {
    int64_t offset;  // listing minus reference, in file-time units
    // In units of 100 ns, 15,000,000 is 1.5 seconds and stays within the two seconds allowed,
    // while 25,000,000 is 2.5 seconds and does not. Both signs are tried because the listing may
    // be ahead of the reference or behind it.
    bool replaced;
  } cases[] = {{15'000'000, false}, {-15'000'000, false}, {25'000'000, true}, {-25'000'000, true}};
  for (const Case& c : cases) {
    FindData found;
    // Differs from the name in the path on purpose, so that the check below can tell which of the
    // two was used.
    found.cFileName = "listed name";
    found.nFileSizeLow = 5;
    found.ftLastWriteTime = reference + c.offset;
    ComPtr<ISyncItemCharacteristics> made;
    ASSERT_EQ(
        backend.CreateCharacteristicsAndSetAltTimeBase(found, item.Get(), reference, made.Out()),
        S_OK);
    uint64_t time = 0;
    GetLastModificationFileTime(made.Get(), &time);
    EXPECT_EQ(time, c.replaced ? reference : found.ftLastWriteTime) << c.offset;
    ComPtr<ISyncAttribute> alternative, name, biasValue;
    // A missing element is also answered with S_OK, so only the pointer tells whether it exists.
    // When the reference time takes over, the time from the listing is kept here and not lost.
    EXPECT_EQ(made->GetElement(kItemAltLastWrite, alternative.Out()), S_OK);
    if (c.replaced) {
      ASSERT_TRUE(alternative) << c.offset;
      uint64_t kept = 0;
      QueryAs<ISyncNumberAttribute>(alternative)->Get(&kept);
      EXPECT_EQ(kept, found.ftLastWriteTime);
    } else {
      EXPECT_FALSE(alternative) << c.offset;
    }
    made->GetElement(kItemFileName, name.Out());
    EXPECT_EQ(test::TextOf(name.Get()), "x.txt") << "the path's name wins";
    ComPtr<ISyncPathAttribute> location;
    made->GetLocation(location.Out());
    EXPECT_EQ(location, item);
    if (bias != 0) {
      ASSERT_EQ(made->GetElement(kItemTimeBias, biasValue.Out()), S_OK);
      EXPECT_TRUE(biasValue);
    }
  }
}

TEST_F(CmnPhysicalSystem, ReadingAnEmptyItemDownloadsNothing) {
  const auto system = Open();
  auto& backend = CTestBackend::Of(system.Get());
  test::WriteFile(m_Folder / "empty", "");
  test::WriteFile(m_Folder / "full", "contents");
  auto buffer = BufferOf("");
  EXPECT_EQ(system->ReadItem(PathOf(system.Get(), {"empty"}).Get(), buffer.Get()), S_OK);
  EXPECT_EQ(SizeOf(buffer.Get()), 0u);
  // The size of 0 is known from the look-up that comes before a download, so the client is never
  // asked for the contents.
  EXPECT_EQ(backend.m_Client.m_nGets, 0);

  EXPECT_EQ(system->ReadItem(PathOf(system.Get(), {"full"}).Get(), buffer.Get()), S_OK);
  // The same buffer is used again, and its size is now that of the second item, the 8 bytes of
  // "contents".
  EXPECT_EQ(SizeOf(buffer.Get()), 8u);
  EXPECT_EQ(backend.m_Client.m_nGets, 1);

  // Clears what earlier calls may have left behind. Otherwise the null check after the read would
  // say nothing about the read itself.
  SetErrorInfo(nullptr);
  EXPECT_EQ(system->ReadItem(PathOf(system.Get(), {"missing"}).Get(), buffer.Get()),
            static_cast<HRESULT>(0x80070002));
  EXPECT_EQ(test::TakeErrorInfo(), nullptr) << "a missing item publishes nothing";
  // A null path is a mistake of the caller, so unlike a missing item it does publish a
  // description, headed by the name of the method.
  EXPECT_EQ(system->ReadItem(nullptr, buffer.Get()), E_FAIL);
  EXPECT_NE(test::PublishedDescription().find("CSyncCmnPhysicalSystem::ReadItem:"),
            std::string::npos);
}

TEST_F(CmnPhysicalSystem, AReadWhoseLookUpFailsIsAnErrorNotAMissingItem) {
  const auto system = Open();
  auto& client = CTestBackend::Of(system.Get()).m_Client;
  test::WriteFile(m_Folder / "there", "contents");
  // From here on the client cannot say whether an item exists. Both names must therefore give the
  // same network error. Were the missing one reported as not found, a lost connection could pass
  // for a deleted file.
  client.m_bLookUpsFail = true;
  for (const char* name : {"there", "missing"}) {
    auto buffer = BufferOf("");
    const HRESULT read = system->ReadItem(PathOf(system.Get(), {name}).Get(), buffer.Get());
    const auto error = test::TakePublishedError();
    EXPECT_EQ(read, E_UNEXP_NET_ERR) << name;
    EXPECT_EQ(error.label, "ReadItem::lookup") << name;
    EXPECT_NE(error.description.find("the connection was lost"), std::string::npos) << name;
  }
  // A failed look-up ends the read before any download is tried, even for the item that is really
  // there.
  EXPECT_EQ(client.m_nGets, 0);
}

TEST_F(CmnPhysicalSystem, WrittenItemsPassThroughATemporaryWithTheItemsExtension) {
  const auto system = Open();
  auto& client = CTestBackend::Of(system.Get()).m_Client;
  // The extension comes from the last name alone. In a.b/c the dot belongs to the folder, so the
  // file gets .tmp, and of archive.tar.gz only .gz is kept.
  struct Case {
    std::initializer_list<const char*> path;
    const char* extension;
  } cases[] = {{{"x.txt"}, ".txt"}, {{"a.b", "c"}, ".tmp"}, {{"d", "archive.tar.gz"}, ".gz"}};
  for (const Case& c : cases) {
    ASSERT_EQ(system->WriteItem(PathOf(system.Get(), c.path).Get(), BufferOf("written").Get()),
              S_OK);
    // The name of the local file that the client was last told to upload. By now WriteItem has
    // returned, so the file itself must be gone.
    const std::string local = client.m_PutSources.back();
    EXPECT_TRUE(local.ends_with(c.extension)) << local;
    EXPECT_FALSE(std::filesystem::exists(local)) << "the local temporary is removed";
  }
  // The test never creates the folders a.b and d, so writing an item has to bring about its
  // missing parents.
  EXPECT_EQ(test::ReadFile(m_Folder / "a.b/c"), "written");
  EXPECT_EQ(test::ReadFile(m_Folder / "d/archive.tar.gz"), "written");
}

// A safe upload never writes under the target's name: a step that fails
// fails the upload, the target keeps what it held and no temporary stays.
TEST_F(CmnPhysicalSystem, ASafeUploadFailsAtAFailedStepAndNeverWritesTheTargetInPlace) {
  // The step that goes wrong in a case. The last two switch safe uploads off, one with a direct
  // upload that succeeds and one with a direct upload that fails.
  enum Failure { kNone, kTemporaryPut, kMove, kSize, kUnsafe, kUnsafeFails };
  struct Case {
    Failure failure;
    const char* label;  // empty: the upload succeeds
    const char* says;   // the error's own words, before the client's
  } cases[] = {
      {kNone, "", ""},
      {kTemporaryPut, "UploadFileSafely::temporary_upload_failed",
       "The server refused the temporary upload of /dir/item: upload refused"},
      {kMove, "UploadFileSafely::rename_failed",
       "The server refused to rename the temporary upload to /dir/item: move refused"},
      {kSize, "UploadFileSafely::size_differs",
       "/dir/item holds 13 bytes after the rename of an upload of 12"},
      {kUnsafe, "", ""},
      {kUnsafeFails, "UploadFileSafely::direct_upload_failed_1", "upload refused"},
  };
  // A temporary has eight upper-case hexadecimal digits and .tmp as its name, whatever the target
  // is called, and lies in the storage's own temp folder.
  const std::regex temporaryName("/_QUELVAR/temp/[0-9A-F]{8}\\.tmp");
  test::WriteFile(m_Folder / "source", "new contents");
  for (const Case& c : cases) {
    // A new server folder for each case, apart from m_Folder with the source, so that a leftover
    // of one case cannot hide or cause a failure in the next.
    test::ScratchFolder remote;
    std::filesystem::create_directory(remote / "dir");
    test::WriteFile(remote / "dir/item", "old contents");
    const auto system = test::NewTestBackend(remote.Path());
    ASSERT_EQ(system->OpenSession(nullptr, nullptr), S_OK);
    auto& backend = CTestBackend::Of(system.Get());
    auto& client = backend.m_Client;
    client.m_bFailTemporaryPut = c.failure == kTemporaryPut;
    client.m_bFailDirectPut = c.failure == kUnsafeFails;
    client.m_bFailMove = c.failure == kMove;
    // The client then reports 13 bytes for a file of 12. The rename itself has happened, so this
    // is the one failing case in which the target already holds the new contents.
    client.m_bSizeDiffersAfterMove = c.failure == kSize;
    // Without safe uploads the client writes straight to the target name, and the temporary and
    // the rename are skipped.
    client.m_bSafeUpload = c.failure != kUnsafe && c.failure != kUnsafeFails;

    const HRESULT result = backend.UploadFileSafely(m_Folder / "source", "/dir/item", client);
    // Taken directly after the upload, before any further call could publish something else. It is
    // also taken after a success, where only the result is looked at.
    const auto error = test::TakePublishedError();
    const bool succeeds = *c.label == '\0';
    EXPECT_EQ(Succeeded(result), succeeds) << c.failure;
    if (!succeeds) {
      EXPECT_EQ(result, E_UNEXP_NET_ERR) << c.failure;
      EXPECT_EQ(error.label, c.label) << c.failure;
      EXPECT_TRUE(error.description.starts_with(c.says)) << error.description;
    }
    ASSERT_EQ(client.m_Puts.size(), 1u) << "one upload, no second one in place: " << c.failure;
    if (client.m_bSafeUpload) {
      EXPECT_TRUE(std::regex_match(client.m_Puts[0], temporaryName)) << client.m_Puts[0];
    } else {
      EXPECT_EQ(client.m_Puts[0], "/dir/item");
    }
    // A rename that took place put the whole file there; anything else left
    // the old one.
    const bool replaced = succeeds || c.failure == kSize;
    EXPECT_EQ(test::ReadFile(remote / "dir/item"), replaced ? "new contents" : "old contents")
        << c.failure;
    const std::string temp = remote / "_QUELVAR/temp";
    // A direct upload never needs the temp folder, so it may not exist. Where it was made, it must
    // be empty again, after a failed step as well.
    EXPECT_TRUE(!std::filesystem::exists(temp) || std::filesystem::is_empty(temp)) << c.failure;
  }
}

TEST_F(CmnPhysicalSystem, AnUploadWithoutANameUploadsNothing) {
  const auto system = Open();
  auto& backend = CTestBackend::Of(system.Get());
  test::WriteFile(m_Folder / "source", "x");
  // First the remote name is missing, then the local one. Either has to be noticed before the
  // client is used, as the empty list of uploads shows at the end.
  for (const auto& [local, remote] :
       {std::pair<std::string, std::string>{m_Folder / "source", ""}, {"", "/item"}}) {
    EXPECT_EQ(backend.UploadFileSafely(local, remote, backend.m_Client), E_FAIL);
    EXPECT_EQ(test::TakePublishedError().label, "UploadFileSafely::empty name");
  }
  EXPECT_TRUE(backend.m_Client.m_Puts.empty());
}

TEST_F(CmnPhysicalSystem, UploadProgressReachesTheSinksAtMostOncePerStepAndAtTheEnd) {
  const auto system = Open();
  auto& backend = CTestBackend::Of(system.Get());
  // A direct upload makes a single transfer to the target, without a temporary and a rename around
  // it.
  backend.m_Client.m_bSafeUpload = false;
  const uint64_t size = 1 << 20;
  test::WriteFile(m_Folder / "source", std::string(size, 'p'));
  ComPtr<test::CProgressSink> sink(NewComObject<test::CProgressSink>());
  sink->answer = 1;  // asks to stop, which an upload does not heed
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(QueryAs<IConnectionPointContainer>(system)->FindConnectionPoint(
                IID_ISyncPhysicalSystemEvents, &point),
            S_OK);
  const auto held = ComPtr<IConnectionPoint>::Adopt(point);
  uint32_t cookie = 0;
  point->Advise(static_cast<ISyncPhysicalSystemEvents*>(sink.Get()), &cookie);

  // The second round shows that the count starts again: BytesDone must be 1,048,576 after both
  // uploads and not twice that after the second.
  for (int upload = 0; upload < 2; ++upload) {
    sink->reports.clear();
    ASSERT_EQ(backend.UploadFileSafely(m_Folder / "source", "/item", backend.m_Client), S_OK);
    ASSERT_FALSE(sink->reports.empty());
    EXPECT_EQ(sink->reports.back(), std::make_pair(size, size));
    // 1,048,576 / 204,800 is 5 with a remainder, so at most 6 reports may arrive, however small
    // the blocks of the transfer are.
    EXPECT_LE(sink->reports.size(), size / 204'800 + 1);
    // The second number of a report is compared with that of the one before and has to be at least
    // 204,800 greater. This holds for the closing report too.
    for (size_t i = 1; i < sink->reports.size(); ++i)
      EXPECT_GT(sink->reports[i].second, sink->reports[i - 1].second + 204'800 - 1);
    EXPECT_EQ(backend.BytesDone(), size);
  }
  EXPECT_EQ(test::ReadFile(m_Folder / "item").size(), size) << "the transfer ran to its end";
  point->Unadvise(cookie);
}

TEST_F(CmnPhysicalSystem, TheSessionSettingDecidesWhetherItemIdsFoldCase) {
  for (bool fold : {false, true}) {
    // A new backend for each value, with the setting put in before the session opens. How a change
    // during an open session behaves is not tested here.
    auto system = test::NewTestBackend(m_Folder.Path());
    if (fold)
      QueryAs<ISyncAttributeMap>(system)->SetElement(kSessionFoldNameCase,
                                                     test::NewNumber(1).Get());
    ASSERT_EQ(system->OpenSession(nullptr, nullptr), S_OK);
    CID upper, lower;
    CreatedPath(system.Get(), "Name")->GetAttrubuteID(&upper);
    CreatedPath(system.Get(), "name")->GetAttrubuteID(&lower);
    EXPECT_EQ(upper == lower, fold);
    // Keys are also made from directory listings, not just from paths. Both ways must follow the
    // setting, or an item found in a listing would not match the path created for it.
    CID ids[2];
    const char* names[2] = {"Listed", "listed"};
    for (int i = 0; i < 2; ++i) {
      FindData found;
      found.cFileName = names[i];
      ComPtr<ISyncItemCharacteristics> made;
      ASSERT_EQ(CTestBackend::Of(system.Get())
                    .CreateSyncFileCharacteristicsByFindData(found, nullptr, made.Out(), 0),
                S_OK);
      made->GetAttrubuteID(&ids[i]);
    }
    EXPECT_EQ(ids[0] == ids[1], fold);
  }
}

TEST_F(CmnPhysicalSystem, TheBiasOfTheStorageGoesIntoNewCharacteristics) {
  const auto system = Open();
  auto& backend = CTestBackend::Of(system.Get());
  const auto item = CreatedPath(system.Get(), "new");
  // kNoTimeBias stands for a bias that is not known. No element is then stored, so readers can
  // tell this from a stored number such as 3600.
  for (int64_t bias : {kNoTimeBias, int64_t{3600}}) {
    backend.TimeBias() = bias;
    ComPtr<ISyncItemCharacteristics> made;
    ASSERT_EQ(system->CreateSynchronizationItem(item.Get(), made.Out()), S_OK);
    ComPtr<ISyncPathAttribute> location;
    made->GetLocation(location.Out());
    EXPECT_EQ(location, item);
    ComPtr<ISyncAttribute> stored;
    // The result is not checked, since the pointer alone decides: it stays null when the storage
    // has no bias.
    made->GetElement(kItemTimeBias, stored.Out());
    EXPECT_EQ(static_cast<bool>(stored), bias != kNoTimeBias);
  }
}

// Null arguments are answered with E_FAIL, not with a crash or E_POINTER, and the published text
// names the method, so that a report from the field can be traced to the check that failed.
TEST_F(CmnPhysicalSystem, InternalChecksPublishGeneralErrors) {
  const auto system = Open();
  ComPtr<ISyncAttribute> value;
  EXPECT_EQ(system->AddLegToPathDefinition(nullptr, nullptr), E_FAIL);
  EXPECT_NE(test::PublishedDescription().find(
                "General Error: 20-0-3:CSyncCmnPhysicalSystem::AddLegToPathDefinition:"),
            std::string::npos);
  EXPECT_EQ(system->GetPathID(nullptr, value.Out()), E_FAIL);
  EXPECT_EQ(system->IsSessionOpened(nullptr), E_FAIL);
  ComPtr<ISyncPathAttribute> path;
  EXPECT_EQ(system->CreatePathAttribute(nullptr, nullptr, path.Out()), E_FAIL);
  EXPECT_EQ(test::TakePublishedError().label, "cmn::CreatePathAttribute");
}

}  // namespace
}  // namespace qv
