// A job of one folder tree over a real folder through the fixed-drive
// backend: its item controllers, their copies in the tree, and a tree node
// that opens the session and lists the root as the concrete tree does. Reads
// run on the background operation's workers; the loop is served until the
// copies have settled.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "attributes/AttributeFactory.h"
#include "attributes/ItemId.h"
#include "engine/concrete/SlnConcreteItem.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/controller/SlnDoItemSync.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/metadata/FileSystemCharacteristics.h"
#include "framework/containers/UnivOrderedMap.h"
#include "framework/core/Globals.h"
#include "framework/core/MemberKinds.h"
#include "framework/threads/BackgroundOperation.h"
#include "platform/ComPtr.h"
#include "storage/StorageResults.h"
#include "storage/backend/BackendFactory.h"
#include "tests/support/LoopRunner.h"
#include "tests/support/ScopedBackgroundOperation.h"
#include "tests/support/ScratchFolder.h"

// The root of the tree as the concrete tree stands for it: its storage, its
// document and its class of characteristics; its own listing ends its preparing.
class CTestConcreteTree : public CSlnConcreteItem {
  QV_DECLARE_CLASS(CTestConcreteTree, CSlnConcreteItem)
 public:
  CTTPtr<CSlnConcreteItem> GetConcreteTree() override { return CTTPtr<CSlnConcreteItem>(this); }
  bool GetPhysicalSystem(qv::ComPtr<qv::ISyncPhysicalSystem>& storage) override {
    storage = m_spStorage;
    return m_bSessionOpen;
  }
  int32_t GetSecurityLayerState() override { return m_nSecurityLayerState; }
  bool GetItemLocation(qv::ComPtr<qv::ISyncPathAttribute>& location) override {
    location.Reset();
    return m_spStorage &&
           qv::Succeeded(m_spStorage->GetSpecialPath(qv::kSpecialPathRoot, location.Out()));
  }
  void FinishPreparing() override { SetCurrentState(kPrepared); }
  CID GetCharacteristicsClass() override { return m_cidCharacteristicsClass; }
  CTTPtr<CSyncTreeDoc> GetTreeDoc() override { return m_TreeDoc; }
  void OnConcreteItemInfoDone() override {
    CopyChildrenCharacteristicsWhenItemInfoDone();
    if (!HasPendingError()) SetCurrentState(kPrepared);
  }

  CWPtr m_ThisSuperTreeDocWPtr;
  qv::ComPtr<qv::ISyncPhysicalSystem> m_spStorage;
  bool m_bSessionOpen = true;
  int32_t m_nSecurityLayerState = 0;
  CID m_cidCharacteristicsClass = CFileSystemSimilarCharacteristics::ClassKey();
  CTTPtr<CSyncTreeDoc> m_TreeDoc;
};

namespace qv::test {

// The item controller of the key below the parent, made (with its folder's
// children node) when missing.
CSlnDoItemSync* ChildItemController(CSlnDoAssocSync& job, CSlnDoItemSync& parent, const CID& key);

class TreeJob {
 public:
  // `foldCase`: the job folds the case of names, as on a case-insensitive side.
  explicit TreeJob(bool foldCase = false);
  // Over a folder that is there already.
  explicit TreeJob(const std::string& root, bool foldCase = false);
  ~TreeJob();

  const std::string& Root() const { return m_Root; }
  std::string operator/(const std::string& relative) const { return m_Root + "/" + relative; }
  void MakeFolder(const std::string& relative) const;
  void MakeFile(const std::string& relative, const std::string& content = "x") const;
  // Opens the drive's session and takes the root's characteristics.
  bool OpenSession();

  // The item controller of the name below the parent (the root item when null).
  CSlnDoItemSync* Item(const std::string& name, CSlnDoItemSync* parent = nullptr);
  // The item's copy in the tree; made on first use.
  CSlnConcreteItem* Copy(CSlnDoItemSync* item);
  // Prepares the item's copies and serves the loop until they settle;
  // false when they have not after some seconds.
  bool Prepare(CSlnDoItemSync* item);
  // All of them at once.
  bool PrepareAll(const std::vector<CSlnDoItemSync*>& items);
  // The key the storage gives the name.
  CID KeyOf(const std::string& name) const;
  // The errors of the job's messages, as texts.
  std::vector<std::string> MessageTexts() const;
  std::vector<int64_t> MessageGroups() const;

  CTTPtr<CSlnDoAssocSync> job;
  CTTPtr<CSyncSuperTreeDoc> folder;
  CTTPtr<CSyncTreeDoc> treeDoc;
  CTTPtr<CSlnDoItemSync> rootItem;
  CTTPtr<CTestConcreteTree> tree;
  ComPtr<ISyncPhysicalSystem> drive;

 private:
  void MakeJob();

  ScopedBackgroundOperation m_Workers;
  ScratchFolder m_Scratch;
  std::string m_Root;
  bool m_bFoldCase;
};

}  // namespace qv::test
