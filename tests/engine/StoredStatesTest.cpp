// Whether a tree of item states would be stored as another one was: every
// stored member, the sessions before and after each change and the children
// count; the sessions of the last check, lost states and the records a filter
// passes over do not.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/metadata/StateName.h"
#include "engine/metadata/StoredStateComparison.h"
#include "tests/engine/StateTestSupport.h"

namespace {

using namespace qv;
using namespace qv::test;

using StoredRecord = CTTPtr<CFileSystemSimilarCharacteristics>;

// Direct references to the four records that also hang in the tree, so a case can change one of
// them in place and the comparison from the root sees it.
struct StatesTree {
  StoredRecord root, file, folder, inner;
};

// A folder "root" with a file and a folder holding a file, each placed after
// session A1, last checked in `lastCheck`.
StatesTree MakeStatesTree(const CID& lastCheck) {
  // The values follow the order of the members: root, file, folder, inner.
  StatesTree tree{FolderState("root"), FileState("a.txt", 10, kSomeTime), FolderState("sub"),
            FileState("b.txt", 20, kSomeTime + kSecond)};
  // The root gets no location. The third session is the last check, the one value in which the
  // trees of two calls differ.
  for (const StoredRecord* state : {&tree.file, &tree.folder, &tree.inner})
    (*state)->InitializeSyncGraphLocation(CID("B1"), CID("A1"), lastCheck);
  tree.root->SetChild(CID("a.txt"), tree.file.Peek());
  tree.root->SetChild(CID("sub"), tree.folder.Peek());
  tree.folder->SetChild(CID("b.txt"), tree.inner.Peek());
  return tree;
}

// Tells the comparison which records to pass over; the name is enough, so the second record isn't
// looked at.
bool NamedStateFolder(CSyncItemBaseCharacteristics& record, CSyncItemBaseCharacteristics&) {
  return StateName(&record) == "_QUELVAR";
}

TEST(StoredStates, OnlyTheLastCheckLostStatesAndPassedOverRecordsMayDiffer) {
  // Each change is applied to the current tree alone, and its text names the case when a check
  // fails.
  const struct {
    const char* change;
    std::function<void(StatesTree&)> apply;
    bool alike;
  } cases[] = {
      {"nothing", [](StatesTree&) {}, true},
      {"the last check",
       [](StatesTree& now) {
         // The first two sessions stay as they were, so just the last check moves, to L9 against
         // the stored L1.
         now.inner->InitializeSyncGraphLocation(CID("B1"), CID("A1"), CID("L9"));
       },
       true},
      {"a lost state more",
       [](StatesTree& now) {
         StoredRecord lost = FileState("gone.txt", 1, kSomeTime);
         lost->SetLost();
         now.folder->SetChild(CID("gone.txt"), lost.Peek());
       },
       true},
      {"the state folder's own record",
       [](StatesTree& now) { now.root->SetChild(CID("_QUELVAR"), FolderState("_QUELVAR").Peek()); },
       true},
      {"the session after the change",
       [](StatesTree& now) {
         // A1 becomes A2 while the last check equals the stored L1, so the session after the
         // change is the sole difference in this record.
         now.inner->InitializeSyncGraphLocation(CID("B1"), CID("A2"), CID("L1"));
       },
       false},
      {"no location", [](StatesTree& now) { now.file->InitializeSyncGraphLocation(NullCID, NullCID, NullCID); },
       false},
      {"a size", [](StatesTree& now) { now.inner->m_nFileSize = 21; }, false},
      {"a folder's time", [](StatesTree& now) { now.folder->m_nFiletimeLastWrite = kSomeTime; }, false},
      {"the case of a name", [](StatesTree& now) { now.file->SetName("A.txt"); }, false},
      {"a second time", [](StatesTree& now) { now.file->m_nAltFiletimeLastWrite = kSomeTime; }, false},
      {"a missing state", [](StatesTree& now) { now.inner->SetMissing(); }, false},
      {"a child more",
       [](StatesTree& now) { now.folder->SetChild(CID("c.txt"), FileState("c.txt", 1, kSomeTime).Peek()); },
       false},
      {"a child less", [](StatesTree& now) { now.folder->SetChildrenMap(CTTPtr<CUnivMap>()); }, false},
      {"another form",
       [](StatesTree& now) {
         // Name, size, time, attributes and sessions repeat those of a.txt, so that the class of
         // the record alone makes the trees differ.
         auto other = MakeNewObject<CFileSystemIDSimilarCharacteristics>();
         other->SetName("a.txt");
         other->m_nFileSize = 10;
         other->m_nFiletimeLastWrite = static_cast<int64_t>(kSomeTime);
         other->m_nFileAttributesWin32 = kAttributeNormal;
         other->InitializeSyncGraphLocation(CID("B1"), CID("A1"), CID("L1"));
         now.root->SetChild(CID("a.txt"), other.Peek());
       },
       false},
  };
  for (const auto& c : cases) {
    // Both trees are built anew for each case, since a change left in place would carry over into
    // the next one.
    const StatesTree stored = MakeStatesTree(CID("L1"));
    // The stored tree holds this record in every case and the current one in a single case.
    // Elsewhere the trees are alike only if the filter also keeps it out of the children count.
    stored.root->SetChild(CID("_QUELVAR"), FolderState("_QUELVAR").Peek());
    // Gives the record a time that the case adding its own "_QUELVAR" folder lacks: there both
    // trees have it, and comparing the two instead of passing them over would fail.
    stored.root->GetChild(CID("_QUELVAR"))->SetFiletimes(kSomeTime, 0);
    // Checked in L2 where the stored tree has L1, so even the case "nothing" compares different
    // last checks.
    StatesTree now = MakeStatesTree(CID("L2"));
    c.apply(now);
    EXPECT_EQ(IsStoredAlike(*now.root.Peek(), *stored.root.Peek(), NamedStateFolder), c.alike)
        << c.change;
  }
}

}  // namespace
