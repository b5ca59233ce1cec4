// The profile runner's load, save and change notification on real files in a
// scratch home.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "engine/job/SlnDoAssocSync.h"
#include "engine/serialization/SlnSerializeFunc.h"
#include "tests/support/ProfileTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/Programs.h"
#include "tests/support/SmallDisk.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// The files beside the profile that hold a profile moved out of the way.
std::vector<std::string> SideFiles(const std::string& profile) {
  std::vector<std::string> found;
  const fs::path path(profile);
  // A directory_iterator on a missing folder throws, so a folder that was never made counts as
  // holding no side files.
  if (!fs::exists(path.parent_path())) return found;
  for (const fs::directory_entry& entry : fs::directory_iterator(path.parent_path()))
    if (entry.path().filename().string().starts_with(path.filename().string() + ".unreadable-"))
      found.push_back(entry.path().string());
  return found;
}

using ProfileRunnerTest = ProfileTest;

TEST_F(ProfileRunnerTest, WithoutAnyProfileOneNewJobIsSelectedAndNothingIsWrittenBeforeAChange) {
  RenameCounter saves(UserFolder(), "default profile.xml");
  Start();
  // The streamed text is evaluated on failure alone, so front() is not called on an empty list.
  ASSERT_FALSE(context.HasError()) << context.ErrorTexts().front();
  ASSERT_EQ(JobNames().size(), 1u);
  EXPECT_EQ(runner->GetActiveAssociationByDefault().Peek(), JobAt(0));
  EXPECT_EQ(JobAt(0)->Parent(), runner.Peek());
  RunDeferredCalls();
  EXPECT_FALSE(fs::exists(UserProfile()));
  EXPECT_EQ(saves.Count(), 0);
  // One notification comes from the start although nothing is saved: the profile is announced to
  // the windows whether or not it was written.
  EXPECT_EQ(recorder->Of(M_OnSyncProfileChanged).size(), 1u);
  EXPECT_EQ(LookupGlobalObject(C_CAllProfileWnds).GetPtr(), windows.Get());
  EXPECT_EQ(static_cast<CUnivMap*>(windows.Get())->GetCount(), 1);

  InvokeNoParams(runner.Peek(), M_FireSyncProfileChanged);
  RunDeferredCalls();
  EXPECT_EQ(saves.Count(), 1);
  // A start without a profile also makes one job, so the count of one after the restart proves
  // little; the same ID shows that the job came from the saved file.
  const CID jobID = JobAt(0)->m_AssocID;
  EXPECT_EQ(RunProgram({"xmllint", "--noout", UserProfile()}), 0);
  // The mode must be exactly 0600: the profile is readable and writable for its owner and closed
  // to group and others.
  EXPECT_EQ(fs::status(UserProfile()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  Stop();
  Start();
  ASSERT_EQ(JobNames().size(), 1u);
  EXPECT_EQ(JobAt(0)->m_AssocID, jobID);
  EXPECT_EQ(runner->GetActiveAssociationByDefaultID(), jobID);
}

TEST_F(ProfileRunnerTest, ABurstOfChangesGivesOneWriteAndOneNotificationOfTheLastJob) {
  Start();
  CSlnDoAssocSync* first = JobAt(0);
  CSlnDoAssocSync* second = AddJob("second");
  // Drains what the start and the new job queued, so that the counter made next sees the writes of
  // the bursts alone.
  RunDeferredCalls();
  RenameCounter saves(UserFolder(), "default profile.xml");
  const struct {
    const char* what;
    CSlnDoAssocSync* last;
  } cases[] = {{"a job last", second}, {"no job last", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    recorder->events.clear();
    const int before = saves.Count();
    // Even steps name the second job and odd ones the first, so step 8 ends on the second. In the
    // case without a last job, a runner that kept the job of an earlier call would announce the
    // second instead of none.
    for (int i = 0; i < 9; ++i)
      Invoke1(runner.Peek(), M_FireSyncProfileChanged, PR_SyncAssoc,
              DaValue(CSPtr(i % 2 ? first : second)));
    if (c.last)
      Invoke1(runner.Peek(), M_FireSyncProfileChanged, PR_SyncAssoc, DaValue(CSPtr(c.last)));
    else
      InvokeNoParams(runner.Peek(), M_FireSyncProfileChanged);
    // Firing a change writes and announces nothing by itself; both wait for the deferred calls,
    // which is what lets ten calls fall into one.
    EXPECT_EQ(saves.Count(), before);
    EXPECT_TRUE(recorder->Of(M_OnSyncProfileChanged).empty());
    RunDeferredCalls();
    EXPECT_EQ(saves.Count(), before + 1);
    const std::vector<DaValueList> notices = recorder->Of(M_OnSyncProfileChanged);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].LookupByKey(PR_SyncAssoc).GetPtr(), c.last);
  }
}

TEST_F(ProfileRunnerTest, AStopWithAQueuedSaveWritesOnce) {
  Start();
  RenameCounter saves(UserFolder(), "default profile.xml");
  // The deferred calls are not run after this, so the save is still queued when the stop comes,
  // and the stop has to write it.
  AddJob("queued");
  Stop();
  EXPECT_EQ(saves.Count(), 1);
  // The queue may still hold the call for that save; it must not write a second time.
  RunDeferredCalls();
  EXPECT_EQ(saves.Count(), 1);
  Start();
  EXPECT_EQ(JobNames().size(), 2u);
}

TEST_F(ProfileRunnerTest, ThePlacesAreTriedInOrderAndOnlyTheUsersIsWritten) {
  const struct {
    const char* what;
    bool allUsers, user, installed;
    const char* loaded;
    bool administered;
  } cases[] = {
      {"all-users only", true, false, false, "all users", true},
      {"both settings folders", true, true, false, "all users", true},
      {"user only", false, true, true, "user", false},
      {"installation only", false, false, true, "installed", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(home.AllUsersFolder());
    fs::remove_all(UserFolder());
    fs::remove(InstalledProfile());
    if (c.allUsers) WriteProfile(AllUsersProfile(), "all users");
    if (c.user) WriteProfile(UserProfile(), "user");
    if (c.installed) WriteProfile(InstalledProfile(), "installed");
    const std::string allUsersBytes = c.allUsers ? ReadFile(AllUsersProfile()) : "";
    // The settings state is a global object that outlives a start and a stop; without emptying it,
    // a case could inherit the administered state of the one before.
    SetGlobalObject(CSettingsStateMaster::ClassKey(), DaValue());

    Start();
    EXPECT_EQ(JobNames(), std::vector<std::string>{c.loaded});
    EXPECT_EQ(AreSettingsAdministrated(), c.administered);
    InvokeNoParams(runner.Peek(), M_FireSyncProfileChanged);
    RunDeferredCalls();
    Stop();
    if (c.administered) {
      EXPECT_EQ(ReadFile(AllUsersProfile()), allUsersBytes);
      EXPECT_EQ(fs::exists(UserProfile()), c.user);
    } else {
      ASSERT_TRUE(fs::exists(UserProfile()));
      // In the installation case no user's file existed, so the change made it; the second start
      // then finds the user's place first and loads the same job from there.
      Start();
      EXPECT_EQ(JobNames(), std::vector<std::string>{c.loaded});
      Stop();
    }
  }
}

TEST_F(ProfileRunnerTest, AProfileThatCannotBeLoadedIsReportedOnceAndKeptBesideTheNewOne) {
  const EnglishTexts english;  // the report is a sentence of the language file
  const struct {
    const char* what;
    void (*make)(const std::string& path);
    bool needsNonRoot;
  } cases[] = {
      {"truncated",
       [](const std::string& path) {
         WriteProfile(path, "lost");
         const std::string bytes = ReadFile(path);
         WriteFile(path, bytes.substr(0, bytes.size() / 2));
       },
       false},
      // Too big to be read: a read failure even for root.
      {"larger than 4 GiB",
       [](const std::string& path) {
         fs::create_directories(fs::path(path).parent_path());
         WriteFile(path, "");
         // This gives 4,294,967,297 bytes, one more than 4 GiB. The file is extended without its
         // content being written, and the added part reads as zeros.
         fs::resize_file(path, (uint64_t{1} << 32) + 1);
       },
       false},
      {"unreadable",
       [](const std::string& path) {
         WriteProfile(path, "lost");
         chmod(path.c_str(), 0);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Root reads a file of mode 0 regardless, so the case would load the profile and prove
    // nothing.
    if (c.needsNonRoot && geteuid() == 0) continue;
    fs::remove_all(UserFolder());
    c.make(UserProfile());
    const uintmax_t size = fs::file_size(UserProfile());
    // The huge file is not read into memory and is compared by size alone; an empty string here
    // skips the byte comparison below.
    const std::string bytes = size < 1000000 ? ReadFile(UserProfile()) : "";
    errorBox.shown.clear();

    Start();
    EXPECT_FALSE(context.HasError());
    ASSERT_EQ(errorBox.shown.size(), 1u);
    EXPECT_NE(errorBox.shown[0].text.find("The profile " + UserProfile() + " cannot be read: "),
              std::string::npos)
        << errorBox.shown[0].text;
    EXPECT_EQ(errorBox.shown[0].text.find("E_"), std::string::npos) << errorBox.shown[0].text;
    ASSERT_EQ(JobNames().size(), 1u);
    EXPECT_NE(JobNames()[0], "lost");
    // The start leaves the broken file where it is; it is moved aside when the first save needs
    // its name.
    EXPECT_EQ(fs::file_size(UserProfile()), size);

    InvokeNoParams(runner.Peek(), M_FireSyncProfileChanged);
    RunDeferredCalls();
    Stop();
    const std::vector<std::string> aside = SideFiles(UserProfile());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(fs::file_size(aside[0]), size);
    if (!bytes.empty()) {
      EXPECT_EQ(ReadFile(aside[0]), bytes);
    }
    EXPECT_EQ(RunProgram({"xmllint", "--noout", UserProfile()}), 0);
    EXPECT_EQ(errorBox.shown.size(), 1u);
  }
}

TEST_F(ProfileRunnerTest, ASecondBrokenProfileNeverReplacesTheOneMovedAsideBefore) {
  fs::create_directories(UserFolder());
  for (int run = 0; run < 2; ++run) {
    // In the second run this overwrites the good profile that the first run saved, so there is a
    // second broken file to move while the first is still beside it.
    WriteFile(UserProfile(), "<broken/>");
    Start();
    InvokeNoParams(runner.Peek(), M_FireSyncProfileChanged);
    RunDeferredCalls();
    Stop();
  }
  EXPECT_EQ(SideFiles(UserProfile()).size(), 2u);
  EXPECT_EQ(errorBox.shown.size(), 2u);
}

TEST_F(ProfileRunnerTest, ASaveOnAFullDiskLeavesTheOldProfileAsItWas) {
  SmallDisk disk(home / "small");
  if (!disk.mounted) GTEST_SKIP() << "a small file system cannot be mounted here";
  home.Set("XDG_CONFIG_HOME", disk.path);
  const std::string profile = disk.path + "/quelvar/_QUELVAR/default profile.xml";
  WriteProfile(profile, "kept");
  const std::string bytes = ReadFile(profile);
  Start();
  ASSERT_EQ(JobNames(), std::vector<std::string>{"kept"});
  // The disk is full but for a few bytes: the new profile cannot be written.
  {
    // The inner scope closes the stream and flushes its buffer, so the filler is complete before
    // the job is added.
    std::ofstream filler(disk.path + "/filler", std::ios::binary);
    const std::string block(1024, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  AddJob("does not fit");
  RunDeferredCalls();
  EXPECT_EQ(ReadFile(profile), bytes);
  EXPECT_EQ(errorBox.shown.size(), 1u);
  fs::remove(disk.path + "/filler");
  // The runner belongs to the fixture and would outlive the disk, which is local to the test; it
  // has to go first.
  runner.Release();
}

TEST_F(ProfileRunnerTest, AFailingWindowKeepsNoLaterNotificationFromBeingQueued) {
  Start();
  RunDeferredCalls();
  recorder->failOn = M_OnSyncProfileChanged;
  recorder->events.clear();
  InvokeNoParams(runner.Peek(), M_FireSyncProfileChanged);
  RunDeferredCalls();
  recorder->failOn = NullCID;
  InvokeNoParams(runner.Peek(), M_FireSyncProfileChanged);
  RunDeferredCalls();
  // The failed notification is recorded as well, so two means that the second was queued and
  // delivered after the failure.
  EXPECT_EQ(recorder->Of(M_OnSyncProfileChanged).size(), 2u);
  EXPECT_EQ(runner->m_nPendingChangeCall, 0u);
}

TEST_F(ProfileRunnerTest, ASelectionThatNamesNoJobFallsToTheFirstAndForgetsItsGroup) {
  WriteProfile(UserProfile(), "only");
  DaValue loaded;
  ASSERT_TRUE(LoadObjectTreeFromFile(UserProfile(), loaded, DocumentSource::OwnFile));
  auto* profile = dynamic_cast<CSyncProfileDoc*>(loaded.GetPtr());
  ASSERT_NE(profile, nullptr);
  profile->m_SelectAssociationCID = CID("no such job");
  profile->m_spSelectGroupName = NewStringObject("gone");
  ASSERT_TRUE(SaveObjectTreeToFile(UserProfile(), loaded, 1));

  Start();
  EXPECT_EQ(runner->GetActiveAssociationByDefault().Peek(), JobAt(0));
  EXPECT_EQ(runner->GetSelectGroupName(), "");
}

TEST_F(ProfileRunnerTest, ActivityLinesMarkTheStartAndTheEndInTheTraceLog) {
  Start();
  ASSERT_EQ(trace->GetCount(), 1);
  Stop();
  ASSERT_EQ(trace->GetCount(), 2);
  for (Position position = trace->GetHeadPosition(); position;) {
    auto* entry = dynamic_cast<CTraceMessage*>(trace->GetNext(position).GetPtr());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_nSeverity, 2000);
  }
}

TEST_F(ProfileRunnerTest, AProfileInTheConfigurationStoreIsLoadedWhenNoFileHoldsOne) {
  const std::string written = home / "stored.xml";
  WriteProfile(written, "from the store");
  const std::string bytes = ReadFile(written);
  // The temporary buffer lives until the end of this statement, so the pointer from get() is good
  // for the call alone.
  ASSERT_TRUE(CAggregatedConfigDataMaster::Opened()->WriteConfigBuf(
      CONFIG_KEY_DEF_PROFILE,
      std::make_unique<std::vector<uint8_t>>(bytes.begin(), bytes.end()).get()));
  Start();
  EXPECT_FALSE(context.HasError());
  EXPECT_EQ(JobNames(), std::vector<std::string>{"from the store"});
}

TEST_F(ProfileRunnerTest, TheFirstProfileAnnouncedBringsUpTheTrayIconOnce) {
  // Static, so that the lambda reaches it without a capture; the reset keeps the count right when
  // the test is repeated in one process.
  static int initialised = 0;
  initialised = 0;
  const TrayInitialisation previous = CAllProfileWnds::SetTrayInitialisation([] { ++initialised; });
  Start();
  Stop();
  Start();
  EXPECT_EQ(initialised, 1);
  CAllProfileWnds::SetTrayInitialisation(previous);
}

TEST_F(ProfileRunnerTest, ATraceLogItMadeFollowsTheEventOptions) {
  // Takes the fixture's log out of the global objects, so that the runner has to make one of its
  // own.
  ScopedGlobalObject noTrace(CTraceMessages::ClassKey(), nullptr);
  appSettings->VisibleEventsCount->SetIntValue(50);
  Start();
  CTraceMessages* made = FindTraceMessages();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->m_nVisibleLimit, 50u);
  appSettings->VisibleEventsCount->SetIntValue(20);
  EXPECT_EQ(made->m_nVisibleLimit, 20u);
}

TEST_F(ProfileRunnerTest, LookupsGoToTheParentAndNeverToTheRunnersOwnChildren) {
  Start();
  DaValueList in{PR_Def, DaValue(CSlnDoProfileSync::kSerializerKey), M_SolutionTreeLookup}, out;
  Invoke(runner.Peek(), in, out);
  EXPECT_FALSE(out.LookupByKey(PR_Def).IsObject());
  // Shows that the runner does have a serializer, so the empty answer above is not owed to a
  // missing child.
  EXPECT_NE(runner->GetProfileSerializer(), nullptr);
}

}  // namespace
}  // namespace qv::test
