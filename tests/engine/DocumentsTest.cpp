// The documents of the profile: made by class key, their members in the
// order they are stored, a profile saved and read back, and what the folder
// documents answer.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "attributes/AttributeFactory.h"
#include "attributes/AttributeHelpers.h"
#include "engine/collection/CollectionAssociation.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/documents/FolderWatching.h"
#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/SyncGroupDoc.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/AssociationThreadCriterion.h"
#include "engine/job/JobTrees.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/job/TreeAccountingStatistics.h"
#include "engine/solution/FixedNodes.h"
#include "engine/solution/SlnRoot.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/MemberDescriptor.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/LocalizedText.h"
#include "platform/Guid.h"
#include "settings/documents/SettingsFile.h"
#include "settings/model/SettingsStateMaster.h"
#include "settings/options/IDOptionNode.h"
#include "settings/options/IntOptionNode.h"
#include "storage/locations/ArchiveLegs.h"
#include "storage/locations/PathDefinitions.h"
#include "storage/locations/PathWizard.h"
#include "storage/locations/TextLegs.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/ErrorTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/RecordingErrorBox.h"
#include "tests/support/ScopedBackgroundOperation.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"

namespace {

using qv::test::ScopedEnvironment;
using qv::test::StringValue;

// A wizard that hands back the locations a test gives it.
class CFakeWizard : public CStdFunc, public qv::IPathWizard {
  QV_DECLARE_CLASS(CFakeWizard, CStdFunc)
 public:
  // Keeps the four arguments without acting on them. Tests may also skip this call and fill edited
  // and second directly, since the two getters return just those fields.
  int Initialize(const CSPtr& path, const CSPtr& secondPath, const DaValue& tellWhom,
                 const CID& changedMethod) override {
    edited = path;
    second = secondPath;
    owner = tellWhom;
    method = changedMethod;
    return 1;
  }
  const CSPtr& EditedPath() const override { return edited; }
  const CSPtr& SecondPath() const override { return second; }

  CSPtr edited, second;
  DaValue owner;
  CID method;
};

}  // namespace

QV_REGISTER_CLASS(CFakeWizard)

namespace {

TEST(Documents, EveryClassIsMadeByItsKey) {
  for (const char* name :
       {"C_CSyncProfileDoc", "C_CSyncSuperTreeDoc", "C_CSyncTreeDoc", "C_CItemPathCollection",
        "C_CCollectionAssociation", "C_CSyncGroupDoc", "C_CAssociationThreadCriterion",
        "C_CTreeAccountingStatistics", "C_CChangeFolderNotificator", "C_CSlnBase",
        "C_CSlnWChildMap", "C_CSlnRoot", "C_CSlnDoItemSync", "C_CSlnDoChildrenSync",
        "C_CSlnDoTrivialChildrenSync", "C_CSlnDoAssocSync"}) {
    const CSPtr made = CreateObjectByClassKey(CID(name));
    // Stops here on null, because the next line reads the key through the pointer. The key an
    // object reports must be the one it was made from.
    ASSERT_TRUE(made) << name;
    EXPECT_EQ(made->GetClassKey(), CID(name));
  }
}

TEST(Documents, TheMethodsTheyAnswer) {
  const struct {
    CID classKey;
    std::vector<const char*> methods;
  } classes[] = {
      {CSyncSuperTreeDoc::ClassKey(), {"M_IsTreeReady"}},
      {CSyncTreeDoc::ClassKey(),
       {"M_ChangedPathFromWizard", "M_ChangePathAndUpdateProfile", "M_GetWizard", "M_GetDeviceType",
        "M_IsDeviceDeprecated", "M_ChangeDeviceType", "M_GetDeviceState", "M_ToFilename",
        "M_ToViewFilename", "M_IsTreeReady"}},
      {CItemPathCollection::ClassKey(), {"M_CreateFullPath", "M_GetDelimiter"}},
      {CCollectionAssociation::ClassKey(), {"M_OnStatusAttributeChanged", "M_OnAssocStoped"}},
  };
  for (const auto& c : classes) {
    const CSPtr made = CreateObjectByClassKey(c.classKey);
    const CMethodMap* map = static_cast<CStdFunc*>(made.Get())->GetMethodMap();
    // Each is the class's own, not one its bases answer.
    for (const char* method : c.methods)
      EXPECT_TRUE(map->m_Handlers.Contains(CID(method))) << c.classKey.ToString() << method;
  }
}

// Pairs each member's key text with its flags. The keys and descriptors of the table run in
// parallel, so index i must mean the same member in both.
std::vector<std::pair<std::string, uint32_t>> OwnMembers(const CSPtr& object) {
  std::vector<std::pair<std::string, uint32_t>> members;
  const CMemberTable* table = static_cast<CStdFunc*>(object.Get())->GetMemberTable();
  for (size_t i = 0; i < table->m_Keys.size(); ++i)
    members.emplace_back(table->m_Keys[i].ToString(), table->m_Descriptors[i]->Flags());
  return members;
}

TEST(Documents, MembersInTheOrderTheyAreStored) {
  using Members = std::vector<std::pair<std::string, uint32_t>>;
  // Comparing whole vectors fixes names, flags, number and order at once, so a member added,
  // dropped or moved fails here. Names passed through CID(...).ToString() match whatever text such
  // a key gives back.
  EXPECT_EQ(OwnMembers(CreateObjectByClassKey(CSyncProfileDoc::ClassKey())),
            (Members{{CID("m_SelectAssociationCID").ToString(), 0},
                     {CID("m_spSelectGroupName").ToString(), 0},
                     {CID("m_spPathCharacteristics").ToString(), 1},
                     {CID("m_spSyncGroup").ToString(), 1}}));
  EXPECT_EQ(OwnMembers(CreateObjectByClassKey(CSyncSuperTreeDoc::ClassKey())),
            (Members{{"m_Settings", 1}, {"m_cidTreeID", 4}}));
  EXPECT_EQ(OwnMembers(CreateObjectByClassKey(CSyncTreeDoc::ClassKey())),
            (Members{{CID("m_TreeStorePathPtr").ToString(), 0},
                     {CID("m_PathFromTreeStorePtr").ToString(), 0},
                     {CID("m_ChangeFolderNotificator").ToString(), 3}}));
  EXPECT_EQ(
      OwnMembers(CreateObjectByClassKey(CSyncGroupDoc::ClassKey())),
      (Members{{"m_spGroupName", 0}, {"m_nState", 0}, {CID("m_spAssociationIDs").ToString(), 1}}));
}

TEST(Documents, NewDocumentsHaveTheirParts) {
  CTTPtr<CSyncProfileDoc> profile = MakeNewObject<CSyncProfileDoc>();
  EXPECT_NE(profile->m_spSyncGroup.Peek(), nullptr);
  EXPECT_NE(profile->m_spPathCharacteristics.Peek(), nullptr);
  // IDs are made afresh for each object: two new profiles must differ, and so must the tree IDs of
  // two new folders below.
  EXPECT_FALSE(profile->ProfileID() == MakeNewObject<CSyncProfileDoc>()->ProfileID());
  CTTPtr<CSyncSuperTreeDoc> folder = MakeNewObject<CSyncSuperTreeDoc>();
  EXPECT_NE(folder->m_Settings.Peek(), nullptr);
  EXPECT_FALSE(folder->m_cidTreeID.IsNull());
  EXPECT_FALSE(folder->m_cidTreeID == MakeNewObject<CSyncSuperTreeDoc>()->m_cidTreeID);
  CTTPtr<CSyncGroupDoc> group = MakeNewObject<CSyncGroupDoc>();
  EXPECT_EQ(group->m_nState, 1);
  EXPECT_EQ(group->m_nGroupStatus, 0);
  EXPECT_EQ(group->m_spGroupName.Get(), nullptr);
  EXPECT_EQ(group->m_spAssociationIDs->GetCount(), 0);
}

// A location of folder-name legs.
CPathBasePtr LocationOf(std::initializer_list<const char*> names) {
  CTTPtr<CCombinedPath> location = MakeNewObject<CCombinedPath>();
  // An empty list gives a location without legs, which is not the same as a null location.
  for (const char* name : names)
    location->AddPathLeg(NewTextLeg<CFileOrFolderNameLegNoCase>(name).Peek());
  return CPathBasePtr(location.Peek());
}

// Gives the text of each leg from the storage inwards, so a test can compare a location leg by leg
// without depending on separators.
std::vector<std::string> LegNames(CPathBase* location) {
  std::vector<std::string> names;
  for (const CPathBasePtr& leg : LegsOf(location->GetLegList().Peek())) {
    std::string text;
    leg.Peek()->GetAsString(text);
    names.push_back(text);
  }
  return names;
}

// The application's background operation, which a job's stop asks to drop
// its tasks.
using qv::test::ScopedBackgroundOperation;

// Saves, loads and saves again, then compares the two files. That shows a value lost or reordered
// in reading, but not one the save leaves out both times, so the single fields are checked as
// well.
TEST(Documents, AProfileReadsBackAsItWasSaved) {
  ScopedErrorContext context;
  const ScopedBackgroundOperation background;
  CTTPtr<CSyncProfileDoc> profile = MakeNewObject<CSyncProfileDoc>();
  CTTPtr<CSlnDoAssocSync> job = MakeNewObject<CSlnDoAssocSync>();
  // The ampersand and angle brackets would break the XML if they were written unescaped.
  job->m_sGivenName = NewStringObject("Photos & <Music>");
  CTTPtr<CUnivOrderedMap> folders = MakeNewObject<CUnivOrderedMap>();
  CTTPtr<CSyncSuperTreeDoc> folder = MakeNewObject<CSyncSuperTreeDoc>();
  CTTPtr<CSyncTreeDoc> tree = MakeNewObject<CSyncTreeDoc>();
  tree->m_TreeStorePathPtr = LocationOf({"USB-STICK", "backup"});
  tree->m_PathFromTreeStorePtr = LocationOf({"photos"});
  tree->SetDeviceState(CSyncTreeDoc::kDevicePresent);
  folder->AddTail(DaValue(tree));
  folders->AddTail(DaValue(folder));
  // The second folder has to be there: a job read with fewer than two folders gets two new ones in
  // their place, and then the files would differ.
  folders->AddTail(DaValue(MakeNewObject<CSyncSuperTreeDoc>()));
  job->m_SuperTreesPtr = folders;
  profile->AddTail(DaValue(job));
  CTTPtr<CSyncGroupDoc> group = MakeNewObject<CSyncGroupDoc>();
  group->m_spGroupName = NewStringObject("Family");
  group->m_nState = CSyncGroupDoc::kCollapsed;
  // Set to a value other than the initial 0, so that reading back 0 proves the status is not
  // stored. The present device state set above serves the same way: it reads back as unknown.
  group->m_nGroupStatus = 5;
  group->m_spAssociationIDs->AddTail(DaValue(job->m_AssocID));
  profile->m_spSyncGroup->AddTail(DaValue(group));
  profile->m_SelectAssociationCID = job->m_AssocID;
  profile->m_spSelectGroupName = NewStringObject("Family");

  const qv::test::ScratchFolder scratch;
  const std::string saved = scratch / "default profile.xml";
  ASSERT_TRUE(qv::SaveObjectToXmlFile(profile.Peek(), saved));
  // Needs xmllint on the machine. Exit code 0 means the file is well-formed XML, which the
  // loader's own success would not prove.
  EXPECT_EQ(qv::test::RunProgram({"xmllint", "--noout", saved}), 0);
  CTTPtr<CSyncProfileDoc> read(qv::LoadObjectFromXmlFile(saved));
  ASSERT_NE(read.Peek(), nullptr);
  const std::string again = scratch / "again.xml";
  ASSERT_TRUE(qv::SaveObjectToXmlFile(read.Peek(), again));
  EXPECT_EQ(qv::test::ReadFile(again), qv::test::ReadFile(saved));
  EXPECT_FALSE(context.HasError());

  // What is stored came back; what is not was made anew.
  EXPECT_FALSE(read->ProfileID() == profile->ProfileID());
  EXPECT_EQ(read->m_SelectAssociationCID, job->m_AssocID);
  auto* readJob = static_cast<CSlnDoAssocSync*>(ItemsOf(read.Peek()).at(0).GetPtr());
  EXPECT_EQ(readJob->m_AssocID, job->m_AssocID);
  EXPECT_EQ(readJob->GetAssocName(), "Photos & <Music>");
  auto* readFolder = static_cast<CSyncSuperTreeDoc*>(
      ItemsOf(static_cast<CFuncListBase*>(readJob->m_SuperTreesPtr.Get())).at(0).GetPtr());
  EXPECT_EQ(readFolder->m_cidTreeID, folder->m_cidTreeID);
  auto* readTree = static_cast<CSyncTreeDoc*>(ItemsOf(readFolder).at(0).GetPtr());
  EXPECT_EQ(readTree->GetDeviceState(), CSyncTreeDoc::kDeviceUnknown);
  ASSERT_NE(readTree->m_ChangeFolderNotificator.Peek(), nullptr);
  // The notificator is not carried over by the file: the loaded tree must have one, and it must be
  // another object than the one of the saved tree.
  EXPECT_NE(readTree->m_ChangeFolderNotificator.Peek(), tree->m_ChangeFolderNotificator.Peek());
  EXPECT_EQ(LegNames(readTree->m_TreeStorePathPtr.Peek()),
            (std::vector<std::string>{"USB-STICK", "backup"}));
  auto* readGroup = static_cast<CSyncGroupDoc*>(ItemsOf(read->m_spSyncGroup.Peek()).at(0).GetPtr());
  EXPECT_EQ(TextOf(DaValue(readGroup->m_spGroupName)), "Family");
  EXPECT_EQ(readGroup->m_nState, CSyncGroupDoc::kCollapsed);
  EXPECT_EQ(readGroup->m_nGroupStatus, 0);
  EXPECT_EQ(ItemsOf(readGroup->m_spAssociationIDs.Peek()).at(0).GetKey(), job->m_AssocID);
}

TEST(Documents, AProfileWithoutGroupsReadsBackWithAnEmptyList) {
  CTTPtr<CSyncProfileDoc> profile = MakeNewObject<CSyncProfileDoc>();
  const qv::test::ScratchFolder scratch;
  ASSERT_TRUE(qv::SaveObjectToXmlFile(profile.Peek(), scratch / "p.xml"));
  CTTPtr<CSyncProfileDoc> read(qv::LoadObjectFromXmlFile(scratch / "p.xml"));
  ASSERT_NE(read.Peek(), nullptr);
  // The list itself must exist after loading, not just count as empty, because code such as the
  // next line uses it without a null check.
  ASSERT_NE(read->m_spSyncGroup.Peek(), nullptr);
  EXPECT_EQ(read->m_spSyncGroup->GetCount(), 0);
}

TEST(Documents, AFolderIsReadyWhenEveryStorageIsPresent) {
  ScopedErrorContext context;
  const struct {
    std::vector<int32_t> states;
    // State 1 alone counts as present. A folder without storages is ready, {1, 1} is ready, and
    // {1, 2} is not, because a single storage that is not present holds back the whole folder.
    int64_t ready;
  } cases[] = {{{}, 1}, {{1}, 1}, {{2}, 0}, {{0}, 0}, {{1, 1}, 1}, {{1, 2}, 0}};
  for (const auto& c : cases) {
    CTTPtr<CSyncSuperTreeDoc> folder = MakeNewObject<CSyncSuperTreeDoc>();
    for (const int32_t state : c.states) {
      CTTPtr<CSyncTreeDoc> tree = MakeNewObject<CSyncTreeDoc>();
      tree->SetDeviceState(state);
      folder->AddTail(DaValue(tree));
    }
    EXPECT_EQ(InvokeGet(folder.Peek(), M_IsTreeReady).GetInt(), c.ready) << c.states.size();
  }
  CTTPtr<CSyncTreeDoc> tree = MakeNewObject<CSyncTreeDoc>();
  // The device state has three answers: null while it is unknown, true when present and integer 0
  // when absent. A caller must therefore tell null from 0.
  EXPECT_FALSE(InvokeGet(tree.Peek(), M_GetDeviceState).IsNotNull());
  tree->SetDeviceState(CSyncTreeDoc::kDevicePresent);
  EXPECT_TRUE(InvokeGet(tree.Peek(), M_GetDeviceState).IsTrue());
  // A tree is ready when its location is complete, whatever its device says.
  EXPECT_EQ(InvokeGet(tree.Peek(), M_IsTreeReady).GetInt(), 0);
  tree->SetDeviceState(CSyncTreeDoc::kDeviceAbsent);
  const DaValue absent = InvokeGet(tree.Peek(), M_GetDeviceState);
  EXPECT_TRUE(absent.IsInteger() && absent.GetInt() == 0);
  EXPECT_FALSE(context.HasError());
}

TEST(Documents, TheRootPathJoinsTheStorageAndTheFolder) {
  CTTPtr<CSyncTreeDoc> tree = MakeNewObject<CSyncTreeDoc>();
  CTTPtr<CCombinedPath> path;
  {
    ScopedErrorContext context;
    // A tree without a storage path gives false and reports nothing. That is an ordinary state,
    // unlike the broken leg list at the end, which gives false and an error.
    EXPECT_FALSE(tree->CreateTreeRootPath(path));
    EXPECT_FALSE(context.HasError());
  }
  tree->m_TreeStorePathPtr = LocationOf({"server", "share"});
  ASSERT_TRUE(tree->CreateTreeRootPath(path));
  EXPECT_EQ(LegNames(path.Peek()), (std::vector<std::string>{"server", "share"}));
  tree->m_PathFromTreeStorePtr = LocationOf({"photos", "2024"});
  ASSERT_TRUE(tree->CreateTreeRootPath(path));
  EXPECT_EQ(LegNames(path.Peek()), (std::vector<std::string>{"server", "share", "photos", "2024"}));
  // The joined path must be a new object. If the folder legs were added to the tree's own storage
  // path, each call would make that path longer.
  EXPECT_NE(path.Peek(), tree->m_TreeStorePathPtr.Peek());
  // A single leg counts as a location of that leg.
  tree->m_PathFromTreeStorePtr = NewTextLeg<CFileOrFolderNameLegNoCase>("single");
  ASSERT_TRUE(tree->CreateTreeRootPath(path));
  EXPECT_EQ(LegNames(path.Peek()), (std::vector<std::string>{"server", "share", "single"}));

  // A leg list holding something that is no leg cannot be joined.
  CTTPtr<CCombinedPath> broken = MakeNewObject<CCombinedPath>();
  // Goes straight into the leg list, past AddPathLeg, to get a value in that is not a leg.
  broken->GetLegList()->AddTail(StringValue("no leg"));
  tree->m_PathFromTreeStorePtr = CPathBasePtr(broken.Peek());
  // Opened this late so that the expected error lands in a context of its own.
  ScopedErrorContext context;
  EXPECT_FALSE(tree->CreateTreeRootPath(path));
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CSyncTreeDoc::CreateTreeRootPath"));
}

// The settings administered for the life of the object.
class ScopedAdministeredSettings {
 public:
  // The current settings master is taken out of the globals before the state is set, so the
  // administered state does not fall on it. The destructor puts the same value back.
  ScopedAdministeredSettings() : m_Previous(LookupGlobalObject(CSettingsStateMaster::ClassKey())) {
    SetGlobalObject(CSettingsStateMaster::ClassKey(), DaValue());
    qv::SetSettingsState(qv::kSettingsStateAdministered);
  }
  ~ScopedAdministeredSettings() { SetGlobalObject(CSettingsStateMaster::ClassKey(), m_Previous); }

 private:
  DaValue m_Previous;
};

// A solution root with a profile runner and its document below its fixed nodes.
class ScopedProfileRunner {
 public:
  // Keeps the root that was there before, so the destructor can restore it. The new root becomes
  // the global one only after the whole chain below it stands.
  ScopedProfileRunner() : m_Previous(LookupGlobalObject(CSlnRoot::ClassKey())) {
    CTTPtr<CSlnRoot> root = MakeNewObject<CSlnRoot>();
    runner = MakeNewObject<CSlnDoProfileSync>();
    profile = MakeNewObject<CSyncProfileDoc>();
    runner->SetProfileDoc(profile.Peek());
    CSlnBase* parent = root.Peek();
    // Each turn hangs a node below the last one and makes it the next parent. The chain runs from
    // the root through C_CSlnBecomeHappy, C_CSlnDoWhatTheyWant and C_CSlnSynchronizeAll, and the
    // runner goes below the last.
    for (const CID& fixed : {C_CSlnBecomeHappy, C_CSlnDoWhatTheyWant, C_CSlnSynchronizeAll}) {
      const CSPtr node = CreateObjectByClassKey(fixed);
      parent->SetChildSolution(DaValue(fixed), node);
      parent = AsSolution(DaValue(node));
    }
    parent->SetChildSolution(DaValue(CSlnDoProfileSync::ClassKey()), CSPtr(runner.Peek()));
    SetGlobalObject(CSlnRoot::ClassKey(), DaValue(root));
  }
  ~ScopedProfileRunner() { SetGlobalObject(CSlnRoot::ClassKey(), m_Previous); }

  CTTPtr<CSlnDoProfileSync> runner;
  CTTPtr<CSyncProfileDoc> profile;

 private:
  DaValue m_Previous;
};

// A location of one leg of the class.
CPathBasePtr StoreOfClass(const char* classKey) {
  // The leg is as its class makes it, with no name or address filled in. That is enough where only
  // the kind of storage matters.
  CTTPtr<CCombinedPath> location = MakeNewObject<CCombinedPath>();
  location->AddPathLeg(CPathBasePtr(CreateObjectByClassKey(CID(classKey))).Peek());
  return CPathBasePtr(location.Peek());
}

// A text that cannot be read fails the test but still returns the tree, so the caller needs no
// null check.
CTTPtr<CSyncTreeDoc> TreeAt(std::string_view text) {
  CTTPtr<CSyncTreeDoc> tree = MakeNewObject<CSyncTreeDoc>();
  EXPECT_TRUE(tree->ChangePath(text)) << text;
  return tree;
}

// The outer list has one entry per folder and the inner one the storages of that folder: {{a},
// {b}} is two folders of one tree each, {{a, b}} one folder of two trees. A null name leaves the
// job without a given name, which is not the same as an empty one.
CTTPtr<CSlnDoAssocSync> JobWith(const char* name,
                                std::vector<std::vector<CTTPtr<CSyncTreeDoc>>> superTrees) {
  CTTPtr<CSlnDoAssocSync> job = MakeNewObject<CSlnDoAssocSync>();
  if (name) job->m_sGivenName = NewStringObject(name);
  CTTPtr<CUnivOrderedMap> folders = MakeNewObject<CUnivOrderedMap>();
  for (const auto& trees : superTrees) {
    CTTPtr<CSyncSuperTreeDoc> superTree = MakeNewObject<CSyncSuperTreeDoc>();
    for (const auto& tree : trees) superTree->AddTail(DaValue(tree));
    folders->AddTail(DaValue(superTree));
  }
  job->m_SuperTreesPtr = folders;
  return job;
}

// Gives the names in profile order. All entries must be jobs, since the cast is not checked.
std::vector<std::string> JobNames(CSyncProfileDoc* profile) {
  std::vector<std::string> names;
  for (const DaValue& job : ItemsOf(profile))
    names.push_back(static_cast<CSlnDoAssocSync*>(job.GetPtr())->GetAssocName());
  return names;
}

std::string TextOfName(const CSPtr& name) { return TextOf(DaValue(name)); }

TEST(Documents, ANewJobGetsTheFirstFreeNumberAfterTheBaseName) {
  const struct {
    std::vector<const char*> names;
    std::string expected;
  } cases[] = {
      {{}, " 1"},
      {{"", " 1", " 3", " x"}, " 2"},
      {{" 02", " 1"}, " 3"},
      {{" 2a", "  1 "}, " 2"},
      {{"-lower 1", nullptr}, " 1"},
  };
  // The base text is the localised "new_association_name"; names are made of it.
  const std::string base = qv::LocalizedText(CID("new_association_name"));
  for (const auto& c : cases) {
    ScopedErrorContext context;
    CTTPtr<CSyncProfileDoc> profile = MakeNewObject<CSyncProfileDoc>();
    for (const char* name : c.names)
      profile->AddTail(DaValue(
          JobWith(name ? (name[0] == '-' ? name + 1 : (base + name).c_str()) : nullptr, {})));
    EXPECT_EQ(profile->CreateNewAssociationName(), base + c.expected);
    EXPECT_FALSE(context.HasError());
  }
  // A value that is no job is an internal failure and ends the walk.
  ScopedErrorContext context;
  CTTPtr<CSyncProfileDoc> profile = MakeNewObject<CSyncProfileDoc>();
  profile->AddTail(StringValue("not a job"));
  // The returned name does not matter here, only the error that the walk leaves behind.
  profile->CreateNewAssociationName();
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "Association2Name"));
}

TEST(Documents, JobsAreFoundByIDByNameAndByEither) {
  ScopedErrorContext context;
  CTTPtr<CSyncProfileDoc> profile = MakeNewObject<CSyncProfileDoc>();
  CTTPtr<CSlnDoAssocSync> photos = JobWith("Photos", {});
  CTTPtr<CSlnDoAssocSync> twin = JobWith("Photos", {});
  CTTPtr<CSlnDoAssocSync> unnamed = JobWith(nullptr, {});
  // A name that looks like an ID is only ever read as one.
  const std::string idLike = qv::IDToHexText(twin->m_AssocID);
  CTTPtr<CSlnDoAssocSync> hexNamed = JobWith("0123456789ABCDEF0123456789ABCDEF", {});
  // The order matters. The unnamed job comes first, so an empty text that matched a missing name
  // would find it, and photos comes before its twin, so a search for "Photos" must give the first
  // of the two.
  for (const auto& job : {unnamed, photos, twin, hexNamed}) profile->AddTail(DaValue(job));

  const struct {
    std::string text;
    CSlnDoAssocSync* byName;
    CSlnDoAssocSync* byIDOrName;
  } cases[] = {
      {"Photos", photos.Peek(), photos.Peek()},
      {"photos", nullptr, nullptr},
      {" " + idLike + "\t", nullptr, twin.Peek()},
      {idLike, nullptr, twin.Peek()},
      {"0123456789ABCDEF0123456789ABCDEF", hexNamed.Peek(), nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(profile->GetAssocByName(c.text).Peek(), c.byName) << c.text;
    EXPECT_EQ(profile->GetAssocByIDOrName(c.text).Peek(), c.byIDOrName) << c.text;
  }
  EXPECT_EQ(profile->GetAssocByID(unnamed->m_AssocID).Peek(), unnamed.Peek());
  EXPECT_EQ(profile->GetAssocByID(CID(qv::NewGuid())).Peek(), nullptr);
  EXPECT_FALSE(context.HasError());
}

TEST(Documents, MovingAJobPutsItBeforeTheOtherOrFirst) {
  const struct {
    const char* moved;
    const char* before;
    bool result;
    std::vector<std::string> order;
  } cases[] = {
      {"C", "A", true, {"C", "A", "B", "D"}},  {"A", "D", true, {"B", "C", "A", "D"}},
      {"D", "", true, {"D", "A", "B", "C"}},   {"B", "B", true, {"A", "B", "C", "D"}},
      {"A", "A", true, {"A", "B", "C", "D"}},  {"D", "D", true, {"A", "B", "C", "D"}},
      {"X", "A", false, {"A", "B", "C", "D"}}, {"A", "X", false, {"A", "B", "C", "D"}},
  };
  for (const auto& c : cases) {
    CTTPtr<CSyncProfileDoc> profile = MakeNewObject<CSyncProfileDoc>();
    for (const char* name : {"A", "B", "C", "D"}) profile->AddTail(DaValue(JobWith(name, {})));
    EXPECT_EQ(profile->MoveAssocBefore(c.moved, c.before), c.result) << c.moved << c.before;
    EXPECT_EQ(JobNames(profile.Peek()), c.order) << c.moved << c.before;
    // The index follows the entries: every job is still found where it is.
    for (const char* name : {"A", "B", "C", "D"})
      EXPECT_TRUE(profile->Contains(DaValue(profile->GetAssocByName(name))));
  }
}

TEST(Documents, AJobIsFoundByTheResolvedFolderOfAnyOfItsTrees) {
  ScopedErrorContext context;
  const qv::test::ScratchFolder scratch;
  const std::string home = scratch / "home";
  // "~/Photos" resolves through HOME, so HOME points into the scratch folder and the expected path
  // does not depend on the user running the test.
  const ScopedEnvironment homeVariable("HOME", home);
  CTTPtr<CSyncProfileDoc> profile = MakeNewObject<CSyncProfileDoc>();
  CTTPtr<CSlnDoAssocSync> first =
      JobWith("first", {{TreeAt(scratch / "a")}, {TreeAt(scratch / "b")}});
  CTTPtr<CSlnDoAssocSync> second =
      JobWith("second", {{TreeAt(scratch / "c")}, {TreeAt("~/Photos"), TreeAt(scratch / "b")}});
  profile->AddTail(DaValue(first));
  profile->AddTail(DaValue(second));
  // Both jobs contain "b"; the first in profile order is the answer. In the second job it is the
  // second tree of a folder, so that match has to lose by order and not by depth.
  EXPECT_EQ(profile->FindAssocByFolderPath(scratch / "b").Peek(), first.Peek());
  EXPECT_EQ(profile->FindAssocByFolderPath(scratch / "c").Peek(), second.Peek());
  EXPECT_EQ(profile->FindAssocByFolderPath(home + "/Photos").Peek(), second.Peek());
  // The scratch folder's file system tells case apart.
  EXPECT_EQ(profile->FindAssocByFolderPath(scratch / "C").Peek(), nullptr);
  EXPECT_EQ(profile->FindAssocByFolderPath(scratch / "d").Peek(), nullptr);
  EXPECT_FALSE(context.HasError());
}

TEST(Documents, TemplatesAreRememberedPerKindButNeverForTheStartUpDriveOrVariables) {
  ScopedErrorContext context;
  CTTPtr<CSyncProfileDoc> profile = MakeNewObject<CSyncProfileDoc>();
  for (const char* key : {"C_CStartUpDriveLegNoCase", "C_CSystemVariableLegNoCase",
                          "C_CShellVariableLegNoCase", "C_CPathEmpty"}) {
    // For these kinds remembering must answer false, and asking for the kind afterwards must give
    // null. The count of 0 after the loop shows that nothing was put in the list on the way.
    EXPECT_FALSE(profile->RememberPathCharacteristics(StoreOfClass(key).Peek())) << key;
    EXPECT_EQ(
        profile->GetPathCharacteristicsForKind(GetPathDeviceKind(StoreOfClass(key).Peek())).Peek(),
        nullptr)
        << key;
  }
  EXPECT_FALSE(profile->RememberPathCharacteristics(nullptr));
  EXPECT_EQ(profile->m_spPathCharacteristics->GetCount(), 0);

  // Without a template the first tree of the kind gives one, as it is.
  CTTPtr<CSyncTreeDoc> ftpTree = MakeNewObject<CSyncTreeDoc>();
  ftpTree->m_TreeStorePathPtr = StoreOfClass("C_CFTPLeg");
  profile->AddTail(DaValue(JobWith("ftp", {{ftpTree}})));
  // The search gives the tree's own path object, while the template made from it below is a
  // separate object. Changing the template thus leaves the tree alone. Asking for it also stores
  // it, which is why the count goes from 0 to 1.
  EXPECT_EQ(profile->FindTreePathOfKind(qv::leg::kFTP), ftpTree->m_TreeStorePathPtr.Peek());
  const CPathBasePtr made = profile->GetPathCharacteristicsForKind(qv::leg::kFTP);
  ASSERT_NE(made.Peek(), nullptr);
  EXPECT_NE(made.Peek(), ftpTree->m_TreeStorePathPtr.Peek());
  EXPECT_EQ(profile->m_spPathCharacteristics->GetCount(), 1);
  // No tree and no template of this kind exist, so there is nothing to make one from.
  EXPECT_EQ(profile->GetPathCharacteristicsForKind(qv::leg::kSFTP).Peek(), nullptr);

  // An archive's template leaves out where its file lies; the tree keeps it.
  const qv::test::ScratchFolder scratch;
  // A path text ending in ".zip" gives the tree an archive leg, whose m_RealPath tells where the
  // archive file lies.
  CTTPtr<CSyncTreeDoc> archiveTree = TreeAt(scratch / "backup.zip");
  auto* archive =
      dynamic_cast<CLocalArchiveLeg*>(GetDeviceLegOfPath(archiveTree->m_TreeStorePathPtr.Peek()));
  ASSERT_NE(archive, nullptr);
  ASSERT_NE(archive->m_RealPath.Peek(), nullptr);
  EXPECT_TRUE(profile->RememberPathCharacteristics(archiveTree->m_TreeStorePathPtr.Peek()));
  const CPathBasePtr archiveTemplate =
      profile->GetPathCharacteristicsForKind(qv::leg::kLocalArchive);
  auto* remembered = dynamic_cast<CLocalArchiveLeg*>(GetDeviceLegOfPath(archiveTemplate.Peek()));
  ASSERT_NE(remembered, nullptr);
  // The location is cleared in the template alone. The check on the tree's leg that follows would
  // fail if remembering worked on the original instead of a copy.
  EXPECT_EQ(remembered->m_RealPath.Peek(), nullptr);
  EXPECT_NE(archive->m_RealPath.Peek(), nullptr);
  EXPECT_FALSE(context.HasError());
}

TEST(Documents, DeviceTypesFoldLocalKindsAndDeprecatedKindsAreKnown) {
  const struct {
    const char* classKey;
    int64_t type;
    int64_t deprecated;
  } cases[] = {
      {nullptr, 0, 0},
      {"C_CFixedDriveLetter", 3, 0},
      {"C_CMappedDriveLetterLeg", 3, 0},
      {"C_CServerNameLegNoCase", 3, 0},
      {"C_CSystemVariableLegNoCase", 3, 0},
      {"C_CShellVariableLegNoCase", 3, 0},
      {"C_CStartUpDriveLegNoCase", 2, 0},
      {"C_CFTPLeg", 4, 0},
      {"C_CCorvanelStorageLeg", 19, 0},
      {"C_CActiveSyncLeg", 9, 1},
      {"C_CIKeepInCloudLeg", 14, 1},
      {"C_CAmazonCloudDriveLeg", 16, 1},
      {"C_CGoogleCloudStorageLeg", 17, 1},
      {"C_CFileOrFolderNameLegNoCase", 0, 0},
  };
  for (const auto& c : cases) {
    ScopedErrorContext context;
    CTTPtr<CSyncTreeDoc> tree = MakeNewObject<CSyncTreeDoc>();
    if (c.classKey) tree->m_TreeStorePathPtr = StoreOfClass(c.classKey);
    EXPECT_EQ(InvokeGet(tree.Peek(), M_GetDeviceType).GetInt(), c.type) << c.classKey;
    EXPECT_EQ(InvokeGet(tree.Peek(), M_IsDeviceDeprecated).GetInt(), c.deprecated) << c.classKey;
    EXPECT_FALSE(context.HasError());
  }
}

TEST(Documents, ATreeWithoutLocationHasTheEmptyNameAndNoFileName) {
  ScopedErrorContext context;
  CTTPtr<CSyncTreeDoc> tree = MakeNewObject<CSyncTreeDoc>();
  EXPECT_EQ(TextOfName(tree->GetName()), "empty_tree_name");
  EXPECT_EQ(TextOfName(tree->GetViewName()), "empty_tree_name");
  // Called with explicit lists because the point is that the output has no PR_Def entry at all;
  // InvokeGet, used for the view name, shows just a null value.
  DaValueList in{M_ToFilename}, out;
  Invoke(tree.Peek(), in, out);
  EXPECT_EQ(out.FindByKey(PR_Def), nullptr);
  EXPECT_FALSE(InvokeGet(tree.Peek(), M_ToViewFilename).IsNotNull());
  EXPECT_FALSE(context.HasError());

  const qv::test::ScratchFolder scratch;
  tree = TreeAt(scratch / "Photos");
  EXPECT_EQ(TextOfName(tree->GetName()), scratch / "Photos");
  EXPECT_EQ(TextOf(InvokeGet(tree.Peek(), M_ToFilename)), scratch / "Photos");
  EXPECT_EQ(InvokeGet(tree.Peek(), M_IsTreeReady).GetInt(), 1);

  // A folder's name is its first tree's; without one that is an internal failure.
  CTTPtr<CSyncSuperTreeDoc> folder = MakeNewObject<CSyncSuperTreeDoc>();
  // With no trees there is no undefined path, so the answer is true, although the same empty
  // folder cannot give a name.
  EXPECT_TRUE(folder->AreAllTreePathsDefined());
  EXPECT_EQ(folder->GetName().Get(), nullptr);
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CSyncSuperTreeDoc::GetName"));
  context.ReleaseError();
  folder->AddTail(DaValue(tree));
  EXPECT_EQ(TextOfName(folder->GetName()), scratch / "Photos");
  EXPECT_TRUE(folder->AreAllTreePathsDefined());
  // One tree without a location is enough to turn the answer, whatever the first tree has.
  folder->AddTail(DaValue(MakeNewObject<CSyncTreeDoc>()));
  EXPECT_FALSE(folder->AreAllTreePathsDefined());
}

TEST(Documents, AnUnreadableLocationTextLeavesABadPathNameError) {
  ScopedErrorContext context;
  CTTPtr<CSyncTreeDoc> tree = MakeNewObject<CSyncTreeDoc>();
  int announced = 0;
  // Counts the change events of the tree, so the test can tell a refused change from one that was
  // carried out.
  CTTPtr<CCallbackProbe> observer = MakeProbe([&](DaValueList&, DaValueList&) { ++announced; });
  AddEventHandler(tree.Peek(), M_OnSyncTreeChanged, observer.Peek());
  Invoke1(tree.Peek(), M_ChangePathAndUpdateProfile, PR_Def, StringValue("relative/folder"));
  // A refused text leaves the tree as it was: no event goes out and the storage path stays null.
  EXPECT_EQ(announced, 0);
  EXPECT_EQ(tree->m_TreeStorePathPtr.Peek(), nullptr);
  // Beside what the parser reports, the bad path name.
  const std::vector<DaValueList> items = context.Items();
  // The parser's own reports are in the same list, so the entry is searched by its code and not by
  // position. 0x800700A1 is the Win32 error 0xA1, a bad path name, wrapped as an HRESULT.
  const auto badPath = std::find_if(items.begin(), items.end(), [](const DaValueList& item) {
    return item.LookupByKey(EATTR_HRESULT).GetInt() == 0x800700A1;
  });
  // Stops on a missing entry, because the following lines read through the iterator.
  ASSERT_NE(badPath, items.end());
  EXPECT_EQ(badPath->LookupByKey(EATTR_SEVERITY).GetInt(), 7000);
  EXPECT_EQ(badPath->LookupByKey(EATTR_CODE).GetKey(), E_HRESULT);
  EXPECT_EQ(TextOf(badPath->LookupByKey(EATTR_MSG_DESC)), "relative/folder");
  // Clears the list, since the last check of this test compares all error texts and expects
  // exactly one.
  context.ReleaseError();

  const qv::test::ScratchFolder scratch;
  Invoke1(tree.Peek(), M_ChangePathAndUpdateProfile, PR_Def, StringValue((scratch / "x").c_str()));
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(TextOfName(tree->GetName()), scratch / "x");
  // InvokeGet passes no PR_Def, so the method has no text to read and must say so.
  InvokeGet(tree.Peek(), M_ChangePathAndUpdateProfile);
  EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{"PR_Def parameter is not supplied"});
}

TEST(Documents, AWizardResultChangesOnlyWhatDiffersAndRemembersTheStorage) {
  ScopedErrorContext context;
  // Makes the profile reachable through the global solution root. Without it the tree would have
  // no profile here in which to remember the storage template.
  ScopedProfileRunner runner;
  CTTPtr<CSyncTreeDoc> tree = MakeNewObject<CSyncTreeDoc>();
  tree->m_TreeStorePathPtr = StoreOfClass("C_CFTPLeg");
  tree->m_PathFromTreeStorePtr = LocationOf({"photos"});
  int announced = 0;
  CTTPtr<CCallbackProbe> observer = MakeProbe([&](DaValueList&, DaValueList&) { ++announced; });
  AddEventHandler(tree.Peek(), M_OnSyncTreeChanged, observer.Peek());

  // The wizard edits copies and knows whom to tell.
  const DaValue made = InvokeGet(tree.Peek(), M_GetWizard);
  ASSERT_NE(made.GetPtr(), nullptr);
  const auto* editing = dynamic_cast<qv::IPathWizard*>(made.GetPtr());
  ASSERT_NE(editing, nullptr);
  ASSERT_NE(editing->EditedPath().Get(), nullptr);
  // The wizard must not get the tree's own path object, or its edits would change the tree before
  // the result is accepted.
  EXPECT_NE(editing->EditedPath().Get(), tree->m_TreeStorePathPtr.Peek());

  CTTPtr<CFakeWizard> wizard = MakeNewObject<CFakeWizard>();
  // Equal in content to what the tree has, yet different objects. The result has to be compared by
  // value: no event goes out, the old path object stays in place and no template is remembered.
  wizard->edited = StoreOfClass("C_CFTPLeg");
  wizard->second = LocationOf({"photos"});
  CPathBase* storeBefore = tree->m_TreeStorePathPtr.Peek();
  Invoke1(tree.Peek(), M_ChangedPathFromWizard, PR_Def, DaValue(wizard));
  EXPECT_EQ(announced, 0);
  EXPECT_EQ(tree->m_TreeStorePathPtr.Peek(), storeBefore);
  EXPECT_EQ(runner.profile->m_spPathCharacteristics->GetCount(), 0);

  // Now the storage alone differs. The tree takes it over as a copy, so the wizard's object stays
  // separate, announces the change once and leaves a template of the new kind in the profile.
  wizard->edited = StoreOfClass("C_CSFTPLeg");
  Invoke1(tree.Peek(), M_ChangedPathFromWizard, PR_Def, DaValue(wizard));
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(GetPathDeviceKind(tree->m_TreeStorePathPtr.Peek()), qv::leg::kSFTP);
  EXPECT_NE(tree->m_TreeStorePathPtr.Peek(), wizard->edited.Get());
  EXPECT_NE(runner.profile->GetPathCharacteristicsForKind(qv::leg::kSFTP).Peek(), nullptr);

  // Here the storage is equal again and just the folder below it differs. That is enough for a
  // second event.
  wizard->second = LocationOf({"music"});
  Invoke1(tree.Peek(), M_ChangedPathFromWizard, PR_Def, DaValue(wizard));
  EXPECT_EQ(announced, 2);
  EXPECT_EQ(LegNames(tree->m_PathFromTreeStorePtr.Peek()), std::vector<std::string>{"music"});
  EXPECT_FALSE(context.HasError());

  // A value that is not a wizard ends in an error report naming the method.
  Invoke1(tree.Peek(), M_ChangedPathFromWizard, PR_Def, StringValue("no wizard"));
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CSyncTreeDoc::MChangedPathFromWizard"));
}

TEST(Documents, AdministeredSettingsStopLocationChanges) {
  const qv::test::ScratchFolder scratch;
  CTTPtr<CFakeWizard> wizard = MakeNewObject<CFakeWizard>();
  wizard->edited = StoreOfClass("C_CSFTPLeg");
  const struct {
    DaValueList call;
    size_t boxes;
  } cases[] = {
      {{PR_Def, StringValue((scratch / "x").c_str()), M_ChangePathAndUpdateProfile}, 1},
      {{PR_Def, DaValue(wizard), M_ChangedPathFromWizard}, 1},
      {{PR_Def, int64_t{qv::leg::kFTP}, M_ChangeDeviceType}, 0},
  };
  for (const auto& c : cases) {
    ScopedErrorContext context;
    RecordingErrorBox boxes;
    CTTPtr<CSyncTreeDoc> tree = MakeNewObject<CSyncTreeDoc>();
    {
      // Lives for the first call only. The second call, after this block, goes to the same tree
      // with the previous settings back in place.
      const ScopedAdministeredSettings administered;
      // Invoke takes both lists by non-const reference, so each call works on a fresh copy of the
      // stored arguments.
      DaValueList in = c.call, out;
      Invoke(tree.Peek(), in, out);
      EXPECT_EQ(tree->m_TreeStorePathPtr.Peek(), nullptr);
      // Checked with ASSERT because the text of the first box is read next.
      ASSERT_EQ(boxes.shown.size(), c.boxes);
      if (c.boxes) {
        EXPECT_EQ(boxes.shown[0].text, qv::LocalizedText(CID("msg_admin_settings")));
      }
    }
    // Otherwise the same call changes the location and shows nothing.
    DaValueList in = c.call, out;
    Invoke(tree.Peek(), in, out);
    EXPECT_NE(tree->m_TreeStorePathPtr.Peek(), nullptr);
    // The number is the one from the refused call, so the call that succeeded has added no box.
    EXPECT_EQ(boxes.shown.size(), c.boxes);
    EXPECT_FALSE(context.HasError());
  }
}

TEST(Documents, ChangingTheDeviceTypeUsesATemplateAndRenamesForArchives) {
  ScopedErrorContext context;
  ScopedProfileRunner runner;
  const qv::test::ScratchFolder scratch;
  int announced = 0;
  CTTPtr<CCallbackProbe> observer = MakeProbe([&](DaValueList&, DaValueList&) { ++announced; });

  CTTPtr<CSyncTreeDoc> tree = TreeAt(scratch.Path());
  tree->m_PathFromTreeStorePtr = LocationOf({"Photos"});
  AddEventHandler(tree.Peek(), M_OnSyncTreeChanged, observer.Peek());
  // This holder keeps the old storage path alive after the tree has replaced it. Its text is
  // compared with the archive's folder further down.
  CPathBasePtr folderStore = tree->m_TreeStorePathPtr;
  // 3 is the type this local folder already answers, so nothing may change: no event goes out and
  // the path object stays the same.
  Invoke1(tree.Peek(), M_ChangeDeviceType, PR_Def, int64_t{3});
  EXPECT_EQ(announced, 0);
  EXPECT_EQ(tree->m_TreeStorePathPtr.Peek(), folderStore.Peek());

  // Folder to archive: the archive lies in the old folder, the name gains ".zip".
  Invoke1(tree.Peek(), M_ChangeDeviceType, PR_Def, int64_t{qv::leg::kLocalArchive});
  EXPECT_EQ(announced, 1);
  auto* archive =
      dynamic_cast<CLocalArchiveLeg*>(GetDeviceLegOfPath(tree->m_TreeStorePathPtr.Peek()));
  ASSERT_NE(archive, nullptr);
  ASSERT_NE(archive->m_RealPath.Peek(), nullptr);
  std::string archiveFolder, folderStoreText;
  archive->m_RealPath->GetAsString(archiveFolder);
  folderStore.Peek()->GetAsString(folderStoreText);
  // The archive's m_RealPath must read the same as the former storage path, so the archive file is
  // placed where the folder was.
  EXPECT_EQ(archiveFolder, folderStoreText);
  EXPECT_EQ(LegNames(tree->m_PathFromTreeStorePtr.Peek()), std::vector<std::string>{"Photos.zip"});
  // And back: the extension goes again.
  Invoke1(tree.Peek(), M_ChangeDeviceType, PR_Def, int64_t{3});
  EXPECT_EQ(LegNames(tree->m_PathFromTreeStorePtr.Peek()), std::vector<std::string>{"Photos"});

  const struct {
    std::vector<const char*> legs;
    std::vector<std::string> toArchive;
  } names[] = {
      {{"Photos.ZIP"}, {"Photos.ZIP"}},
      {{}, {"archive.zip"}},
      {{"a", "b"}, {"a", "b.zip"}},
  };
  for (const auto& c : names) {
    CTTPtr<CSyncTreeDoc> other = TreeAt(scratch.Path());
    CTTPtr<CCombinedPath> below = MakeNewObject<CCombinedPath>();
    for (const char* name : c.legs)
      below->AddPathLeg(NewTextLeg<CFileOrFolderNameLegNoCase>(name).Peek());
    other->m_PathFromTreeStorePtr = CPathBasePtr(below.Peek());
    Invoke1(other.Peek(), M_ChangeDeviceType, PR_Def, int64_t{qv::leg::kLocalArchive});
    EXPECT_EQ(LegNames(other->m_PathFromTreeStorePtr.Peek()), c.toArchive);
  }
  // A tree without a path below its storage gets nothing appended.
  CTTPtr<CSyncTreeDoc> bare = TreeAt(scratch.Path());
  // A null location, in contrast to the one without legs in the table above. The empty one gets a
  // default file name, the null one stays null.
  bare->m_PathFromTreeStorePtr = CPathBasePtr();
  Invoke1(bare.Peek(), M_ChangeDeviceType, PR_Def, int64_t{qv::leg::kLocalArchive});
  EXPECT_EQ(bare->m_PathFromTreeStorePtr.Peek(), nullptr);

  // A remembered template of the kind is the starting point.
  CTTPtr<CSyncTreeDoc> ftpTree = MakeNewObject<CSyncTreeDoc>();
  ftpTree->m_TreeStorePathPtr = StoreOfClass("C_CFTPLeg");
  // Puts the FTP template in the profile before the change below. The tree it came from is in no
  // job, so the template is the profile's one source for this kind.
  runner.profile->RememberPathCharacteristics(ftpTree->m_TreeStorePathPtr.Peek());
  Invoke1(bare.Peek(), M_ChangeDeviceType, PR_Def, int64_t{qv::leg::kFTP});
  EXPECT_EQ(GetPathDeviceKind(bare->m_TreeStorePathPtr.Peek()), qv::leg::kFTP);
  EXPECT_FALSE(context.HasError());
  // The type must be a number: the text "4" is reported as an error and not converted.
  Invoke1(bare.Peek(), M_ChangeDeviceType, PR_Def, StringValue("4"));
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CSyncTreeDoc::MChangeDeviceType"));
}

// Records what the folder documents ask the folder watcher.
class RecordingFolderWatching : public qv::IFolderWatching {
 public:
  // Installs itself as the watcher and keeps the one it replaces, which the destructor puts back.
  // It must therefore outlive the calls that a test wants recorded.
  RecordingFolderWatching() : m_pPrevious(qv::SetFolderWatching(this)) {}
  ~RecordingFolderWatching() override { qv::SetFolderWatching(m_pPrevious); }
  // Answers success for any folder and notes the call as "+" and the path; Unsubscribe notes "-"
  // and the path. One list for both keeps their order visible.
  bool Subscribe(CFunc*, const CID& method, const std::string& folder) override {
    EXPECT_EQ(method, M_ScheduleFolderChangeEvent);
    calls.push_back("+" + folder);
    return true;
  }
  void Unsubscribe(CFunc*, const CID&, const std::string& folder) override {
    calls.push_back("-" + folder);
  }
  std::vector<std::string> calls;

 private:
  qv::IFolderWatching* m_pPrevious;
};

TEST(Documents, FoldersAreWatchedByTheirResolvedPathAndLetGoByTheSame) {
  ScopedErrorContext context;
  const qv::test::ScratchFolder scratch;
  const std::string home = scratch / "home";
  const ScopedEnvironment homeVariable("HOME", home);
  RecordingFolderWatching watching;
  CTTPtr<CSyncSuperTreeDoc> folder = MakeNewObject<CSyncSuperTreeDoc>();
  CTTPtr<CSyncTreeDoc> tree = TreeAt("~/Photos");
  folder->AddTail(DaValue(tree));
  // A second tree without a location. It has no path to watch, so the expected list holds no call
  // for it.
  folder->AddTail(DaValue(MakeNewObject<CSyncTreeDoc>()));
  CTTPtr<CCallbackProbe> owner = MakeProbe([](DaValueList&, DaValueList&) {});
  folder->InitializeFolderChangeNotification(true, owner.Peek());
  // The location moved meanwhile: the stop still names what was watched.
  ASSERT_TRUE(tree->ChangePath(scratch / "other"));
  folder->InitializeFolderChangeNotification(false, owner.Peek());
  EXPECT_EQ(watching.calls,
            (std::vector<std::string>{"+" + home + "/Photos", "-" + home + "/Photos"}));
  EXPECT_FALSE(context.HasError());
}

}  // namespace

namespace {

qv::ComPtr<qv::ISyncAttributeMap> AttributesOf(
    std::initializer_list<std::pair<const char*, std::variant<uint64_t, const char*>>> values) {
  qv::ISyncAttributeMap* created = nullptr;
  EXPECT_TRUE(qv::Succeeded(qv::CreateAttributeMap(&created)));
  // The factory hands the map out with no reference yet: the holder takes the first.
  qv::ComPtr<qv::ISyncAttributeMap> map(created);
  for (const auto& [key, value] : values) {
    qv::ComPtr<qv::ISyncAttribute> attribute;
    // The variant decides whether a number or a text attribute is made. Callers write uint64_t{1}
    // for numbers, so "1" in quotes stays a text, which the test below relies on.
    if (const auto* number = std::get_if<uint64_t>(&value))
      qv::MakeNumberAttribute(CID(key), *number, attribute);
    else
      qv::MakeStringAttribute(CID(key), std::get<const char*>(value), attribute);
    map->SetElement(CID(key), attribute.Get());
  }
  return map;
}

// Feeds a map of reported values into an FTP leg and follows them through the change count, the
// event and the saved file.
TEST(Documents, TheStorageReportsConnectionValuesBackIntoTheDeviceLeg) {
  ScopedErrorContext context;
  CTTPtr<CSyncTreeDoc> tree = MakeNewObject<CSyncTreeDoc>();
  tree->m_TreeStorePathPtr = StoreOfClass("C_CFTPLeg");
  CPathBase* leg = GetDeviceLegOfPath(tree->m_TreeStorePathPtr.Peek());
  std::vector<DaValue> flags;
  CTTPtr<CCallbackProbe> observer =
      MakeProbe([&](DaValueList& in, DaValueList&) { flags.push_back(in.LookupByKey(PR_Def)); });
  AddEventHandler(tree.Peek(), M_OnSyncTreeChanged, observer.Peek());

  const auto reported = AttributesOf({{"PortNumber", uint64_t{2121}},
                                      {"PassiveMode", uint64_t{1}},
                                      {"LoginName", "me"},
                                      {"Password", "s3cret-from-server"},
                                      {"UTF8Mode", "1"},
                                      {"NotAMember", uint64_t{5}}});
  // Port, login and password differ; passive mode is already 1; a text for a
  // number and an unknown key are left alone.
  EXPECT_EQ(tree->ChangeTreeCharacteristicsFromPhysicalSystem(reported.Get()), 3);
  EXPECT_EQ(leg->GetMember(DaValue(CID("PortNumber"))).GetInt(), 2121);
  EXPECT_EQ(TextOf(leg->GetMember(DaValue(CID("LoginName")))), "me");
  // The text "1" is not converted to a number, so the member keeps its 0.
  EXPECT_EQ(leg->GetMember(DaValue(CID("UTF8Mode"))).GetInt(), 0);
  // Three changed values make one event, not three. Its argument is the integer 0, which is
  // checked as a type too, because a null value is something else.
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_TRUE(flags[0].IsInteger() && flags[0].GetInt() == 0);
  // The same map again finds all values equal, so it counts 0 and sends no further event.
  EXPECT_EQ(tree->ChangeTreeCharacteristicsFromPhysicalSystem(reported.Get()), 0);
  EXPECT_EQ(flags.size(), 1u);

  // The password is saved in its protected form only.
  const qv::test::ScratchFolder scratch;
  ASSERT_TRUE(qv::SaveObjectToXmlFile(tree.Peek(), scratch / "tree.xml"));
  const std::string saved = qv::test::ReadFile(scratch / "tree.xml");
  // Finding the port shows that the leg's values are in the file at all. Without this the missing
  // password below would prove little.
  EXPECT_NE(saved.find("2121"), std::string::npos);
  EXPECT_EQ(saved.find("s3cret-from-server"), std::string::npos);
  CTTPtr<CSyncTreeDoc> read(qv::LoadObjectFromXmlFile(scratch / "tree.xml"));
  ASSERT_NE(read.Peek(), nullptr);
  // The stored form must lead back to the same text, so a password left out of the file would fail
  // here.
  EXPECT_EQ(
      TextOf(
          GetDeviceLegOfPath(read->m_TreeStorePathPtr.Peek())->GetMember(DaValue(CID("Password")))),
      "s3cret-from-server");
  EXPECT_FALSE(context.HasError());

  // A tree without a storage path has no device leg to take the values: the count is 0 and an
  // error is left.
  CTTPtr<CSyncTreeDoc> bare = MakeNewObject<CSyncTreeDoc>();
  EXPECT_EQ(bare->ChangeTreeCharacteristicsFromPhysicalSystem(reported.Get()), 0);
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(),
                           "CSyncTreeDoc::ChangeTreeCharacteristicsFromPhysicalSystem"));
}

}  // namespace

namespace {

TEST(Documents, AnItemPathUsesTheSeparatorOfItsFolderFirstStorage) {
  const qv::test::ScratchFolder scratch;
  CTTPtr<CSyncSuperTreeDoc> folder = MakeNewObject<CSyncSuperTreeDoc>();
  CTTPtr<CItemPathCollection> path = MakeNewObject<CItemPathCollection>();
  {
    ScopedErrorContext context;
    // Without a folder there is no storage to ask, which is an error. The folder without trees in
    // the next block ends the same way. Each block has its own context, so these errors do not
    // reach the final check.
    InvokeGet(path.Peek(), CID("M_GetDelimiter"));
    EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CItemPathCollection::MGetDelimiter"));
  }
  path->m_SuperTreeWPtr.Assign(folder.Peek());
  {
    ScopedErrorContext context;
    InvokeGet(path.Peek(), CID("M_GetDelimiter"));
    EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CItemPathCollection::MGetDelimiter"));
  }
  ScopedErrorContext context;
  CTTPtr<CSyncTreeDoc> tree = MakeNewObject<CSyncTreeDoc>();
  folder->AddTail(DaValue(tree));
  // A tree without a location is enough for an answer; it gives the plain "/".
  EXPECT_EQ(TextOf(InvokeGet(path.Peek(), CID("M_GetDelimiter"))), "/");
  // A network server's location separates its names as that storage does.
  tree->m_TreeStorePathPtr = StoreOfClass("C_CServerNameLegNoCase");
  EXPECT_EQ(TextOf(InvokeGet(path.Peek(), CID("M_GetDelimiter"))), "\\");
  // The same tree now lies in a local folder, so the answer must follow the current location and
  // cannot be kept from the call before.
  ASSERT_TRUE(tree->ChangePath(scratch.Path()));
  EXPECT_EQ(TextOf(InvokeGet(path.Peek(), CID("M_GetDelimiter"))), "/");
  EXPECT_FALSE(context.HasError());
}

// Two jobs as the profile keeps them: local folders, an archive, three sides.
TEST(Documents, AProfileOfTwoJobsReadsBackEqualAndWellFormed) {
  ScopedErrorContext context;
  const ScopedBackgroundOperation background;
  const qv::test::ScratchFolder scratch;
  CTTPtr<CSyncProfileDoc> profile = MakeNewObject<CSyncProfileDoc>();
  profile->AddTail(DaValue(JobWith("Photos", {{TreeAt(scratch / "a")}, {TreeAt(scratch / "b")}})));
  // The first folder holds two storages, the second an archive and the third a plain folder. These
  // are three folders with four trees, and GetSuperTreeCount below must say 3.
  CTTPtr<CSlnDoAssocSync> three = JobWith("Backup", {{TreeAt(scratch / "c"), TreeAt(scratch / "d")},
                                                     {TreeAt(scratch / "e.zip")},
                                                     {TreeAt(scratch / "f")}});
  profile->AddTail(DaValue(three));
  // No tree in this profile is an FTP one. The FTP template found after loading can therefore have
  // come from nowhere but the saved list.
  profile->RememberPathCharacteristics(StoreOfClass("C_CFTPLeg").Peek());

  const std::string saved = scratch / "default profile.xml";
  ASSERT_TRUE(qv::SaveObjectToXmlFile(profile.Peek(), saved));
  EXPECT_EQ(qv::test::RunProgram({"xmllint", "--noout", saved}), 0);
  CTTPtr<CSyncProfileDoc> read(qv::LoadObjectFromXmlFile(saved));
  ASSERT_NE(read.Peek(), nullptr);
  ASSERT_TRUE(qv::SaveObjectToXmlFile(read.Peek(), scratch / "again.xml"));
  EXPECT_EQ(qv::test::ReadFile(scratch / "again.xml"), qv::test::ReadFile(saved));
  EXPECT_EQ(JobNames(read.Peek()), (std::vector<std::string>{"Photos", "Backup"}));
  CTTPtr<CSlnDoAssocSync> readThree = read->GetAssocByName("Backup");
  ASSERT_NE(readThree.Peek(), nullptr);
  EXPECT_EQ(readThree->GetSuperTreeCount(), 3);
  // "d" is the second tree of its folder, so this also shows that the inner order and number of
  // storages came back.
  EXPECT_EQ(read->FindAssocByFolderPath(scratch / "d").Peek(), readThree.Peek());
  EXPECT_EQ(GetPathDeviceKind(read->FindTreePathOfKind(qv::leg::kLocalArchive)),
            qv::leg::kLocalArchive);
  EXPECT_NE(read->GetPathCharacteristicsForKind(qv::leg::kFTP).Peek(), nullptr);
  EXPECT_FALSE(context.HasError());
}

TEST(Documents, AJobReadWithFewerThanTwoFoldersGetsTwoNewOnes) {
  ScopedErrorContext context;
  const ScopedBackgroundOperation background;
  const qv::test::ScratchFolder scratch;
  // Covers a job saved with no folder and one saved with a single folder. With two or more, as in
  // the tests above, the folders are kept.
  for (const int folders : {0, 1}) {
    std::vector<std::vector<CTTPtr<CSyncTreeDoc>>> superTrees;
    for (int i = 0; i < folders; ++i) superTrees.push_back({TreeAt(scratch / "kept")});
    CTTPtr<CSlnDoAssocSync> job = JobWith("job", superTrees);
    const std::string file = scratch / "job.xml";
    ASSERT_TRUE(qv::SaveObjectToXmlFile(job.Peek(), file));
    CTTPtr<CSlnDoAssocSync> read(qv::LoadObjectFromXmlFile(file));
    ASSERT_NE(read.Peek(), nullptr);
    ASSERT_EQ(read->GetSuperTreeCount(), 2);
    ForEachTree(*read.Peek(), [](CSyncTreeDoc& tree) {
      // The single folder is replaced too, not filled up with a second: its tree at "kept" would
      // have a storage path.
      EXPECT_EQ(tree.m_TreeStorePathPtr.Peek(), nullptr);
      // True lets the walk go on to the next tree.
      return true;
    });
  }
  EXPECT_FALSE(context.HasError());
}

TEST(Documents, TheOldWinningFolderMarkBecomesTheJobsWinnerOption) {
  ScopedErrorContext context;
  const ScopedBackgroundOperation background;
  const qv::test::ScratchFolder scratch;
  CTTPtr<CSlnDoAssocSync> job =
      JobWith("job", {{TreeAt(scratch / "a")}, {TreeAt(scratch / "b")}, {TreeAt(scratch / "c")}});
  auto folders = ItemsOf(static_cast<CFuncListBase*>(job->m_SuperTreesPtr.Get()));
  // Marks the second and third folder, at indexes 1 and 2. The first stays unmarked, so a
  // conversion that just took the first folder would be noticed.
  for (const size_t marked : {1u, 2u})
    static_cast<CSyncSuperTreeDoc*>(folders.at(marked).GetPtr())
        ->m_Settings->AlwaysWinner->SetIntValue(1);
  const std::string file = scratch / "job.xml";
  ASSERT_TRUE(qv::SaveObjectToXmlFile(job.Peek(), file));
  CTTPtr<CSlnDoAssocSync> read(qv::LoadObjectFromXmlFile(file));
  ASSERT_NE(read.Peek(), nullptr);
  // The folders are taken from the loaded job. The saved one keeps its marks, since the conversion
  // happens while reading.
  auto readFolders = ItemsOf(static_cast<CFuncListBase*>(read->m_SuperTreesPtr.Get()));
  auto* second = static_cast<CSyncSuperTreeDoc*>(readFolders.at(1).GetPtr());
  auto* third = static_cast<CSyncSuperTreeDoc*>(readFolders.at(2).GetPtr());
  // Only the first marked folder is converted; the other keeps its mark.
  EXPECT_EQ(read->m_Settings->winner_tree_id->IDValue(), second->m_cidTreeID);
  EXPECT_EQ(second->m_Settings->AlwaysWinner->IntValue(), 0);
  EXPECT_EQ(third->m_Settings->AlwaysWinner->IntValue(), 1);
  EXPECT_FALSE(context.HasError());
}

}  // namespace
