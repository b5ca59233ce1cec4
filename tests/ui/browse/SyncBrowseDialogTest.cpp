// The folder browse dialog of a remote location, driven as a user in the
// page would drive it, over an FTP storage kept in memory: each drawn model
// is read and the next action posted, while the caller waits in DoModal.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "framework/errors/ErrorReporting.h"
#include "framework/system/SystemTexts.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/ScopedBackgroundOperation.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScriptedFtpServer.h"
#include "tests/ui/browse/BrowseTestSupport.h"
#include "ui/FolderBrowser.h"
#include "ui/browse/SyncBrowseDialog.h"

namespace qv::test {
namespace {

using namespace qv::browse;

// Fixture that gives a test its own in-memory storage, page host and starting location. A test
// passes a lambda that reads a drawn model and posts the next action, then checks the answer code,
// the chosen text and the counters in world once the dialog has ended.
class SyncBrowseDialogTest : public ::testing::Test {
 protected:
  SyncBrowseDialogTest() {
    // Docs has no folder below it and photos has one, so the tests can go into an empty and a
    // filled folder. In a listing of /data, Docs is entry 0 and photos is entry 1, and the tests
    // use these numbers.
    world.folders = {"/", "/data", "/data/Docs", "/data/photos", "/data/photos/2024"};
    // Present so that a listing which wrongly took in files would differ from the expected names.
    world.files = {"/data/readme.txt"};
  }

  // The dialog over ftp://127.0.0.1/data; the user acts on each model drawn.
  int Browse(std::function<void(const JsonValue& model)> user) {
    host.onDraw = std::move(user);
    // Emptied first, so that a test can tell an answer written by the dialog from one left
    // untouched.
    text.clear();
    return CreateBrowseDialogForPath(kDialogOwner, location.device.Peek(), location.rest.Peek(), text);
  }

  // OK is enabled once a folder has been read, an empty one included. Tests use this to pass over
  // the draws made while a session opens or a folder is still being read, when an action would
  // come too early.
  static bool Listed(const JsonValue& model) { return Enabled(model, kOk); }

  ScopedErrorContext context;
  // Some tests compare literal words such as "New folder" and a status that begins with "Opening",
  // so the texts must be the English ones.
  EnglishTexts texts;
  ScopedBackgroundOperation background;
  BrowseWorld world;
  // Built from world, so it has to stay below it: members are initialised in the order of their
  // declaration and destroyed in reverse.
  ScopedBrowseStorage storage{world};
  DialogPageHost host;
  ParsedLocation location{"ftp://127.0.0.1/data"};
  std::string text;
};

TEST_F(SyncBrowseDialogTest, ListsOnlySubFoldersGoesDownAndAnswersTheChosenFolder) {
  std::vector<std::vector<std::string>> listings;
  const int picked = Browse([&](const JsonValue& model) {
    if (!Listed(model)) return;
    listings.push_back(Entries(model));
    // Entry 1 of the first listing is photos, so the second listing is {"2024"}. OK is then
    // pressed with no entry given, which answers the folder that is open, /data/photos.
    if (listings.size() == 1) UserDoes(model, "dblclick", kFolderList, 1);
    else UserDoes(model, "click", kOk);
  });
  EXPECT_EQ(picked, 1);
  EXPECT_EQ(text, "ftp://127.0.0.1/data/photos");
  EXPECT_EQ(listings, (std::vector<std::vector<std::string>>{{"Docs", "photos"}, {"2024"}}));
  EXPECT_EQ(world.legs.at(0), "127.0.0.1");
  // Two folders were read but one session was opened and closed: going down reuses the session.
  EXPECT_EQ(world.opened, 1);
  EXPECT_EQ(world.closed, 1);
}

TEST_F(SyncBrowseDialogTest, ConfirmingTheStartingFolderIsNoPick) {
  const int picked = Browse([&](const JsonValue& model) {
    if (!Listed(model)) return;
    EXPECT_EQ(Shown(model, kPathText), "ftp://127.0.0.1/data");
    EXPECT_TRUE(Enabled(model, kUp));
    UserDoes(model, "click", kOk);
  });
  // 0 is also the answer to Cancel, so a caller can't tell the two apart by the code.
  EXPECT_EQ(picked, 0);
  EXPECT_EQ(world.closed, 1);
}

TEST_F(SyncBrowseDialogTest, MakingAFolderTwiceWithoutANameCreatesNothing) {
  int presses = 0;
  const int picked = Browse([&](const JsonValue& model) {
    if (!Listed(model)) return;
    ++presses;
    // The first press brings up the name field, filled in and focused. The second sends that text
    // back unchanged, which counts as giving no name.
    if (presses == 1) UserDoes(model, "click", kMakeFolder);
    else if (presses == 2) {
      EXPECT_EQ(Shown(model, kNewName), "New folder");
      EXPECT_EQ(model.members.at("focus")->number, kNewName);
      UserDoes(model, "click", kMakeFolder, -1, kMakeFolder, "New folder");
    } else {
      UserDoes(model, "click", kCancel);
    }
  });
  EXPECT_EQ(picked, 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(world.created, 0);
  EXPECT_EQ(world.closed, 1);
}

// Names differ by case on these storages: "Photos" beside "photos" is new.
TEST_F(SyncBrowseDialogTest, EnterInTheNameCreatesTheFolderAndSelectsIt) {
  int draws = 0;
  std::vector<std::string> after;
  int selected = -1;
  const int picked = Browse([&](const JsonValue& model) {
    if (!Listed(model)) return;
    if (++draws == 1) {
      // Enter in the name field arrives as a click on OK together with kNewName and the typed
      // text. That pairing makes it create the folder instead of ending the dialog with a pick.
      UserDoes(model, "click", kOk, -1, kNewName, "Photos");
    } else if (Entries(model).size() == 3) {
      after = Entries(model);
      selected = Selected(model);
      UserDoes(model, "click", kOk, selected);
    }
  });
  EXPECT_EQ(after, (std::vector<std::string>{"Docs", "Photos", "photos"}));
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(world.created, 1);
  EXPECT_EQ(picked, 1);
  EXPECT_EQ(text, "ftp://127.0.0.1/data/Photos");
}

TEST_F(SyncBrowseDialogTest, MakingAFolderThatIsListedOnlySelectsIt) {
  int selected = -2;
  Browse([&](const JsonValue& model) {
    if (!Listed(model)) return;
    // -2 marks that nothing has been pressed yet. It is set to -1 with the press, so the next
    // listed draw takes the other path and reads the real selection, expected to be 1 for photos.
    if (selected == -2) {
      selected = -1;
      UserDoes(model, "click", kMakeFolder, -1, kMakeFolder, "photos");
      return;
    }
    selected = Selected(model);
    UserDoes(model, "click", kCancel);
  });
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(world.created, 0);
}

TEST_F(SyncBrowseDialogTest, AnEmptyFolderListsNothingAndUpGoesBack) {
  std::vector<std::vector<std::string>> listings;
  std::vector<bool> upEnabled;
  Browse([&](const JsonValue& model) {
    if (!Listed(model)) return;
    listings.push_back(Entries(model));
    upEnabled.push_back(Enabled(model, kUp));
    // Entry 0 is Docs, whose listing is empty. Listed still holds there, because an empty folder
    // can itself be chosen.
    if (listings.size() == 1) UserDoes(model, "dblclick", kFolderList, 0);
    else if (listings.size() == 2) UserDoes(model, "click", kUp);
    else UserDoes(model, "click", kCancel);
  });
  EXPECT_EQ(listings, (std::vector<std::vector<std::string>>{{"Docs", "photos"}, {}, {"Docs", "photos"}}));
  EXPECT_EQ(upEnabled, (std::vector<bool>{true, true, true}));
}

TEST_F(SyncBrowseDialogTest, AFolderThatCannotBeReadShowsWhyAndItsParentIsReadAgain) {
  world.unreadable = {"/data/photos"};
  std::vector<std::vector<std::string>> listings;
  bool shownWhy = false;
  Browse([&](const JsonValue& model) {
    // Tested before Listed, so the reason also counts when it is drawn while OK is disabled.
    if (Status(model) == FormatSystemErrorText(5, false)) shownWhy = true;
    if (!Listed(model)) return;
    listings.push_back(Entries(model));
    if (listings.size() == 1) UserDoes(model, "dblclick", kFolderList, 1);
    else UserDoes(model, "click", kCancel);
  });
  EXPECT_TRUE(shownWhy);
  // The second listing came without any action by the user: after the failed read the dialog went
  // back to the parent by itself.
  EXPECT_EQ(listings, (std::vector<std::vector<std::string>>{{"Docs", "photos"}, {"Docs", "photos"}}));
}

TEST_F(SyncBrowseDialogTest, AClosingThatFailsStaysOpenAndCancelClosesAgain) {
  int failedCloses = 0;
  const int picked = Browse([&](const JsonValue& model) {
    // closed counts attempts, failed ones too, which is why the test ends at 2. Requiring 0 here
    // keeps a draw after the failed attempt from making the closing fail again.
    if (Listed(model) && world.closed == 0) {
      world.closeResult = static_cast<HRESULT>(0x80070005);
      UserDoes(model, "click", kCancel);
    } else if (failedCloses == 0 && Status(model) == FormatSystemErrorText(5, false) && Enabled(model, kCancel)) {
      ++failedCloses;
      world.closeResult = S_OK;
      UserDoes(model, "click", kCancel);
    }
  });
  EXPECT_EQ(picked, 0);
  EXPECT_EQ(failedCloses, 1);
  EXPECT_EQ(world.closed, 2);
}

// On a storage that tells letter cases apart, a folder whose name differs
// from the start only in case is another folder.
TEST_F(SyncBrowseDialogTest, AFolderDifferingFromTheStartOnlyInCaseIsAPick) {
  world.folders.insert("/data/Photos");
  const ParsedLocation start("ftp://127.0.0.1/data/photos");
  int listings = 0;
  // Browse always starts at /data, so this test sets the handler and makes the call itself. It
  // starts in photos and goes up to where both spellings are listed.
  host.onDraw = [&](const JsonValue& model) {
    if (!Listed(model)) return;
    if (++listings == 1) {
      UserDoes(model, "click", kUp);
      return;
    }
    const std::vector<std::string> entries = Entries(model);
    const auto at = std::find(entries.begin(), entries.end(), "Photos");
    ASSERT_NE(at, entries.end());
    UserDoes(model, "click", kOk, static_cast<int>(at - entries.begin()));
  };
  text.clear();
  // A comparison that ignored case would take Photos for the starting folder and answer 0.
  EXPECT_EQ(CreateBrowseDialogForPath(kDialogOwner, start.device.Peek(), start.rest.Peek(), text), 1);
  EXPECT_EQ(text, "ftp://127.0.0.1/data/Photos");
}

TEST_F(SyncBrowseDialogTest, ANameTheStorageWillNotTakeShowsWhyAndCreatesNothing) {
  std::string status;
  int draws = 0;
  Browse([&](const JsonValue& model) {
    if (!Listed(model)) return;
    if (++draws == 1) {
      UserDoes(model, "click", kMakeFolder, -1, kMakeFolder, "a/b");
      return;
    }
    // Read at the next listed draw, which also shows that the dialog can be used again after
    // refusing the name.
    status = Status(model);
    UserDoes(model, "click", kCancel);
  });
  EXPECT_EQ(status, FormatSystemErrorText(0x80070057, false));
  EXPECT_EQ(world.created, 0);
}

TEST_F(SyncBrowseDialogTest, AFailedOpeningShowsTheSystemTextAndLeavesOnlyCancel) {
  world.openResult = static_cast<HRESULT>(0x80070005);
  std::string status;
  const int picked = Browse([&](const JsonValue& model) {
    // Listed is no help here, since OK stays disabled after a failed opening. The test waits
    // instead for a status that is neither empty nor the opening text.
    if (Status(model).rfind("Opening", 0) == 0 || Status(model).empty()) return;
    status = Status(model);
    for (int control : {kOk, kMakeFolder, kNewName, kUp}) EXPECT_FALSE(Enabled(model, control)) << control;
    EXPECT_TRUE(Enabled(model, kCancel));
    UserDoes(model, "click", kCancel);
  });
  EXPECT_EQ(picked, 0);
  EXPECT_EQ(status, FormatSystemErrorText(5, false));
  // No session came about, so there is none to close.
  EXPECT_EQ(world.closed, 0);
}

TEST_F(SyncBrowseDialogTest, CancelWhileOpeningEndsAtOnceAndTheSessionIsClosedLater) {
  world.holdOpening = true;
  const int picked = Browse([&](const JsonValue& model) { UserDoes(model, "click", kCancel); });
  EXPECT_EQ(picked, 0);
  // Still 0 after the dialog has returned: Cancel did not wait for the opening that is being held.
  EXPECT_EQ(world.opened, 0);
  world.holdOpening = false;
  // The opening ends on the worker; no session and no lane stay behind.
  EXPECT_TRUE(PumpUntil([&] { return world.closed == 1 && background->ContextCount() == 0; }));
  EXPECT_EQ(world.opened, 1);
}

TEST_F(SyncBrowseDialogTest, ThePageGoingAwayEndsTheDialog) {
  const int picked = Browse([&](const JsonValue& model) {
    if (!Listed(model)) return;
    // No action is posted after this, so the dialog has to end by itself. The answer is then 0, as
    // for Cancel.
    host.loaded = false;
  });
  EXPECT_EQ(picked, 0);
  // The session it had open is closed all the same.
  EXPECT_TRUE(PumpUntil([&] { return world.closed == 1 && background->ContextCount() == 0; }));
}

// On a server that takes the connection and never answers, Cancel stops the
// opening itself: the browse lane, which every dialog's steps share, is free
// long before the server's time-out, so the next dialog opens at once.
TEST(SyncBrowseDialogOnASilentServer, CancelStopsTheOpeningAndTheNextDialogIsNotHeldBehindIt) {
  // Beyond the test's own waits: only a stopped opening ends in time.
  constexpr auto kIdleLimit = std::chrono::seconds(120);
  // Declared first and so destroyed last: the limit stays set while the server and the background
  // operation are taken down.
  const ScopedEnvironment idle("QUELVAR_HTTP_IDLE_SECONDS", std::to_string(kIdleLimit.count()));
  const ScratchFolder served;
  const ScriptedFtpServer server(served.Path(), "silent");
  if (!server.Started()) GTEST_SKIP() << server.SkipReason();
  const ScopedErrorContext context;
  const EnglishTexts texts;
  const ScopedBackgroundOperation background;
  DialogPageHost host;
  const ParsedLocation location(("ftp://127.0.0.1:" + std::to_string(server.Port()) + "/").c_str());
  const auto started = std::chrono::steady_clock::now();
  for (int dialog = 1; dialog <= 2; ++dialog) {
    SCOPED_TRACE(dialog);
    bool opening = false;
    host.onDraw = [&](const JsonValue& model) {
      // Acts once per dialog, at the first draw that shows the opening under way, so Cancel meets
      // a connection still waiting for its answer.
      if (opening || Status(model).rfind("Opening", 0) != 0) return;
      opening = true;
      UserDoes(model, "click", kCancel);
    };
    std::string text;
    EXPECT_EQ(CreateBrowseDialogForPath(kDialogOwner, location.device.Peek(), location.rest.Peek(), text), 0);
    EXPECT_TRUE(opening);
  }
  // The lane goes only once both openings have ended.
  EXPECT_TRUE(PumpUntil([&] { return background->ContextCount() == 0; }));
  // Covers both dialogs and the end of their lane. If Cancel left even one opening to run into the
  // idle limit, the total would reach 120 seconds and fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, kIdleLimit);
}

// What the adapter tells the dialog, by a post to the loop.
struct RecordingTarget final : CBrowseMessageTarget {
  // Keeps the messages in order of arrival, so the test checks their sequence as well as their
  // number.
  void OnBackGroundThreadMessage(uint64_t kind, uint64_t finished) override {
    heard.emplace_back(kind, finished);
  }
  std::vector<std::pair<uint64_t, uint64_t>> heard;
};

TEST_F(SyncBrowseDialogTest, TheTaskMessageReachesADialogThatLivesAndNoneThatIsGone) {
  struct Case {
    bool gone;
    std::vector<std::pair<uint64_t, uint64_t>> heard;
  };
  // A living dialog hears of one task twice, first with finished 0 and then with 1. Once its life
  // token is gone it hears nothing, though the task still runs and closes the session.
  for (const Case& expected : {Case{false, {{kCloseSession, 0}, {kCloseSession, 1}}}, Case{true, {}}}) {
    SCOPED_TRACE(expected.gone ? "gone" : "alive");
    // Both cases share the fixture's world, so the count starts afresh for the wait below.
    world.closed = 0;
    RecordingTarget target;
    auto life = std::make_shared<const int>(0);
    auto task = std::make_unique<CBrowseCloseSessionTask>();
    ASSERT_EQ(CBrowseStorage::Create(task->m_spSystem.Out()), S_OK);
    const CSPtr criterion = CreateObjectByClassKey(CExplorerThreadCriterion::ClassKey());
    const CSPtr adapter = CExplorerBackGroundThreadAdapter::InitializeAdapter(
        &target, life, std::move(task), static_cast<CThreadCriterion*>(criterion.Get()));
    ASSERT_TRUE(adapter);
    // Dropped after the task is handed over and before the loop is pumped again. The target itself
    // still exists, so a message that got through would be recorded and fail the comparison.
    if (expected.gone) life.reset();
    EXPECT_TRUE(PumpUntil([&] { return world.closed == 1 && (expected.gone || target.heard.size() == 2); }));
    // In the gone case the wait can end as soon as the session is closed, with posts still queued.
    // Serving them now lets a message that should have been dropped show up before the check.
    ServeDeferredCalls();
    EXPECT_EQ(target.heard, expected.heard);
    background->ReleaseCriterion(static_cast<CThreadCriterion*>(criterion.Get()), 1);
  }
}

TEST(ZipNameOfPick, NamesTheArchiveThePickStandsFor) {
  struct Case {
    const char* picked;
    bool folder;
    const char* archive;
  };
  // A folder loses its trailing slash and gets .zip added. A file has its extension replaced, so
  // notes.txt gives notes.zip, or gets one if it has none. The dot in u.d belongs to a parent
  // folder and doesn't count. A name already ending in .zip, in either case, is kept as it stands.
  for (const Case& pick : {Case{"/home/u/backup/", true, "/home/u/backup.zip"},
                           Case{"/home/u/backup", true, "/home/u/backup.zip"},
                           Case{"/home/u/notes.txt", false, "/home/u/notes.zip"},
                           Case{"/home/u/notes", false, "/home/u/notes.zip"},
                           Case{"/home/u.d/notes", false, "/home/u.d/notes.zip"},
                           Case{"/home/u/set.zip", false, "/home/u/set.zip"},
                           Case{"/home/u/set.ZIP", false, "/home/u/set.ZIP"}}) {
    EXPECT_EQ(ZipNameOfPick(pick.picked, pick.folder), pick.archive) << pick.picked;
  }
}

}  // namespace
}  // namespace qv::test
