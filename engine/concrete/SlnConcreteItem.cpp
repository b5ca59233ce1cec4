/*
 * Brings one item's copy on one storage to the prepared state, from which it can be compared and
 * later finalized. The copy takes its characteristics from the children map of its parent's copy
 * on the same tree, so a parent has to be prepared before its children. A folder that the job does
 * not exclude is then listed by a background operation, whose completion fills the folder's own
 * children map for the next level down. Preparing ends by pairing the current characteristics with
 * those stored last time under the same key. A content digest can be read afterwards, which puts a
 * prepared copy back to preparing until the answer arrives. Questions about storage, clock or
 * document go to the tree's root copy.
 */
#include "engine/concrete/SlnConcreteItem.h"

#include <utility>

#include "attributes/AttributeHelpers.h"
#include "engine/concrete/CopiedItem.h"
#include "engine/concrete/ItemDigestOperation.h"
#include "engine/concrete/ItemFilterView.h"
#include "engine/concrete/ItemListingOperation.h"
#include "engine/concrete/NameClash.h"
#include "engine/concrete/SlnConcreteItems.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/metadata/LocationOnSyncGraph.h"
#include "engine/solution/SlnOperations.h"
#include "framework/containers/UnivMap.h"
#include "framework/core/CachedCast.h"
#include "framework/core/MemberKinds.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/threads/MessageLoop.h"

// The two completion methods have to stay registered: the read operations call them back through
// the M_ keys put in m_DaMethodOnFinishedNotify.
QV_REGISTER_CLASS(CSlnConcreteItem)
QV_REGISTER_MEMBER(CSlnConcreteItem, m_ThisSlnConcreteTreeWPtr, CWeakMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnConcreteItem, m_SyncItemCharacteristicsPtr, CStrongMember, MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnConcreteItem, m_LastTimeItemCharacteristicsPtr, CStrongMember,
                   MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CSlnConcreteItem, m_spSlnReadItemInfo, CStrongMember, MEMBER_CHILD_SOLUTION)
QV_REGISTER_MEMBER(CSlnConcreteItem, m_spSlnReadItemDigest, CStrongMember, MEMBER_CHILD_SOLUTION)
QV_REGISTER_MEMBER(CSlnConcreteItem, m_SyncItemCompareID, CValueMember, MEMBER_NOT_STORED)
QV_REGISTER_METHOD(CSlnConcreteItem, OnConcreteItemInfoDone)
QV_REGISTER_METHOD(CSlnConcreteItem, OnContentDigestDone)
QV_REGISTER_OPERATION_PARENT(CSlnConcreteItem)

namespace {

// Places named in error reports. StartReading reports under this one too, as a step of the same
// check.
constexpr const char* kCheckAndStartReading =
    "Logic:CSlnConcreteItem::CheckAndStartReadingConcreteItemInfo";
constexpr const char* kOnInfoDone = "Logic:CSlnConcreteItem::OnConcreteItemInfoDone";
constexpr const char* kCopyChildren =
    "Logic:CSlnConcreteItem::CopyChildrenCharacteristicsWhenItemInfoDone";
constexpr const char* kFinishPreparing = "Logic:CSlnConcreteItem::FinishPreparing";
constexpr const char* kCreate = "Logic:CSlnConcreteItem::CreateSyncItemCharacteristics";
constexpr const char* kCreateOnly = "Logic:CSlnConcreteItem::CreateSyncItemCharacteristicsOnly";
constexpr const char* kCreateMissing = "Logic:CSlnConcreteItem::CreateMissingCharacteristics";
constexpr const char* kReadDigest = "Logic:CSlnConcreteItem::StartReadingContentDigest";

template <typename T>
CTTPtr<T> LiveAs(CFunc* object) {
  return CTTPtr<T>(LiveCast<T>(object));
}

// A failed call on the listing stays pending as its HRESULT error.
bool ListingCallSucceeded(qv::HRESULT result) {
  // Callers return at once on false and add no error of their own, since one is already pending.
  if (qv::Succeeded(result)) return true;
  AddHResultError(static_cast<uint32_t>(result));
  return false;
}

}  // namespace

// The result carries no reference of its own, so whatever owns the object must outlive its use.
CSlnConcreteItem* AsConcreteItem(const DaValue& value) {
  return LiveAs<CSlnConcreteItem>(value.GetPtr()).Peek();
}

void CSlnConcreteItem::SetTargetState(int32_t state) {
  // Only the notification depends on a change of target. The rest also runs for a repeated target,
  // so a copy that has fallen back to an earlier state can be started again.
  if (state != m_TargetState) {
    const int32_t previous = m_TargetState;
    m_TargetState = state;
    OnTargetStateChange(previous);
  }
  // An odd state is a step under way to the next even one: at current state 3 a target of 4 starts
  // nothing, because the running step already ends there, while at 2 it does.
  const bool workingTowardsIt = (m_CurrentState & 1) != 0 && m_CurrentState + 1 == state;
  if (m_CurrentState == state || state <= kIdle || workingTowardsIt) return;
  if (state == kPrepared) {
    // Prepared again from the start: nothing of an earlier preparing stays.
    RemoveAllChildSolutions();
    SetCurrentState(kIdle);
    StartPreparing();
    return;
  }
  QV_CHECK(state == kFinalized);
  StartFinalizing();
}

CTTPtr<CSlnConcreteItem> CSlnConcreteItem::GetConcreteTree() {
  return LiveAs<CSlnConcreteItem>(m_ThisSlnConcreteTreeWPtr.Get());
}

// The root copy has to answer this itself. The comparison with this keeps a copy that is its own
// tree from calling itself without end.
bool CSlnConcreteItem::GetPhysicalSystem(qv::ComPtr<qv::ISyncPhysicalSystem>& storage) {
  const CTTPtr<CSlnConcreteItem> tree = GetConcreteTree();
  if (!tree.Peek() || tree.Peek() == this) return false;
  return tree.Peek()->GetPhysicalSystem(storage);
}

// Without a tree the answer is 0, which ArchiveLayer and ReadsThroughItemArchive take as no layer.
int32_t CSlnConcreteItem::GetSecurityLayerState() {
  const CTTPtr<CSlnConcreteItem> tree = GetConcreteTree();
  return tree.Peek() && tree.Peek() != this ? tree.Peek()->GetSecurityLayerState() : 0;
}

// Needs the copy's characteristics, so it must be called before they are released for a read.
bool CSlnConcreteItem::GetItemLocation(qv::ComPtr<qv::ISyncPathAttribute>& location) {
  CSyncItemBaseCharacteristics* characteristics = m_SyncItemCharacteristicsPtr.Peek();
  if (!QV_CHECK(characteristics)) return false;
  return characteristics->GetItemLocation(AsTreeItem(), location);
}

// The clash list and the flag belong to one listing. Children ask their parent for both, so an old
// value would make them leave items alone for a clash that is gone.
void CSlnConcreteItem::StartPreparing() {
  RemoveChildSolution(DaValue(kKeyReadItemInfo));
  m_NameClashes.reset();
  m_bLeftAloneForNameClash = false;
  SetCurrentState(kPreparing);
  CheckAndStartReadingConcreteItemInfo();
}

// Settles from the parent's copy whether this one is missing, fully described already, or a folder
// to be listed. Each path ends in FinishPreparing, in StartReading or in an error; after an error
// the state stays at kPreparing.
void CSlnConcreteItem::CheckAndStartReadingConcreteItemInfo() {
  const CTTPtr<CSlnConcreteItem> parent = GetParentConcreteItem();
  if (!parent.Peek()) {
    StartReading(nullptr);
    return;
  }
  CSyncItemBaseCharacteristics* parentState = parent.Peek()->m_SyncItemCharacteristicsPtr.Peek();
  // A parent without characteristics can say nothing about its children, so the copy is read
  // directly, provided that it has characteristics of its own to locate it by and the tree's
  // device is present.
  if (!parentState) {
    if (IsTreeDeviceReady())
      StartReading(nullptr);
    else
      FinishPreparing();
    return;
  }
  // Missing is a described state, not an absent one: the copy gets characteristics marked missing
  // and is prepared like the others.
  const auto missingHere = [this] {
    if (CreateMissingCharacteristics())
      FinishPreparing();
    else
      QV_GENERAL_ERROR(kCheckAndStartReading);
  };
  // A folder left alone was never listed, so nothing is known about what lies below it. The flag
  // passes down level by level; without it the children would pass for plainly missing ones. No
  // names are given, as the clash was reported at the folder.
  if (parent.Peek()->IsLeftAloneForNameClash()) {
    LeaveAloneForNameClash(nullptr);
    missingHere();
    return;
  }
  // The children map is also absent for an empty folder and for one that was excluded and
  // therefore not listed. In each case nothing can be looked up and the copy counts as missing.
  if (parentState->IsMissing() || !parentState->GetCanHaveChildrenState() ||
      !parentState->GetChildrenMap()) {
    missingHere();
    return;
  }

  const CIPtr<qv::ICopiedItem> item = GetItem();
  if (!QV_CHECK(item.Peek())) return;
  const CID key = item.Peek()->ItemKey();
  if (key.IsNull()) {
    QV_GENERAL_ERROR(kCheckAndStartReading);
    return;
  }
  CSyncItemBaseCharacteristics* found = parentState->GetChild(key);
  if (!found) {
    missingHere();
    return;
  }
  // This is the very object in the parent's children map, not a copy of it, so what is set on it
  // here is seen through the parent as well.
  m_SyncItemCharacteristicsPtr = CTTPtr<CSyncItemBaseCharacteristics>(found);
  // Tested before the folder check, so that a clashing folder is not listed: its key stands for
  // several names and its content could not be assigned to one of them.
  if (const std::vector<std::string>* names = parent.Peek()->FindNameClash(key)) {
    LeaveAloneForNameClash(names);
    FinishPreparing();
    return;
  }
  // A file needs no read: the parent's listing described it completely.
  if (!found->GetCanHaveChildrenState()) {
    FinishPreparing();
    return;
  }
  std::string name;
  if (!found->GetHumanReadableName(AsTreeItem(), name)) {
    QV_GENERAL_ERROR(kCheckAndStartReading);
    return;
  }
  // An excluded folder is prepared without a listing and keeps no children map, so copies below it
  // end as missing through the test above.
  if (item.Peek()->IsAlwaysExcludedItem(name)) {
    FinishPreparing();
    return;
  }
  const CIPtr<qv::IItemJob> job = GetAssocSync();
  if (!QV_CHECK(job.Peek())) return;
  const bool permitted = qv::IsPermittedByJobFilters(*job.Peek(), *item.Peek());
  // The filter check can fail with an error, and its answer must then not be taken as a refusal.
  if (HasPendingError()) return;
  if (!permitted) {
    FinishPreparing();
    return;
  }
  // Taken before the release below, because the location is built from the characteristics that
  // are about to go.
  qv::ComPtr<qv::ISyncPathAttribute> location;
  if (!GetItemLocation(location)) {
    QV_GENERAL_ERROR(kCheckAndStartReading);
    return;
  }
  // Taken again from the parent's children when the read is done.
  m_SyncItemCharacteristicsPtr.Release();
  StartReading(std::move(location));
}

// Takes up whatever read is in the slot: a finished one is evaluated at once, a running one is
// left to report by itself, and a new one is set up and started. An empty location means that the
// copy's own characteristics supply it.
void CSlnConcreteItem::StartReading(qv::ComPtr<qv::ISyncPathAttribute> location) {
  if (!m_spSlnReadItemInfo.Peek() &&
      !ActivateItemOperation(CSlnReadItemInfo::ClassKey(), kKeyReadItemInfo, kCheckAndStartReading))
    return;
  // Held: the completion may run before this returns.
  const CTTPtr<CSlnReadItemInfo> operation = m_spSlnReadItemInfo;
  CSlnReadItemInfo* read = operation.Peek();
  if (!read) {
    QV_GENERAL_ERROR(kCheckAndStartReading);
    return;
  }
  // A finished operation sends no further notification, so its completion is run from here.
  if (read->CurrentState() >= kOperationDone) {
    OnConcreteItemInfoDone();
    return;
  }
  if (read->CurrentState() == kOperationRunning) {
    QV_CHECK(read->m_DaMethodOnFinishedNotify == DaValue(M_OnConcreteItemInfoDone));
    return;
  }
  qv::ComPtr<qv::ISyncPhysicalSystem> storage;
  if (!GetPhysicalSystem(storage) || !storage) {
    QV_GENERAL_ERROR(kCheckAndStartReading);
    return;
  }
  if (!location && (!GetItemLocation(location) || !location)) {
    QV_GENERAL_ERROR(kCheckAndStartReading);
    return;
  }
  // Storage, path and completion method must all be set before the target state, which starts the
  // operation and may finish it within the call.
  read->SetPhysicalSystem(std::move(storage));
  read->m_spPathAttribute = std::move(location);
  read->m_DaMethodOnFinishedNotify = DaValue(M_OnConcreteItemInfoDone);
  read->SetTargetState(kOperationDone);
}

void CSlnConcreteItem::OnConcreteItemInfoDone() {
  const CTTPtr<CSlnReadItemInfo> operation = m_spSlnReadItemInfo;
  CSlnReadItemInfo* read = operation.Peek();
  // An operation that has gone or stopped short of its end has no result to take, so the copy
  // becomes inactive instead of prepared.
  if (!read || read->CurrentState() < kPrepared) {
    SetCurrentState(kInactive);
    return;
  }
  const CIPtr<qv::ICopiedItem> item = GetItem();
  const CTTPtr<CSlnConcreteItem> parent = GetParentConcreteItem();
  CSyncItemBaseCharacteristics* parentState =
      parent.Peek() ? parent.Peek()->m_SyncItemCharacteristicsPtr.Peek() : nullptr;
  if (!item.Peek() || !parentState || !parentState->GetChildrenMap()) {
    QV_GENERAL_ERROR(kOnInfoDone);
    return;
  }
  // Looked up anew because the pointer was released before the read. It has to be the parent's own
  // entry, since the children map is about to be attached to it.
  CSyncItemBaseCharacteristics* listed = parentState->GetChild(item.Peek()->ItemKey());
  if (!listed) {
    QV_GENERAL_ERROR(kOnInfoDone);
    return;
  }
  m_SyncItemCharacteristicsPtr = CTTPtr<CSyncItemBaseCharacteristics>(listed);
  if (!read->m_bSucceeded) {
    // Skipped after an error: the item keeps what its parent's listing said.
    item.Peek()->MarkItemMessageError();
    SetCurrentState(kOperationDone);
    return;
  }
  CopyChildrenCharacteristicsWhenItemInfoDone();
  if (HasPendingError()) return;
  // The target may have been lowered while the read was running. The listing is kept, but the copy
  // rests at idle.
  if (m_TargetState < kPrepared)
    SetCurrentState(kIdle);
  else
    FinishPreparing();
}

// Turns the finished listing into the folder's children map. On any failure it returns with an
// error pending and the folder unchanged. An empty listing sets no map, which the children later
// read as missing.
void CSlnConcreteItem::CopyChildrenCharacteristicsWhenItemInfoDone() {
  // Held to the end of the method, because the listing is used through a plain pointer that
  // belongs to the operation.
  const CTTPtr<CSlnReadItemInfo> operation = m_spSlnReadItemInfo;
  CSlnReadItemInfo* read = operation.Peek();
  if (!read) {
    QV_GENERAL_ERROR(kCopyChildren);
    return;
  }
  qv::ISyncCollection* listing = read->Children();
  int32_t count = 0;
  if (listing && !ListingCallSucceeded(listing->GetCount(&count))) return;
  if (listing && count > 0) {
    const CID classKey = GetSyncItemCharacteristicsID();
    if (classKey.IsNull()) {
      // The class lookup reports a lost tree itself but not a tree that names no class, so an
      // error is added only when none is pending.
      if (!HasPendingError()) QV_GENERAL_ERROR(kCopyChildren);
      return;
    }
    CTTPtr<CUnivMap> children(CreateObjectByClassKey(CUnivMap::ClassKey()));
    CSyncItemBaseCharacteristics* folder = m_SyncItemCharacteristicsPtr.Peek();
    if (!children.Peek() || !folder) {
      QV_GENERAL_ERROR(kCopyChildren);
      return;
    }
    // Fetched once for the whole listing. A null layer alone is normal; only the flag tells a
    // failure.
    bool layerFailed = false;
    const qv::ComPtr<qv::ISyncStorage> layer = ArchiveLayer(kCopyChildren, layerFailed);
    if (layerFailed) return;

    qv::NameClashes clashes;
    qv::SyncPosition position = nullptr;
    if (!ListingCallSucceeded(listing->GetHeadPosition(&position))) return;
    while (position) {
      // GetNext moves the position on, so the old one is kept to remove this entry after it has
      // been copied.
      const qv::SyncPosition entry = position;
      qv::ComPtr<qv::IComUnknown> element;
      if (!ListingCallSucceeded(listing->GetNext(&position, element.Out()))) return;
      const auto listed = qv::QueryAs<qv::ISyncItemCharacteristics>(element);
      // An element that does not offer item characteristics is passed over without an error.
      if (!listed) continue;
      CTTPtr<CSyncItemBaseCharacteristics> child(CreateObjectByClassKey(classKey));
      if (!child.Peek()) {
        QV_GENERAL_ERROR(kCopyChildren);
        return;
      }
      CID key = NullCID;
      if (!ListingCallSucceeded(listed->GetAttrubuteID(&key))) return;
      if (!child.Peek()->CreateCharacteristics(listed.Get())) {
        QV_GENERAL_ERROR(kCopyChildren);
        return;
      }
      // Comes after CreateCharacteristics, so that the name from the layer replaces the one taken
      // from the listing.
      if (layer) TakeArchiveLayerState(*child.Peek(), layer.Get(), listed.Get());
      // One key for two names: the first stays and both are reported, so
      // neither is dropped nor merged into the other.
      const DaValue keyValue(key);
      if (const DaValue* earlier = children.Peek()->Lookup(keyValue)) {
        // For a.txt followed by A.txt under one key, the map keeps a.txt and the clash list gets
        // both names. The later child is released at the end of this round.
        clashes.Add(key, AsCharacteristics(*earlier), child.Peek());
        continue;
      }
      children.Peek()->LSet(keyValue, DaValue(child));
      // Each entry goes once copied, not all with the listing at the end: a
      // listing of 10,000 entries took the main thread some 30 ms to free.
      if (!ListingCallSucceeded(listing->RemoveElementByPosition(entry))) return;
      // The listing is held here and the children are the folder's only once
      // set: a reader meanwhile sees the folder as it was.
      BetweenPieces();
    }
    folder->SetChildrenMap(children);
    // Kept by key, so that each child finds its own entry through FindNameClash when it is
    // prepared.
    if (!clashes.Empty()) m_NameClashes = std::make_unique<qv::NameClashMap>(clashes.Take());
  }
  RemoveChildSolution(DaValue(kKeyReadItemInfo));
}

// A failed answer from the layer is no error here: the characteristics simply keep the state and
// name they had.
void CSlnConcreteItem::TakeArchiveLayerState(CSyncItemBaseCharacteristics& characteristics,
                                             qv::ISyncStorage* layer,
                                             qv::ISyncItemCharacteristics* item) {
  int32_t state = 0;
  if (qv::Succeeded(layer->GetSpecialStorageState(item, &state)))
    characteristics.SetStorageSpecialState(state);
  AssignStorageHumanReadableName(characteristics, layer, item);
}

// The name is replaced only when the call succeeds, gives an attribute and that attribute yields
// text, so a partial answer cannot blank it.
void CSlnConcreteItem::AssignStorageHumanReadableName(CSyncItemBaseCharacteristics& characteristics,
                                                      qv::ISyncStorage* layer,
                                                      qv::ISyncItemCharacteristics* item) {
  qv::ComPtr<qv::ISyncAttribute> name;
  std::string text;
  if (qv::Succeeded(layer->GetStorageHumanReadableName(1, item, name.Out())) && name &&
      qv::Succeeded(qv::GetStringAttributeText(name.Get(), text)))
    characteristics.SetName(text);
}

// Null with failed false means that no layer is in use; null with failed true means that one is in
// use but the storage does not offer it, and an error is pending. Callers must test the flag, not
// the pointer.
qv::ComPtr<qv::ISyncStorage> CSlnConcreteItem::ArchiveLayer(const char* place, bool& failed) {
  failed = false;
  qv::ComPtr<qv::ISyncPhysicalSystem> storage;
  if (GetSecurityLayerState() == 0 || !GetPhysicalSystem(storage)) return nullptr;
  qv::ComPtr<qv::ISyncStorage> layer =
      storage ? qv::QueryAs<qv::ISyncStorage>(storage) : qv::ComPtr<qv::ISyncStorage>();
  if (!layer) {
    QV_GENERAL_ERROR(place);
    failed = true;
  }
  return layer;
}

// Names are passed only for the item that has the clash, so one clash gives one message however
// many items lie below it. The error mark is set in both cases.
void CSlnConcreteItem::LeaveAloneForNameClash(const std::vector<std::string>* names) {
  m_bLeftAloneForNameClash = true;
  const CIPtr<qv::ICopiedItem> item = GetItem();
  if (!item.Peek()) return;
  if (names) qv::ReportNameClash(*item.Peek(), *names);
  item.Peek()->MarkItemMessageError();
}

// The result points into the clash map and holds until the next StartPreparing resets it.
const std::vector<std::string>* CSlnConcreteItem::FindNameClash(const CID& key) const {
  if (!m_NameClashes) return nullptr;
  const auto found = m_NameClashes->find(key);
  return found == m_NameClashes->end() ? nullptr : &found->second;
}

// Pairs the copy with its state of last time and sets it prepared. The stored state comes from the
// parent's stored children, which is why the parent's pairing has to be finished first.
void CSlnConcreteItem::FinishPreparing() {
  const CIPtr<qv::ICopiedItem> item = GetItem();
  if (!item.Peek()) {
    QV_GENERAL_ERROR(kFinishPreparing);
    return;
  }
  CSyncItemBaseCharacteristics* current = m_SyncItemCharacteristicsPtr.Peek();
  if (current) {
    // Released before the lookup, so that an item the parent has no record of ends with no last
    // state instead of an outdated one.
    m_LastTimeItemCharacteristicsPtr.Release();
    const CTTPtr<CSlnConcreteItem> parent = GetParentConcreteItem();
    CSyncItemBaseCharacteristics* stored =
        QV_CHECK(parent.Peek()) ? parent.Peek()->m_LastTimeItemCharacteristicsPtr.Peek() : nullptr;
    if (stored && stored->GetChildrenMap()) {
      if (item.Peek()->ItemKey().IsNull()) {
        QV_GENERAL_ERROR(kFinishPreparing);
        return;
      }
      m_LastTimeItemCharacteristicsPtr =
          CTTPtr<CSyncItemBaseCharacteristics>(stored->GetChild(item.Peek()->ItemKey()));
    }
  }
  CSyncItemBaseCharacteristics* last = m_LastTimeItemCharacteristicsPtr.Peek();
  // Stored metadata is applied only to a copy that was present last time. The tree clock's
  // tolerance goes along for comparing times on this storage.
  if (current && last && !last->IsMissing() &&
      !current->ModifyCharacteristicsByMetaData(last, GetTreeClock().tolerance)) {
    QV_GENERAL_ERROR(kFinishPreparing);
    return;
  }
  QV_CHECK(m_TargetState == kPrepared);
  SetCurrentState(kPrepared);
}

// There is no work to wait for at this level, but both states are still passed through in order.
void CSlnConcreteItem::StartFinalizing() {
  SetCurrentState(kFinalizing);
  SetCurrentState(kFinalized);
}

// NullCID, when no tree can answer, makes NewCharacteristics and the listing copy stop with an
// error.
CID CSlnConcreteItem::GetCharacteristicsClass() {
  const CTTPtr<CSlnConcreteItem> tree = GetConcreteTree();
  return tree.Peek() && tree.Peek() != this ? tree.Peek()->GetCharacteristicsClass() : NullCID;
}

// Without a separate tree to ask, a default clock is returned, so callers need no test of their
// own.
qv::TreeClock CSlnConcreteItem::GetTreeClock() {
  const CTTPtr<CSlnConcreteItem> tree = GetConcreteTree();
  return tree.Peek() && tree.Peek() != this ? tree.Peek()->GetTreeClock() : qv::TreeClock{};
}

CTTPtr<CSyncTreeDoc> CSlnConcreteItem::GetTreeDoc() {
  const CTTPtr<CSlnConcreteItem> tree = GetConcreteTree();
  return tree.Peek() && tree.Peek() != this ? tree.Peek()->GetTreeDoc() : CTTPtr<CSyncTreeDoc>();
}

// An empty result means that the error is already reported under the caller's place.
CTTPtr<CSyncItemBaseCharacteristics> CSlnConcreteItem::NewCharacteristics(const char* place) {
  const CID classKey = GetSyncItemCharacteristicsID();
  CTTPtr<CSyncItemBaseCharacteristics> made(classKey.IsNull() ? CSPtr()
                                                              : CreateObjectByClassKey(classKey));
  if (!made.Peek()) QV_GENERAL_ERROR(place);
  return made;
}

// The member is replaced as the last step, so a failure on the way leaves the earlier
// characteristics in force.
bool CSlnConcreteItem::CreateSyncItemCharacteristics(qv::ISyncItemCharacteristics* item) {
  const CTTPtr<CSyncItemBaseCharacteristics> made = NewCharacteristics(kCreate);
  if (!made.Peek()) return false;
  if (!made.Peek()->CreateCharacteristics(item)) {
    QV_GENERAL_ERROR(kCreate);
    return false;
  }
  bool layerFailed = false;
  const qv::ComPtr<qv::ISyncStorage> layer = ArchiveLayer(kCreate, layerFailed);
  if (layerFailed) return false;
  if (layer) TakeArchiveLayerState(*made.Peek(), layer.Get(), item);
  m_SyncItemCharacteristicsPtr = made;
  return true;
}

// Renews the characteristics but carries over the three session IDs of the graph location, which a
// fresh object would not have.
bool CSlnConcreteItem::CreateSyncItemCharacteristicsOnly(qv::ISyncItemCharacteristics* item) {
  if (!m_SyncItemCharacteristicsPtr.Peek()) return CreateSyncItemCharacteristics(item);
  const CLocationOnSyncGraph* kept = m_SyncItemCharacteristicsPtr.Peek()->GetSyncGraphLocation();
  // Copied out as values, because the location belongs to the characteristics that are replaced
  // below. Without a location all three are NullCID.
  const CID before = kept ? kept->m_SessionIDBeforeChange : NullCID;
  const CID after = kept ? kept->m_SessionIDAfterChange : NullCID;
  const CID lastCheck = kept ? kept->m_SessionIDLastTimeCheck : NullCID;
  if (!CreateSyncItemCharacteristics(item)) return false;
  if (!m_SyncItemCharacteristicsPtr.Peek()->InitializeSyncGraphLocation(before, after, lastCheck)) {
    QV_GENERAL_ERROR(kCreateOnly);
    return false;
  }
  return true;
}

bool CSlnConcreteItem::CreateMissingCharacteristics() {
  const CTTPtr<CSyncItemBaseCharacteristics> made = NewCharacteristics(kCreateMissing);
  if (!made.Peek()) return false;
  made.Peek()->SetMissing();
  m_SyncItemCharacteristicsPtr = made;
  return true;
}

// Creates the operation, gives it the job's thread context and puts it in the slot, in that order,
// so that it is never active without a context. The slot owns it, so callers that may lose the
// slot during a call should hold a reference.
CSlnSystemOperation* CSlnConcreteItem::ActivateItemOperation(const CID& classKey, const CID& slot,
                                                             const char* place) {
  const CSPtr made = CreateObjectByClassKey(classKey);
  // A failed creation has left its own error, which is not to be covered by a general one.
  if (HasPendingError()) return nullptr;
  auto* operation = dynamic_cast<CSlnSystemOperation*>(made.Get());
  if (!operation) {
    QV_GENERAL_ERROR(place);
    return nullptr;
  }
  if (!InitializeContextExecution(operation)) return nullptr;
  ActivateChildSolution(DaValue(slot), made);
  return HasPendingError() ? nullptr : operation;
}

bool CSlnConcreteItem::InitializeContextExecution(CSlnSystemOperation* operation) {
  const CIPtr<qv::IItemJob> job = GetAssocSync();
  if (!job.Peek() || !operation) {
    QV_GENERAL_ERROR("Logic:CSlnConcreteItem::InitializeContextExecution");
    return false;
  }
  // Every operation activated here gets the criterion of its job.
  operation->m_wpThreadContext.Assign(job.Peek()->ThreadCriterion());
  return true;
}

// Reports an error only when the tree is gone. A NullCID from the tree itself is passed on
// silently, and the caller must check for it.
CID CSlnConcreteItem::GetSyncItemCharacteristicsID() {
  if (!GetConcreteTree().Peek()) {
    QV_GENERAL_ERROR("Logic:CSlnConcreteItem::GetSyncItemCharacteristicsID");
    return NullCID;
  }
  return GetCharacteristicsClass();
}

bool CSlnConcreteItem::GetHumanReadableName(std::string& name) {
  CSyncItemBaseCharacteristics* characteristics = m_SyncItemCharacteristicsPtr.Peek();
  return characteristics && characteristics->GetHumanReadableName(AsTreeItem(), name);
}

// The item is two levels up: the parent of a copy is the container of all copies, and the parent
// of that is the item.
CIPtr<qv::ICopiedItem> CSlnConcreteItem::GetItem() const {
  const CSlnBase* container = Parent();
  return CIPtr<qv::ICopiedItem>(container ? container->Parent() : nullptr);
}

CIPtr<qv::IItemJob> CSlnConcreteItem::GetAssocSync() const {
  const CIPtr<qv::ICopiedItem> item = GetItem();
  return item.Peek() ? item.Peek()->GetAssocSync() : CIPtr<qv::IItemJob>();
}

// Goes up to the item, across to its parent item, and down to the copy there that has the same
// tree key. For docs/a.txt on one tree this gives docs on that tree, not its copy on another.
CTTPtr<CSlnConcreteItem> CSlnConcreteItem::GetParentConcreteItem() {
  const CIPtr<qv::ICopiedItem> item = GetItem();
  const CIPtr<qv::ICopiedItem> parentItem =
      item.Peek() ? item.Peek()->CopiedParent() : CIPtr<qv::ICopiedItem>();
  // An item at the top has no parent, which is a normal answer and not an error.
  if (!parentItem.Peek()) return CTTPtr<CSlnConcreteItem>();
  CSlnConcreteItems* copies = parentItem.Peek()->Copies();
  if (!QV_CHECK(copies)) return CTTPtr<CSlnConcreteItem>();
  const CTTPtr<CSlnConcreteItem> tree = GetConcreteTree();
  if (!tree.Peek()) return CTTPtr<CSlnConcreteItem>();
  return CTTPtr<CSlnConcreteItem>(AsConcreteItem(
      DaValue(copies->GetChildSolution(tree.Peek()->GetMember(kKeyThisSuperTreeDoc)))));
}

bool CSlnConcreteItem::IsTreeReady() {
  const CTTPtr<CSyncTreeDoc> document = GetTreeDoc();
  return document.Peek() && document.Peek()->GetDeviceState() == CSyncTreeDoc::kDevicePresent;
}

bool CSlnConcreteItem::IsTreeDeviceReady() {
  // Without a tree there is no tree document either: IsTreeReady says no.
  return m_SyncItemCharacteristicsPtr.Peek() && IsTreeReady();
}

bool CSlnConcreteItem::IsExistingAndTreeReady() {
  // The order matters: the first test also makes sure that there are characteristics to ask.
  return IsTreeDeviceReady() && !m_SyncItemCharacteristicsPtr.Peek()->IsMissing();
}

void CSlnConcreteItem::MOnConcreteItemInfoDone(DaValueList&, DaValueList&) {
  // Keeps the copy alive until the method ends, even if a state change on the way lets go of it.
  const CSPtr self(this);
  OnConcreteItemInfoDone();
}

// Stays true after the digest has arrived, because the operation remains in its slot until the
// copy is prepared from the start. This keeps one preparing from reading the content twice.
bool CSlnConcreteItem::ContentDigestAsked() const {
  return m_spSlnReadItemDigest.Peek() != nullptr;
}

// True means that a read was started and the copy is no longer prepared. False may be a plain
// refusal or a failure, told apart by a pending error.
bool CSlnConcreteItem::StartReadingContentDigest() {
  CSyncItemBaseCharacteristics* current = m_SyncItemCharacteristicsPtr.Peek();
  // Only a copy that rests prepared: one on its way on is past its comparison.
  if (m_spSlnReadItemDigest.Peek() || !current || m_CurrentState != kPrepared ||
      m_TargetState != kPrepared)
    return false;
  if (GetConcreteTree().Peek() == this) {
    QV_GENERAL_ERROR(kReadDigest);  // a tree's root is no file
    return false;
  }
  auto* read = dynamic_cast<CSlnReadItemDigest*>(
      ActivateItemOperation(CSlnReadItemDigest::ClassKey(), kKeyReadItemDigest, kReadDigest));
  if (!read) return false;
  qv::ComPtr<qv::ISyncPhysicalSystem> storage;
  qv::ComPtr<qv::ISyncPathAttribute> location;
  if (!GetPhysicalSystem(storage) || !storage || !GetItemLocation(location) || !location) {
    QV_GENERAL_ERROR(kReadDigest);
    return false;
  }
  read->SetPhysicalSystem(std::move(storage));
  read->m_spPathAttribute = std::move(location);
  read->m_nListedSize = current->GetFileSize();
  read->m_DaMethodOnFinishedNotify = DaValue(M_OnContentDigestDone);
  // Preparing again until the digest is there: the item waits for its copies.
  SetCurrentState(kPreparing);
  read->SetTargetState(kOperationDone);
  return true;
}

void CSlnConcreteItem::MOnContentDigestDone(DaValueList&, DaValueList&) {
  const CSPtr self(this);
  const CTTPtr<CSlnReadItemDigest> operation = m_spSlnReadItemDigest;
  CSyncItemBaseCharacteristics* current = m_SyncItemCharacteristicsPtr.Peek();
  // An answer that comes after the copy has moved to another state is dropped, so it cannot set it
  // back to prepared.
  if (!operation.Peek() || m_CurrentState != kPreparing) return;
  // A successful read with a null digest counts as unread, just like a failed one.
  if (operation.Peek()->m_bSucceeded && operation.Peek()->Digest() != NullCID && current) {
    current->SetContentDigest(operation.Peek()->Digest());
  } else if (const CIPtr<qv::ICopiedItem> item = GetItem(); item.Peek()) {
    // Unread, the content cannot decide: the item is left as it is this run.
    item.Peek()->MarkItemMessageError();
  }
  if (HasPendingError()) return;
  // Goes straight back to prepared without FinishPreparing, since the pairing with the last state
  // still holds.
  SetCurrentState(kPrepared);
}

CSyncItemBaseCharacteristics* CSlnConcreteItem::TreeItem::GetCurrentCharacteristics() {
  return m_Owner.m_SyncItemCharacteristicsPtr.Peek();
}

qv::ComPtr<qv::ISyncPhysicalSystem> CSlnConcreteItem::TreeItem::GetPhysicalSystem() {
  qv::ComPtr<qv::ISyncPhysicalSystem> storage;
  // A pointer filled before a failure is cleared, so callers see either a usable storage or null.
  if (!m_Owner.GetPhysicalSystem(storage)) storage.Reset();
  return storage;
}

// Locations are built from the names below the tree's root, which path
// attributes name by no parent at all.
ITreeItem* CSlnConcreteItem::TreeItem::GetParentInTree() {
  const CTTPtr<CSlnConcreteItem> parent = m_Owner.GetParentConcreteItem();
  // For docs/a.txt the chain runs from a.txt to docs and ends there with null, so the root adds no
  // name to the path.
  if (!parent.Peek() || parent.Peek() == m_Owner.GetConcreteTree().Peek()) return nullptr;
  return parent.Peek()->AsTreeItem();
}

// Searches all copies of the item, so the answer may lie on another tree than this one.
ITreeItem* CSlnConcreteItem::TreeItem::GetFirstAvailableCopy() {
  const CIPtr<qv::ICopiedItem> item = m_Owner.GetItem();
  CSlnConcreteItems* copies = item.Peek() ? item.Peek()->Copies() : nullptr;
  CSlnConcreteItem* copy = copies ? copies->GetFirstAvailableItem() : nullptr;
  return copy ? copy->AsTreeItem() : nullptr;
}

// The same test by which ArchiveLayer decides whether to ask the storage for a layer.
bool CSlnConcreteItem::TreeItem::ReadsThroughItemArchive() {
  return m_Owner.GetSecurityLayerState() != 0;
}

bool CSlnConcreteItem::TreeItem::GetHumanReadableName(std::string& name) {
  return m_Owner.GetHumanReadableName(name);
}
