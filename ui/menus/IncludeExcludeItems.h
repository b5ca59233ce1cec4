// The entries of an analysed item's menu that turn the item, its parent folder
// or its extension into a rule of the job's filters, or lift such a rule: each
// offers to exclude while the filters let the item take part, and to
// un-exclude once they reject it. The item is held weakly and its state is
// read anew on every call.
#pragma once

#include "engine/controller/SlnDoItemSync.h"
#include "settings/options/OptionNode.h"
#include "ui/menus/MenuItemDescrBase.h"

class CSlnDoAssocSync;

// The shared enabled test, command and writing of filter definitions.
class CMenuItemIncludeExcludeSyncItem : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemIncludeExcludeSyncItem, CMenuItemDescrBase)
 public:
  void PostConstruct() override;
  int IsEnabled() override;
  void ExecuteImpl() override;
  // Binds the entry to the item; false, and no entry, for the job's root
  // folder (it has no parent item).
  virtual bool Initialize(const CWPtr& item);

  // Appends a definition for the mask text; false, reported, when none can be made.
  bool AddItemToCollection(COptionNode& list, bool folder);
  // The definition whose mask is the mask text, letter case aside.
  bool FindFilterByMask(COptionNode& list, COptionNodePtr& found) const;
  bool IsBoundItemFolder();

  CWPtr m_SyncItemWPtr;
  CSPtr m_MaskTextPtr;  // a string object, or null

 protected:
  // The bound item while it lives.
  CTTPtr<CSlnDoItemSync> BoundItem() const;
  // The bound item's job while both live.
  CTTPtr<CSlnDoAssocSync> BoundJob() const;
  bool IsBoundItemExcluded();
  std::string MaskText() const;
  // Takes the text as the mask; false for a text that would be a wildcard
  // mask of its own, since it would match other items than this one.
  bool TakeMask(const std::string& text);
  // The item's storage path as the user reads it; false when it cannot be had.
  bool BoundItemDisplayPath(std::string& text);
  // The caption key for the direction the entry offers now.
  CID DirectionKey(const CID& exclude, const CID& unExclude);
};

class CMenuItemIncludeExcludeSyncCurrentItem : public CMenuItemIncludeExcludeSyncItem {
  QV_DECLARE_CLASS(CMenuItemIncludeExcludeSyncCurrentItem, CMenuItemIncludeExcludeSyncItem)
 public:
  void GetCaptionText(CSPtr& text) override;
  bool Initialize(const CWPtr& item) override;

  CSPtr m_DisplayPathPtr;  // a string object, or null
};

// Bound to the item's parent folder: offered two levels below the root and deeper.
class CMenuItemIncludeExcludeSyncParentItem : public CMenuItemIncludeExcludeSyncItem {
  QV_DECLARE_CLASS(CMenuItemIncludeExcludeSyncParentItem, CMenuItemIncludeExcludeSyncItem)
 public:
  void GetCaptionText(CSPtr& text) override;
  bool Initialize(const CWPtr& item) override;
};

// Every file with the item's extension; offered for files whose own name has one.
class CMenuItemIncludeExcludeSyncItemByExt : public CMenuItemIncludeExcludeSyncItem {
  QV_DECLARE_CLASS(CMenuItemIncludeExcludeSyncItemByExt, CMenuItemIncludeExcludeSyncItem)
 public:
  void GetCaptionText(CSPtr& text) override;
  bool Initialize(const CWPtr& item) override;
};
