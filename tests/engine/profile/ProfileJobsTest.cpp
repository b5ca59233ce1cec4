// The jobs and job groups of the profile: creation, removal, selection,
// replacement, import, copies and the groups' names and order.
#include "engine/documents/JobTrees.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoAssocSync.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/LocalizedText.h"
#include "tests/support/ProfileTestSupport.h"

// A job that refuses every command, as a job whose stop fails does.
class CRefusingJob : public CSlnDoAssocSync {
  // Stands in for a job that cannot be stopped, so the import test can make the replacement of the
  // old jobs fail.
  QV_DECLARE_CLASS(CRefusingJob, CSlnDoAssocSync)
 public:
  // Leaves an error in the current context and returns an outcome with nothing set, which the
  // import takes as a failed stop.
  CommandOutcome TakeUserCommand(const CID&, const DaValue&) override {
    AddGeneralError("the job refuses");
    return CommandOutcome();
  }
};
// Needed because the test creates the job by its class key, like the other objects of the profile.
QV_REGISTER_CLASS(CRefusingJob)

namespace qv::test {
namespace {

// Each test works on a started profile that already holds one job, JobAt(0). The tests rely on
// that job: several of them count it or use it as the selected one.
class ProfileJobsTest : public ProfileTest {
 protected:
  // Starting the profile defers work and fires events. Both are dealt with here, so that the
  // recorder begins empty and a test sees what it caused itself.
  ProfileJobsTest() {
    Start();
    RunDeferredCalls();
    recorder->events.clear();
  }
  // Gives the names in list order, so comparing the result checks the order as well as the names.
  // The cast is not checked, so the list must hold nothing but groups.
  std::vector<std::string> GroupNames() const {
    std::vector<std::string> names;
    CUnivList* groups = runner.Peek()->GetProfileDoc()->m_spSyncGroup.Peek();
    for (Position position = groups->GetHeadPosition(); position;) {
      auto* group = dynamic_cast<CSyncGroupDoc*>(groups->GetNext(position).GetPtr());
      std::string name;
      GetStringObjectText(DaValue(group->m_spGroupName), name);
      names.push_back(name);
    }
    return names;
  }
  // Members are entered by job ID and not by pointer, which is why a group can outlast a change of
  // the job object behind an ID. The returned pointer owns nothing and is good while the profile
  // keeps the group.
  CSyncGroupDoc* GroupWith(const std::string& name, std::initializer_list<CSlnDoAssocSync*> jobs) {
    CTTPtr<CSyncGroupDoc> group = runner->CreateNewSyncGroupByName(name);
    for (CSlnDoAssocSync* job : jobs) group->m_spAssociationIDs->AddTail(DaValue(job->m_AssocID));
    return group.Peek();
  }
  // Compares the object found with the one asked about, so the job itself has to be registered as
  // a child of the runner; merely being listed in the profile document is not enough.
  bool IsChild(CSlnDoAssocSync* job) const {
    return runner.Peek()->GetChildSolution(DaValue(CSPtr(job))).Get() == job;
  }
};

TEST_F(ProfileJobsTest, DefaultGroupNamesTakeTheFirstFreeNumber) {
  const std::string base = LocalizedText(CID("new_group_name"));
  GroupWith(base + " 1", {});
  GroupWith(base + " 3", {});
  EXPECT_EQ(GroupNames().size(), 2u);
  // An empty name asks for a default one. With 1 and 3 taken, the first call fills the gap with 2
  // and the second goes on to 4. Both groups are appended, so the list order does not follow the
  // numbers.
  runner->CreateNewSyncGroupByName("");
  runner->CreateNewSyncGroupByName("");
  EXPECT_EQ(GroupNames(),
            (std::vector<std::string>{base + " 1", base + " 3", base + " 2", base + " 4"}));
}

TEST_F(ProfileJobsTest, GroupNamesAreExactAndTheirOrderFollowsTheMoves) {
  CSyncGroupDoc* photos = GroupWith("Photos", {});
  // Asking for a name that is taken returns the existing group and adds no second one.
  EXPECT_EQ(runner->CreateNewSyncGroupByName("Photos").Peek(), photos);
  // Differs from the first group in case alone and still becomes a group of its own.
  GroupWith("photos", {});
  GroupWith("Music", {});
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"Photos", "photos", "Music"}));
  // The cases share one profile and run in order, so each one starts from the list that the case
  // before it left. Moving or inserting a case changes what the later ones must expect.
  const struct {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. Each one turns its
    // call's result into a bool, so that removals, which return a number, fit the same table.
    bool (*act)(CSlnDoProfileSync&);
    bool result;
    std::vector<std::string> after;
  } cases[] = {
      {"to the end",
       [](CSlnDoProfileSync& r) { return r.ReorderSyncGroup("Photos", ""); },
       true,
       {"photos", "Music", "Photos"}},
      {"before another",
       [](CSlnDoProfileSync& r) { return r.ReorderSyncGroup("Photos", "photos"); },
       true,
       {"Photos", "photos", "Music"}},
      {"before one not there",
       [](CSlnDoProfileSync& r) { return r.ReorderSyncGroup("Photos", "PHOTOS"); },
       false,
       {"Photos", "photos", "Music"}},
      {"rename to a taken name",
       [](CSlnDoProfileSync& r) { return r.RenameSyncGroup("Music", "photos"); },
       false,
       {"Photos", "photos", "Music"}},
      {"rename to nothing",
       [](CSlnDoProfileSync& r) { return r.RenameSyncGroup("Music", ""); },
       false,
       {"Photos", "photos", "Music"}},
      {"rename",
       [](CSlnDoProfileSync& r) { return r.RenameSyncGroup("Music", "Songs"); },
       true,
       {"Photos", "photos", "Songs"}},
      {"remove",
       [](CSlnDoProfileSync& r) { return r.RemoveSyncGroupByName("photos") == 1; },
       true,
       {"Photos", "Songs"}},
      {"remove one not there",
       [](CSlnDoProfileSync& r) { return r.RemoveSyncGroupByName("photos") == 1; },
       false,
       {"Photos", "Songs"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.act(*runner.Peek()), c.result);
    EXPECT_EQ(GroupNames(), c.after);
  }
  // The refused moves, renames and removals report through their result alone and leave no error
  // behind.
  EXPECT_FALSE(context.HasError());
}

TEST_F(ProfileJobsTest, RemovingTheSelectedJobSelectsTheFirstBeforeItIsDeleted) {
  CSlnDoAssocSync* first = JobAt(0);
  CSlnDoAssocSync* second = AddJob("second");
  ASSERT_TRUE(runner->SetActiveAssociationByDefault(second));
  GroupWith("G", {first, second});
  // Adding and selecting the second job may have recorded events of their own; they are dropped so
  // that the order below is that of the removal.
  recorder->events.clear();

  runner->RemoveAssoc(second);
  // Listeners must hear of the new selection while the old job is still known; with the events
  // swapped they would for a moment have a deleted job selected.
  EXPECT_EQ(recorder->Order(), (std::vector<CID>{M_OnJobSelected, M_OnJobDeleted}));
  EXPECT_EQ(recorder->events[0].in.LookupByKey(PR_Def).GetPtr(), first);
  EXPECT_EQ(runner->GetActiveAssociationByDefault().Peek(), first);
  EXPECT_EQ(runner->FindAssocInSyncGroup(runner->GetSyncGroupByName("G").Peek(), second->m_AssocID),
            nullptr);
  recorder->events.clear();

  runner->RemoveAssoc(first);
  // The last job has no successor to select, so its removal is announced without a selection
  // event.
  EXPECT_EQ(recorder->Order(), std::vector<CID>{M_OnJobDeleted});
  EXPECT_EQ(runner->GetProfileDoc()->GetCount(), 0);
  EXPECT_FALSE(context.HasError());
}

TEST_F(ProfileJobsTest, ARunningJobIsRemovedOnlyOnceItHasStopped) {
  // Held, so that asking for it after the removal asks about a live object.
  CTTPtr<CSlnDoAssocSync> running(AddJob("running"));
  GroupWith("G", {running.Peek()});
  // Its run's sessions are closing: its stop ends later.
  running->m_CurSessionID = CID("a session");
  running->m_bStopping = 1;
  // The result 1 says that the removal was accepted, not that it is done: the job is still found
  // by its name and is still a child until its stop is reported.
  EXPECT_EQ(runner->RemoveAssoc(running.Peek()), 1);
  EXPECT_EQ(runner->FindAssocByID("running").Peek(), running.Peek());
  EXPECT_TRUE(IsChild(running.Peek()));

  // The stop event completes the waiting removal, which now takes the job out of the profile, the
  // children and the group together.
  running->FireEventByKey(M_OnAssocStoped);
  EXPECT_EQ(runner->FindAssocByID("running").Peek(), nullptr);
  EXPECT_FALSE(IsChild(running.Peek()));
  EXPECT_EQ(
      runner->FindAssocInSyncGroup(runner->GetSyncGroupByName("G").Peek(), running->m_AssocID),
      nullptr);
  // A later stop of a job that waits for nothing is not a removal.
  JobAt(0)->FireEventByKey(M_OnAssocStoped);
  EXPECT_EQ(runner->GetProfileDoc()->GetCount(), 1);
  EXPECT_FALSE(context.HasError());
}

TEST_F(ProfileJobsTest, RemovingJobsWhileTheApplicationStopsTouchesNeitherGroupsNorTheFile) {
  // Held, so that its ID can still be read after the removal.
  CTTPtr<CSlnDoAssocSync> job(AddJob("job"));
  GroupWith("G", {job.Peek()});
  // Lets the save that the setup deferred run before the counter is made; otherwise it would be
  // counted as a save caused by the removal.
  RunDeferredCalls();
  RenameCounter saves(UserFolder(), "default profile.xml");
  CTTPtr<CSlnRoot> root(CreateObjectByClassKey(CSlnRoot::ClassKey()));
  // The flag is set before the root becomes the global object, and the scoped holder keeps it in
  // place for the rest of the test.
  root->m_bStopping = 1;
  ScopedGlobalObject stopping(CSlnRoot::ClassKey(), root.Peek());
  recorder->events.clear();

  runner->RemoveAssoc(job.Peek());
  RunDeferredCalls();
  // The job does leave the list, so the removal itself works. What is held back during shutdown is
  // the rest: the group keeps the ID, no event fires and no file is written.
  EXPECT_EQ(runner->GetProfileDoc()->GetCount(), 1);
  EXPECT_NE(runner->FindAssocInSyncGroup(runner->GetSyncGroupByName("G").Peek(), job->m_AssocID),
            nullptr);
  EXPECT_TRUE(recorder->events.empty());
  EXPECT_EQ(saves.Count(), 0);
}

TEST_F(ProfileJobsTest, AnImportReplacesJobsAndGroupsAndKeepsTheImportedIDs) {
  // Held, so that asking for it after the import asks about a live object.
  CTTPtr<CSlnDoAssocSync> old(JobAt(0));
  GroupWith("old group", {old.Peek()});
  CTTPtr<CSyncProfileDoc> imported(CreateObjectByClassKey(CSyncProfileDoc::ClassKey()));
  // The IDs are noted before the import, because the imported jobs must keep them and not be given
  // new ones.
  std::vector<CID> ids;
  for (const char* name : {"a", "b"}) {
    CTTPtr<CSlnDoAssocSync> job = runner->CreateNewAssociation();
    job->m_sGivenName = NewStringObject(name);
    ids.push_back(job->m_AssocID);
    // A newly created job belongs to no profile yet, so it can be put straight into the document
    // to be imported.
    imported->AddTail(DaValue(CSPtr(job.Peek())));
  }
  // The second job is chosen on purpose: an import that ignored the stored selection and fell back
  // to the first job would be noticed.
  imported->m_SelectAssociationCID = ids[1];

  EXPECT_EQ(runner->ImportProfile(imported.Peek()), 1);
  EXPECT_EQ(JobNames(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(JobAt(0)->m_AssocID, ids[0]);
  EXPECT_EQ(runner->GetActiveAssociationByDefaultID(), ids[1]);
  EXPECT_TRUE(IsChild(JobAt(1)));
  EXPECT_FALSE(IsChild(old.Peek()));
  EXPECT_TRUE(GroupNames().empty());
  // A pending call is expected here, not a written file: the import schedules its save for later.
  EXPECT_NE(runner->m_nPendingSaveCall, 0u);
}

TEST_F(ProfileJobsTest, AnImportThatCannotStopAJobLeavesTheOldProfileWholeAndUnsaved) {
  CTTPtr<CSlnDoAssocSync> refusing(CreateObjectByClassKey(CRefusingJob::ClassKey()));
  CSyncProfileDoc* current = runner->GetProfileDoc();
  // The job is put into the list and activated by hand, so that a job of this special class takes
  // part in the import like an ordinary one.
  current->AddTail(DaValue(CSPtr(refusing.Peek())));
  runner->ActivateAssociation(refusing.Peek());
  // Any save deferred so far is carried out now. Without this the check for no pending save at the
  // end could not tell an old request from one made by the failed import.
  RunDeferredCalls();
  const std::vector<std::string> before = JobNames();
  CTTPtr<CSyncProfileDoc> imported(CreateObjectByClassKey(CSyncProfileDoc::ClassKey()));
  imported->AddTail(DaValue(CSPtr(runner->CreateNewAssociation().Peek())));
  {
    // The inner context takes the expected error, which keeps it out of the fixture's context.
    ScopedErrorContext importing;
    EXPECT_EQ(runner->ImportProfile(imported.Peek()), 0);
    EXPECT_TRUE(importing.HasError());
  }
  EXPECT_EQ(runner->GetProfileDoc(), current);
  EXPECT_EQ(JobNames(), before);
  // The ordinary job stands before the refusing one in the list, so it too must be a child after
  // the failure; a half-finished replacement would show here.
  EXPECT_TRUE(IsChild(JobAt(0)));
  EXPECT_TRUE(IsChild(refusing.Peek()));
  EXPECT_EQ(runner->m_nPendingSaveCall, 0u);
}

TEST_F(ProfileJobsTest, AnOverwriteKeepsTheSelectedJobsIDGroupsAndAFreeName) {
  // Held, so that asking for it after the overwrite asks about a live object.
  CTTPtr<CSlnDoAssocSync> selected(JobAt(0));
  selected->m_sGivenName = NewStringObject("selected");
  AddJob("taken");
  GroupWith("G", {selected.Peek()});
  CTTPtr<CSlnDoAssocSync> replacement = runner->CreateNewAssociation();
  // The name clashes with the other job on purpose. The overwritten job's name is free once that
  // job goes, and the result shows the replacement under it: "selected", then "taken".
  replacement->m_sGivenName = NewStringObject("taken");
  // Copied beforehand, since the replacement has an ID of its own until the overwrite gives it
  // this one.
  const CID id = selected->m_AssocID;

  EXPECT_TRUE(runner->OverwriteAssociation(replacement.Peek()));
  EXPECT_EQ(JobNames(), (std::vector<std::string>{"selected", "taken"}));
  EXPECT_EQ(JobAt(0), replacement.Peek());
  EXPECT_EQ(replacement->m_AssocID, id);
  EXPECT_EQ(runner->GetActiveAssociationByDefault().Peek(), replacement.Peek());
  // The group refers to the ID, so the membership passes to the replacement together with the ID.
  EXPECT_NE(runner->FindAssocInSyncGroup(runner->GetSyncGroupByName("G").Peek(), id), nullptr);
  EXPECT_TRUE(IsChild(replacement.Peek()));
  EXPECT_FALSE(IsChild(selected.Peek()));
}

TEST_F(ProfileJobsTest, ACopyOfAJobOutsideTheProfileGoesAfterTheSelectedJob) {
  CSlnDoAssocSync* selected = JobAt(0);
  // A second job after the selected one makes the place of the copy visible: right behind the
  // selection is index 1, the end of the list would be index 2.
  AddJob("last");
  CTTPtr<CSlnDoAssocSync> outside = runner->CreateNewAssociation();
  outside->m_sGivenName = NewStringObject("outside");
  CTTPtr<CSlnDoAssocSync> copy = runner->CloneAssociation(outside.Peek());
  ASSERT_NE(copy.Peek(), nullptr);
  EXPECT_EQ(JobAt(1), copy.Peek());
  // A copy must be told apart from its source, so it gets a new ID and another name. The selection
  // stays where it was.
  EXPECT_NE(copy->m_AssocID, outside->m_AssocID);
  EXPECT_NE(copy->GetAssocName(), "outside");
  EXPECT_EQ(runner->GetActiveAssociationByDefault().Peek(), selected);
  EXPECT_TRUE(IsChild(copy.Peek()));
  EXPECT_EQ(copy->GetSuperTreeCount(), 2);
}

TEST_F(ProfileJobsTest, ABackupJobNamesItsSecondFolderAfterTheLastNameOfTheFirst) {
  // "/home/u/Photos" ends in the name Photos, which becomes the path inside the second folder. The
  // root "/" has no last name, so there is nothing to name the folder after and its path stays
  // empty.
  const struct {
    const char* folder;
    const char* backupPath;  // empty: none
  } cases[] = {{"/home/u/Photos", "Photos"}, {"/", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    CTTPtr<CSlnDoAssocSync> job = runner->AddNewTolbraneJobByFolder(c.folder, DaValue());
    ASSERT_NE(job.Peek(), nullptr) << context.ErrorTexts().front();
    std::vector<CSyncTreeDoc*> trees;
    // The pointers collected here belong to the job and are used while the job is held.
    ForEachTree(*job.Peek(), [&](CSyncTreeDoc& tree) {
      trees.push_back(&tree);
      return true;
    });
    ASSERT_EQ(trees.size(), 2u);
    EXPECT_EQ(trees[1]->GetDeviceType(), 7);
    std::string path;
    // A tree without a path object leaves the text empty, so it is treated like one whose path is
    // empty.
    if (CPathBase* inside = trees[1]->m_PathFromTreeStorePtr.Peek()) inside->GetAsString(path);
    EXPECT_EQ(path, c.backupPath);
    // The new job becomes the selected one on each round, the second time in place of the job from
    // the first.
    EXPECT_EQ(runner->GetActiveAssociationByDefault().Peek(), job.Peek());
  }
}

// Builds one node of an options tree. An empty name or value is not set at all, so the node keeps
// what it was created with.
COptionNodePtr OptionNode(int32_t type, std::string_view name = {}, std::string_view value = {}) {
  COptionNodePtr node(CreateObjectByClassKey(COptionNode::ClassKey()));
  node->m_nNodeType = type;
  if (!name.empty()) node->SetName(name);
  if (!value.empty()) node->SetValue(value);
  return node;
}

TEST_F(ProfileJobsTest, TheOptionsWindowsOrderOfJobsBecomesTheProfiles) {
  CSlnDoAssocSync* a = JobAt(0);
  a->m_sGivenName = NewStringObject("a");
  AddJob("b");
  AddJob("c");
  RunDeferredCalls();
  recorder->events.clear();
  // The nodes carry neither name nor ID, so a node can be matched to its job by position alone:
  // na, nb and nc stand for a, b and c. The separator has another type and must not be counted as
  // a job.
  const COptionNodePtr na = OptionNode(12), nb = OptionNode(12), nc = OptionNode(12);
  const COptionNodePtr separator = OptionNode(0);
  std::vector<COptionNodePtr> before{na, separator, nb, nc};
  const std::vector<COptionNodePtr> after{nc, separator, na, nb};

  // In the new order the job nodes read nc, na, nb, which makes the jobs c, a, b. The first list
  // is also brought up to the new order, so it can serve as the starting point of the next change.
  runner->ProfileReorderedOptionChanged(before, after);
  EXPECT_EQ(JobNames(), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_EQ(before, after);
  EXPECT_EQ(recorder->Order(), std::vector<CID>{M_OnJobsReordered});
  EXPECT_NE(runner->m_nPendingSaveCall, 0u);
  recorder->events.clear();
  // Both lists are now equal, so the same call finds no change and must not announce one.
  runner->ProfileReorderedOptionChanged(before, after);
  EXPECT_TRUE(recorder->events.empty());
}

TEST_F(ProfileJobsTest, TheOptionsWindowsGroupsReplaceTheProfilesOnlyWhenAllAreNamed) {
  CSlnDoAssocSync* a = JobAt(0);
  GroupWith("old", {a});
  // Builds the tree that the call reads: a root, a list, a group of type 18 and in it a member of
  // type 17 whose value is the job's ID as hex text. The type 0 nodes beside them check that other
  // entries are passed over.
  const auto page = [&](std::string_view groupName) {
    COptionNodePtr root = OptionNode(0), list = OptionNode(0);
    root->AddChildNode(list.Peek());
    COptionNodePtr group = OptionNode(18, groupName);
    group->AddChildNode(OptionNode(17, "", IDToHexText(a->m_AssocID)).Peek());
    group->AddChildNode(OptionNode(0, "", "not a member").Peek());
    list->AddChildNode(group.Peek());
    list->AddChildNode(OptionNode(0, "not a group").Peek());
    return root;
  };
  {
    // The missing group name is refused with an error, which this inner context takes. The old
    // groups must still be there afterwards, so the names are checked before anything is replaced.
    ScopedErrorContext nameless;
    runner->ProfileGroupOptionChanged(page("").Peek());
    EXPECT_TRUE(nameless.HasError());
  }
  EXPECT_EQ(GroupNames(), std::vector<std::string>{"old"});
  runner->ProfileGroupOptionChanged(page("new").Peek());
  EXPECT_EQ(GroupNames(), std::vector<std::string>{"new"});
  CTTPtr<CSyncGroupDoc> group = runner->GetSyncGroupByName("new");
  // The group node had two children; a count of one shows that the entry of the other type was
  // skipped and not entered as a member.
  ASSERT_EQ(group->m_spAssociationIDs->GetCount(), 1);
  EXPECT_NE(runner->FindAssocInSyncGroup(group.Peek(), a->m_AssocID), nullptr);
  EXPECT_FALSE(context.HasError());
}

TEST_F(ProfileJobsTest, AdministeredSettingsMakeNoNewJob) {
  SetGlobalObject(CSettingsStateMaster::ClassKey(), DaValue());
  SetSettingsState(kSettingsStateAdministered);
  // Emptied so that the count below covers just the two refused calls.
  errorBox.shown.clear();
  EXPECT_EQ(runner->CreateNewAssoc().Peek(), nullptr);
  EXPECT_EQ(runner->AddNewJobByFolder("/home/u", DaValue()).Peek(), nullptr);
  // Each refused call shows the user one message and returns no job; since the error has been
  // shown, none remains in the context.
  EXPECT_EQ(errorBox.shown.size(), 2u);
  EXPECT_EQ(runner->GetProfileDoc()->GetCount(), 1);
  EXPECT_FALSE(context.HasError());
}

}  // namespace
}  // namespace qv::test
