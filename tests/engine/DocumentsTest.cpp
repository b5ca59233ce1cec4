// The documents of the profile: made by class key, their members in the
// order they are stored, a profile saved and read back, and what the folder
// documents answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/AssociationThreadCriterion.h"
#include "engine/ProfileDocuments.h"
#include "engine/SlnDoChildrenSync.h"
#include "engine/SlnRoot.h"
#include "engine/SyncGroupDoc.h"
#include "engine/TreeAccountingStatistics.h"
#include "engine/TreeDocuments.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/MemberDescriptor.h"
#include "framework/errors/ErrorReporting.h"
#include "settings/documents/SettingsFile.h"
#include "storage/locations/TextLegs.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/ErrorTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"

namespace {

using qv::test::StringValue;

TEST(Documents, EveryClassIsMadeByItsKey) {
  for (const char* name :
       {"C_CSyncProfileDoc", "C_CSyncSuperTreeDoc", "C_CSyncTreeDoc", "C_CItemPathCollection",
        "C_CCollectionAssociation", "C_CSyncGroupDoc", "C_CAssociationThreadCriterion",
        "C_CTreeAccountingStatistics", "C_CChangeFolderNotificator", "C_CSlnBase",
        "C_CSlnWChildMap", "C_CSlnRoot", "C_CSlnDoItemSync", "C_CSlnDoChildrenSync",
        "C_CSlnDoTrivialChildrenSync", "C_CSlnDoAssocSync"}) {
    const CSPtr made = CreateObjectByClassKey(CID(name));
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

std::vector<std::pair<std::string, uint32_t>> OwnMembers(const CSPtr& object) {
  std::vector<std::pair<std::string, uint32_t>> members;
  const CMemberTable* table = static_cast<CStdFunc*>(object.Get())->GetMemberTable();
  for (size_t i = 0; i < table->m_Keys.size(); ++i)
    members.emplace_back(table->m_Keys[i].ToString(), table->m_Descriptors[i]->Flags());
  return members;
}

TEST(Documents, MembersInTheOrderTheyAreStored) {
  using Members = std::vector<std::pair<std::string, uint32_t>>;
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
  for (const char* name : names)
    location->AddPathLeg(NewTextLeg<CFileOrFolderNameLegNoCase>(name).Peek());
  return CPathBasePtr(location.Peek());
}

std::vector<std::string> LegNames(CPathBase* location) {
  std::vector<std::string> names;
  for (const CPathBasePtr& leg : LegsOf(location->GetLegList().Peek())) {
    std::string text;
    leg.Peek()->GetAsString(text);
    names.push_back(text);
  }
  return names;
}

TEST(Documents, AProfileReadsBackAsItWasSaved) {
  ScopedErrorContext context;
  CTTPtr<CSyncProfileDoc> profile = MakeNewObject<CSyncProfileDoc>();
  CTTPtr<CSlnDoAssocSync> job = MakeNewObject<CSlnDoAssocSync>();
  job->m_sGivenName = NewStringObject("Photos & <Music>");
  CTTPtr<CUnivOrderedMap> folders = MakeNewObject<CUnivOrderedMap>();
  CTTPtr<CSyncSuperTreeDoc> folder = MakeNewObject<CSyncSuperTreeDoc>();
  CTTPtr<CSyncTreeDoc> tree = MakeNewObject<CSyncTreeDoc>();
  tree->m_TreeStorePathPtr = LocationOf({"USB-STICK", "backup"});
  tree->m_PathFromTreeStorePtr = LocationOf({"photos"});
  tree->SetDeviceState(CSyncTreeDoc::kDevicePresent);
  folder->AddTail(DaValue(tree));
  folders->AddTail(DaValue(folder));
  job->m_SuperTreesPtr = folders;
  profile->AddTail(DaValue(job));
  CTTPtr<CSyncGroupDoc> group = MakeNewObject<CSyncGroupDoc>();
  group->m_spGroupName = NewStringObject("Family");
  group->m_nState = CSyncGroupDoc::kCollapsed;
  group->m_nGroupStatus = 5;
  group->m_spAssociationIDs->AddTail(DaValue(job->m_AssocID));
  profile->m_spSyncGroup->AddTail(DaValue(group));
  profile->m_SelectAssociationCID = job->m_AssocID;
  profile->m_spSelectGroupName = NewStringObject("Family");

  const qv::test::ScratchFolder scratch;
  const std::string saved = scratch / "default profile.xml";
  ASSERT_TRUE(qv::SaveObjectToXmlFile(profile.Peek(), saved));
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
  ASSERT_NE(read->m_spSyncGroup.Peek(), nullptr);
  EXPECT_EQ(read->m_spSyncGroup->GetCount(), 0);
}

TEST(Documents, AFolderIsReadyWhenEveryStorageIsPresent) {
  ScopedErrorContext context;
  const struct {
    std::vector<int32_t> states;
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
  EXPECT_FALSE(InvokeGet(tree.Peek(), M_GetDeviceState).IsNotNull());
  EXPECT_EQ(InvokeGet(tree.Peek(), M_IsTreeReady).GetInt(), 0);
  tree->SetDeviceState(CSyncTreeDoc::kDevicePresent);
  EXPECT_TRUE(InvokeGet(tree.Peek(), M_GetDeviceState).IsTrue());
  EXPECT_EQ(InvokeGet(tree.Peek(), M_IsTreeReady).GetInt(), 1);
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
    EXPECT_FALSE(tree->CreateTreeRootPath(path));
    EXPECT_FALSE(context.HasError());
  }
  tree->m_TreeStorePathPtr = LocationOf({"server", "share"});
  ASSERT_TRUE(tree->CreateTreeRootPath(path));
  EXPECT_EQ(LegNames(path.Peek()), (std::vector<std::string>{"server", "share"}));
  tree->m_PathFromTreeStorePtr = LocationOf({"photos", "2024"});
  ASSERT_TRUE(tree->CreateTreeRootPath(path));
  EXPECT_EQ(LegNames(path.Peek()), (std::vector<std::string>{"server", "share", "photos", "2024"}));
  EXPECT_NE(path.Peek(), tree->m_TreeStorePathPtr.Peek());
  // A single leg counts as a location of that leg.
  tree->m_PathFromTreeStorePtr = NewTextLeg<CFileOrFolderNameLegNoCase>("single");
  ASSERT_TRUE(tree->CreateTreeRootPath(path));
  EXPECT_EQ(LegNames(path.Peek()), (std::vector<std::string>{"server", "share", "single"}));

  // A leg list holding something that is no leg cannot be joined.
  CTTPtr<CCombinedPath> broken = MakeNewObject<CCombinedPath>();
  broken->GetLegList()->AddTail(StringValue("no leg"));
  tree->m_PathFromTreeStorePtr = CPathBasePtr(broken.Peek());
  ScopedErrorContext context;
  EXPECT_FALSE(tree->CreateTreeRootPath(path));
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CSyncTreeDoc::CreateTreeRootPath"));
}

TEST(Documents, ANewLocationIsTakenWholeAndAnnounced) {
  ScopedErrorContext context;
  CTTPtr<CSyncTreeDoc> tree = MakeNewObject<CSyncTreeDoc>();
  tree->m_PathFromTreeStorePtr = LocationOf({"old"});
  int announced = 0;
  CTTPtr<CCallbackProbe> observer = MakeProbe([&](DaValueList& in, DaValueList&) {
    if (in.Last().IsKeyEqual(M_OnSyncTreeChanged)) ++announced;
  });
  AddEventHandler(tree.Peek(), M_OnSyncTreeChanged, observer.Peek());
  const CPathBasePtr location = LocationOf({"new", "place"});
  Invoke1(tree.Peek(), M_ChangedPathFromWizard, PR_Def, DaValue(location));
  EXPECT_EQ(tree->m_TreeStorePathPtr.Peek(), location.Peek());
  EXPECT_EQ(tree->m_PathFromTreeStorePtr.Peek(), nullptr);
  Invoke1(tree.Peek(), M_ChangePathAndUpdateProfile, PR_Def, DaValue(LocationOf({"other"})));
  EXPECT_EQ(announced, 2);
  EXPECT_FALSE(context.HasError());
  InvokeGet(tree.Peek(), M_ChangedPathFromWizard);
  EXPECT_EQ(context.ErrorTexts(), std::vector<std::string>{"PR_Def parameter is not supplied"});
  context.ReleaseError();
  Invoke1(tree.Peek(), M_ChangedPathFromWizard, PR_Def, StringValue("/home/me"));
  EXPECT_TRUE(HasErrorText(context.ErrorTexts(), "CSyncTreeDoc::MChangedPathFromWizard"));
  EXPECT_EQ(tree->m_TreeStorePathPtr.Peek()->GetLegList()->GetCount(), 1);
}

TEST(Documents, TheRequestedJobsTellTheirChangesWithTheirParameters) {
  CTTPtr<CCollectionAssociation> set = MakeNewObject<CCollectionAssociation>();
  CTTPtr<CSlnDoAssocSync> job = MakeNewObject<CSlnDoAssocSync>();
  const struct {
    DaValueList call;
    std::vector<std::string> errors;
  } cases[] = {
      {{PR_Def, 3, PR_Sender, DaValue(job), CID("M_OnStatusAttributeChanged")}, {}},
      {{PR_Sender, DaValue(job), CID("M_OnStatusAttributeChanged")},
       {"PR_Def parameter is not supplied"}},
      {{PR_Def, 3, CID("M_OnStatusAttributeChanged")}, {"PR_Sender parameter is not supplied"}},
      {{PR_Sender, DaValue(job), M_OnAssocStoped}, {}},
      {{M_OnAssocStoped}, {"PR_Sender parameter is not supplied"}},
  };
  for (const auto& c : cases) {
    ScopedErrorContext context;
    DaValueList in = c.call, out;
    Invoke(set.Peek(), in, out);
    EXPECT_EQ(context.ErrorTexts(), c.errors);
  }
}

}  // namespace
