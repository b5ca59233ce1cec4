/*
 * Turns an analysed item into an include or exclude definition of its job's filters, or takes such
 * a definition out. Initialize of the derived entry binds an item and stores the mask; it has to
 * succeed before the other calls mean anything. From then on caption, enabled state and command
 * all ask IsBoundItemExcluded for the direction. The command edits the two filter lists of the
 * job's settings inside one FiltersBatch and then fires an event on the job.
 */
#include "ui/menus/IncludeExcludeItems.h"

#include "engine/concrete/ItemFilterView.h"
#include "engine/decisions/DecisionKeys.h"
#include "engine/documents/AdminSettingsMessage.h"
#include "engine/filters/SyncFilterCompareItem.h"
#include "engine/job/SlnDoAssocSync.h"
#include "framework/core/CachedCast.h"
#include "framework/errors/GeneralError.h"
#include "framework/system/SystemTexts.h"
#include "framework/values/StringObjects.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AssociationSettings.h"
#include "settings/options/FileMaskNode.h"
#include "settings/options/IntOptionNode.h"
#include "storage/StorageKinds.h"

QV_REGISTER_CLASS(CMenuItemIncludeExcludeSyncCurrentItem)
QV_REGISTER_CLASS(CMenuItemIncludeExcludeSyncParentItem)
QV_REGISTER_CLASS(CMenuItemIncludeExcludeSyncItemByExt)

namespace {

// The apply-to choices a new definition gets.
constexpr int32_t kApplyToFilesOnly = 1;
constexpr int32_t kApplyToFoldersOnly = 2;

std::string LowerCased(std::string text) {
  LowerCaseString(text);
  return text;
}

bool HoldsWildcard(const std::string& text) {
  return text.find_first_of("*?") != std::string::npos;
}

// Holds back the change events of the filters page while one command edits
// both lists, then tells the page once.
class FiltersBatch {
 public:
  // The count starts at zero so that the destructor sees only the changes made during this batch.
  explicit FiltersBatch(COptionNode* page) : m_Page(page) {
    if (!m_Page.Peek() || m_Page.Peek()->m_bCopying) return;
    m_Page.Peek()->m_bCopying = true;
    m_Page.Peek()->m_nChangeCount = 0;
  }
  // The flag is lowered before the notice goes out, so the notice is not held back itself. Adding
  // one definition and removing another still gives a single notice, and no change gives none.
  ~FiltersBatch() {
    COptionNode* page = m_Page.Peek();
    if (!page) return;
    page->m_bCopying = false;
    if (page->m_nChangeCount != 0) page->NotifyChangedUpwards();
    page->m_bChanged = page->m_bChildChanged = false;
  }
  // A copy would run the closing steps a second time.
  FiltersBatch(const FiltersBatch&) = delete;
  FiltersBatch& operator=(const FiltersBatch&) = delete;

 private:
  COptionNodePtr m_Page;
};

}  // namespace

void CMenuItemIncludeExcludeSyncItem::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  m_UserCommandID = GetClassKey();
}

// The weak pointer is stored first because BoundItem reads it; it stays stored when the result is
// false.
bool CMenuItemIncludeExcludeSyncItem::Initialize(const CWPtr& item) {
  m_SyncItemWPtr = item;
  const CTTPtr<CSlnDoItemSync> bound = BoundItem();
  return bound.Peek() && bound.Peek()->GetParentItem().Peek();
}

// The result is null once the item is gone or when the pointer reaches an object of another class,
// so callers test Peek().
CTTPtr<CSlnDoItemSync> CMenuItemIncludeExcludeSyncItem::BoundItem() const {
  return CTTPtr<CSlnDoItemSync>(LiveCast<CSlnDoItemSync>(m_SyncItemWPtr.Get()));
}

CTTPtr<CSlnDoAssocSync> CMenuItemIncludeExcludeSyncItem::BoundJob() const {
  const CTTPtr<CSlnDoItemSync> item = BoundItem();
  return CTTPtr<CSlnDoAssocSync>(
      item.Peek() ? LiveCast<CSlnDoAssocSync>(item.Peek()->m_SlnDoAssocSyncWPtr.Get()) : nullptr);
}

// An item that is gone counts as not excluded, so DirectionKey then picks the exclude wording.
bool CMenuItemIncludeExcludeSyncItem::IsBoundItemExcluded() {
  const CTTPtr<CSlnDoItemSync> item = BoundItem();
  return item.Peek() && item.Peek()->m_ProperWinnerAuthority == qv::authority::kExcluded;
}

std::string CMenuItemIncludeExcludeSyncItem::MaskText() const {
  std::string text;
  GetStringObjectText(DaValue(m_MaskTextPtr), text);
  return text;
}

// An item named "a?.txt" is refused, as its mask would also match "ab.txt". The previous mask is
// kept in that case.
bool CMenuItemIncludeExcludeSyncItem::TakeMask(const std::string& text) {
  if (HoldsWildcard(text)) return false;
  m_MaskTextPtr = NewStringObject(text);
  return true;
}

bool CMenuItemIncludeExcludeSyncItem::BoundItemDisplayPath(std::string& text) {
  const CTTPtr<CSlnDoItemSync> item = BoundItem();
  qv::ComPtr<qv::ISyncPathAttribute> path;
  return item.Peek() && item.Peek()->CreateRealPath(path, false) && path &&
         GetPathAttributeDisplayText(path.Get(), text);
}

// The first existing copy decides. An item without copies counts as a file, and a definition made
// for it would apply to files only.
bool CMenuItemIncludeExcludeSyncItem::IsBoundItemFolder() {
  const CTTPtr<CSlnDoItemSync> item = BoundItem();
  if (!item.Peek()) return false;
  std::vector<SyncFilterCopy> copies;
  qv::ItemFilterView(*item.Peek()).GetExistingCopies(copies);
  return !copies.empty() && copies.front().folder;
}

CID CMenuItemIncludeExcludeSyncItem::DirectionKey(const CID& exclude, const CID& unExclude) {
  return IsBoundItemExcluded() ? unExclude : exclude;
}

// The first match in list order wins, and "*.TXT" finds "*.txt". Definitions without a mask node
// are passed over. On a miss `found` is left alone, so callers pass in an empty pointer and may
// test that instead of the result.
bool CMenuItemIncludeExcludeSyncItem::FindFilterByMask(COptionNode& list,
                                                       COptionNodePtr& found) const {
  const std::string mask = LowerCased(MaskText());
  for (const COptionNodePtr& definition : list.ChildNodes()) {
    const COptionNodePtr maskNode = GetFileMaskNode(definition.Peek());
    if (maskNode.Peek() && LowerCased(maskNode.Peek()->ValueText()) == mask) {
      found = definition;
      return true;
    }
  }
  return false;
}

bool CMenuItemIncludeExcludeSyncItem::AddItemToCollection(COptionNode& list, bool folder) {
  constexpr const char* kPlace = "CMenuItemIncludeExcludeSyncItem::AddItemToCollection";
  const COptionNodePtr definition = list.AddNewChild(nullptr, nullptr);
  const COptionNodePtr maskNode = GetFileMaskNode(definition.Peek());
  if (!maskNode.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  maskNode.Peek()->SetValue(MaskText());
  // The apply-to setting is a child of the mask node and is recognised by its internal type, not
  // by its position.
  for (const COptionNodePtr& criterion : maskNode.Peek()->ChildNodes()) {
    if (!criterion.Peek() || criterion.Peek()->m_nInternalType != qv::kInternalTypeApplyTo)
      continue;
    auto* choice = dynamic_cast<CIntOptionNode*>(criterion.Peek());
    if (!choice) {
      QV_GENERAL_ERROR(kPlace);
      return false;
    }
    choice->SetIntValue(folder ? kApplyToFoldersOnly : kApplyToFilesOnly);
    return true;
  }
  // A mask node without an apply-to child is still a valid definition.
  return true;
}

// An item that takes part can be excluded whenever there is a mask and a job with settings. An
// excluded one is enabled only if ExecuteImpl could change something: an exclude definition with
// this very mask exists, or the include list has definitions and none matches the item. With
// "*.txt" as the only include, an excluded "a.doc" is enabled; with no includes and only a broader
// exclude such as "*.d*", it is not.
int CMenuItemIncludeExcludeSyncItem::IsEnabled() {
  const CTTPtr<CSlnDoAssocSync> job = BoundJob();
  CAssociationSettings* settings = job.Peek() ? job.Peek()->Settings() : nullptr;
  if (MaskText().empty() || !settings) return 0;
  if (!IsBoundItemExcluded()) return 1;
  const CTTPtr<CSlnDoItemSync> item = BoundItem();
  // Reached only after IsBoundItemExcluded found a live item, hence no test before the
  // dereference.
  const qv::ItemFilterView view(*item.Peek());
  if (!view.HasAnyCopy()) return 0;
  COptionNodePtr found;
  if (settings->ExclusionFilter.Peek() &&
      FindFilterByMask(*settings->ExclusionFilter.Peek(), found))
    return 1;
  COptionNode* include = settings->PermitionFilter.Peek();
  if (!include || include->ChildNodes().empty()) return 0;
  // Some other rule rejects the item, which this entry cannot lift.
  return CSyncFilterCompareItem(settings).IsItemMatchedByFilterList(include, &view, true) ? 0 : 1;
}

void CMenuItemIncludeExcludeSyncItem::ExecuteImpl() {
  // A true result ends the command before any filter is touched.
  if (qv::ShowAdminSettingsMessage()) return;
  const CTTPtr<CSlnDoItemSync> item = BoundItem();
  const CTTPtr<CSlnDoAssocSync> job = BoundJob();
  CAssociationSettings* settings = job.Peek() ? job.Peek()->Settings() : nullptr;
  if (!item.Peek() || MaskText().empty() || !settings) return;
  COptionNode* include = settings->PermitionFilter.Peek();
  COptionNode* exclude = settings->ExclusionFilter.Peek();
  if (!include || !exclude) return;
  // These stay null when no definition has exactly this mask, and are tested as such below.
  COptionNodePtr exactInclude;
  COptionNodePtr exactExclude;
  FindFilterByMask(*include, exactInclude);
  FindFilterByMask(*exclude, exactExclude);
  {
    // The batch ends with this block, so the filters page is told before the job's event is fired.
    // It needs a name: an unnamed object would be destroyed at once and hold nothing back.
    const FiltersBatch batch(settings->filters_form.Peek());
    const bool folder = IsBoundItemFolder();
    if (IsBoundItemExcluded()) {
      const qv::ItemFilterView view(*item.Peek());
      if (view.HasAnyCopy()) {
        // An include is added only to a list that has definitions, none of which matches the item;
        // an empty list stays empty.
        if (!include->ChildNodes().empty() &&
            !CSyncFilterCompareItem(settings).IsItemMatchedByFilterList(include, &view, true))
          AddItemToCollection(*include, folder);
        // Only the definition with this same mask is removed. A broader exclude that also covers
        // the item stays in force.
        if (exactExclude.Peek()) exclude->RemoveChildNode(exactExclude.Peek());
      }
    } else {
      // The exclude goes in first: when it cannot be made, the include stays
      // and the item keeps taking part rather than losing both rules.
      const bool excluded = exactExclude.Peek() || AddItemToCollection(*exclude, folder);
      if (excluded && exactInclude.Peek()) include->RemoveChildNode(exactInclude.Peek());
    }
  }
  job.Peek()->FireEventByKey(M_OnSyncAssocChanged);
}

// The rule and the caption use different texts: the mask is the item's name from the root, while
// the caption shows its storage path. The base call comes first, since BoundItem is dereferenced
// without a test afterwards.
bool CMenuItemIncludeExcludeSyncCurrentItem::Initialize(const CWPtr& item) {
  if (!CMenuItemIncludeExcludeSyncItem::Initialize(item) || !BoundJob().Peek()) return false;
  std::string mask;
  std::string display;
  if (!BoundItem().Peek()->GetRealHumanRedableItemNameFromRoot(mask) || !TakeMask(mask) ||
      !BoundItemDisplayPath(display))
    return false;
  m_DisplayPathPtr = NewStringObject(display);
  return true;
}

void CMenuItemIncludeExcludeSyncCurrentItem::GetCaptionText(CSPtr& text) {
  std::string display;
  GetStringObjectText(DaValue(m_DisplayPathPtr), display);
  const CID kind = IsBoundItemFolder() ? CID("str_folder") : CID("str_file");
  text = NewStringObject(GetLocText2(
      DirectionKey(CID("menu_ExcludeItem"), CID("menu_UnExcludeItem")), display, GetLocText(kind)));
}

// The base is initialised with the parent, so its test for a parent item applies one level up. For
// "a/b" the bound item is "a", whose parent is the root, and the entry is made; for "a" it would
// be the root itself, which is refused.
bool CMenuItemIncludeExcludeSyncParentItem::Initialize(const CWPtr& item) {
  auto* child = LiveCast<CSlnDoItemSync>(item.Get());
  const CTTPtr<CSlnDoItemSync> parent = child ? child->GetParentItem() : CTTPtr<CSlnDoItemSync>();
  if (!parent.Peek() || !CMenuItemIncludeExcludeSyncItem::Initialize(CWPtr(parent.Peek())) ||
      !BoundJob().Peek())
    return false;
  std::string mask;
  // With no name the mask is empty. TakeMask accepts that, so the entry is made, but IsEnabled
  // keeps it disabled.
  if (!parent.Peek()->GetHumanRedableItemNameFromRoot(mask)) mask.clear();
  return TakeMask(mask);
}

void CMenuItemIncludeExcludeSyncParentItem::GetCaptionText(CSPtr& text) {
  const CTTPtr<CSlnDoItemSync> parent = BoundItem();
  std::string name;
  // The caller's text is left untouched when the folder is gone or has no name to show.
  if (!parent.Peek() || !parent.Peek()->GetHumanRedableItemName(name)) return;
  text = NewStringObject(GetLocText1(
      DirectionKey(CID("menu_ExcludeParentFolder"), CID("menu_UnExcludeParentFolder")), name));
}

bool CMenuItemIncludeExcludeSyncItemByExt::Initialize(const CWPtr& item) {
  if (!CMenuItemIncludeExcludeSyncItem::Initialize(item) || IsBoundItemFolder() ||
      !BoundJob().Peek())
    return false;
  std::string display;
  if (!BoundItemDisplayPath(display) || display.empty()) return false;
  // The extension is the item's own name's: a dot in a folder's name above
  // it is none.
  std::string name;
  if (!BoundItem().Peek()->GetHumanRedableItemName(name)) return false;
  // The last dot counts: "archive.tar.gz" gives "*.gz", and ".profile" gives "*.profile".
  const size_t dot = name.rfind('.');
  // Only the extension is searched for wildcards, as the rest of the name does not enter the mask.
  if (dot == std::string::npos || HoldsWildcard(name.substr(dot))) return false;
  // Stored directly, because TakeMask would refuse the leading "*" that is wanted here.
  m_MaskTextPtr = NewStringObject("*" + name.substr(dot));
  return true;
}

void CMenuItemIncludeExcludeSyncItemByExt::GetCaptionText(CSPtr& text) {
  // The caption shows the mask itself, for instance "*.gz".
  text = NewStringObject(GetLocText1(
      DirectionKey(CID("menu_ExcludeExtension"), CID("menu_UnExcludeExtension")), MaskText()));
}
