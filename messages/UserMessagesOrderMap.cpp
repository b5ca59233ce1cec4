/*
 * Mirrors the admitted part of a source collection and keeps it in step. Attaching subscribes to
 * the source, and Refill walks its messages through Admit, where the order generator decides;
 * Readmit, Remove and TrackSelection then handle single messages and tell the view's observers.
 * The Position methods answer from the sort object while one is installed and from the list
 * otherwise, so a position taken under one order must not be used after the criterion changes.
 * Selection works the other way round: the view changes the messages, and their events bring its
 * set of selected ones up to date.
 */
#include "messages/UserMessagesOrderMap.h"

#include <vector>

#include "framework/core/CachedCast.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/SharedConstants.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "messages/MessageItems.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"
#include "messages/UserMessages.h"
#include "settings/model/AssociationSettings.h"

QV_REGISTER_CLASS(CUserMessagesOrderMap)

const SortCriterionRow kSortCriteria[kSortCriterionRows] = {
    {NullCID, CID("sort_default_item"), NullCID},
    {CID("CAscendingSortItemByWinner"), CID("sort_winner_item"), CID("ascending_caption")},
    {CID("CDescendingSortItemByWinner"), CID("sort_winner_item"), CID("descending_caption")},
    {CID("CAscendingSortItemByName"), CID("sort_name_item"), CID("ascending_caption")},
    {CID("CDescendingSortItemByName"), CID("sort_name_item"), CID("descending_caption")},
    {CID("CAscendingSortItemByTime"), CID("sort_time_item"), CID("ascending_caption")},
    {CID("CDescendingSortItemByTime"), CID("sort_time_item"), CID("descending_caption")},
    {CID("CAscendingSortItemBySize"), CID("sort_size_item"), CID("ascending_caption")},
    {CID("CDescendingSortItemBySize"), CID("sort_size_item"), CID("descending_caption")},
};

namespace {

constexpr CID M_GetAssocID("M_GetAssocID");
constexpr CID M_AlternativeSelected("M_AlternativeSelected");
constexpr CID m_Settings("m_Settings");
constexpr CID m_SuperTreesPtr("m_SuperTreesPtr");

// The source's events the view follows, in the order it subscribes.
constexpr CID kSourceEvents[] = {M_OnBeforeDestruct, M_OnNewItem,    M_OnRemoveItem,
                                 M_OnChangeItem,     M_OnSelectItem, M_OnClean,
                                 M_OnAllItemsRemoved};

// The mask IsSortable tests a generator's collection flag against.
constexpr int32_t kSortableCollections = kCollectionUnchanged | kCollectionChanged |
                                         kCollectionNew | kCollectionDeleted | kCollectionExcluded |
                                         kCollectionQuestionable | kCollectionUserAction |
                                         kCollectionAll | kCollectionFound;

CUserMessage* LiveMessage(const DaValue& value) {
  return LiveCast<CUserMessage>(value.GetPtr());
}

// Weakens a copy, so the reference the caller passed keeps its strength.
DaValue WeakOf(const DaValue& value) {
  DaValue weak = value;
  weak.MakeWeak();
  return weak;
}

}  // namespace

// The list keeps the order of selection and the index finds an entry in it without a search. List
// iterators stay valid while other entries come and go, so the index needs no repair. Adding a
// message twice leaves it at its first place.
void CUserMessagesOrderMap::SelectedMessages::Add(const DaValue& message) {
  if (Contains(message)) return;
  m_Order.push_back(WeakOf(message));
  m_Index.emplace(OrderKeyOf(message), std::prev(m_Order.end()));
}

void CUserMessagesOrderMap::SelectedMessages::Remove(const DaValue& message) {
  const auto found = m_Index.find(OrderKeyOf(message));
  if (found == m_Index.end()) return;
  // Copied out first: erasing the index entry destroys the pair `found` points to, and the
  // iterator is still needed for the list.
  const auto entry = found->second;
  m_Index.erase(found);
  m_Order.erase(entry);
}

void CUserMessagesOrderMap::SelectedMessages::Clear() {
  m_Index.clear();
  m_Order.clear();
}

CUserMessagesOrderMap::CUserMessagesOrderMap()
    : m_ViewID(NullCID), m_ViewAssocID(NullCID), m_SelectedStatus(NullCID) {}

CUserMessagesOrderMap::~CUserMessagesOrderMap() = default;

void CUserMessagesOrderMap::PostConstruct() {
  CUnivOrderedMap::PostConstruct();
  m_pSortCriterion.reset();
  m_ViewID = CID(CThreadGlobals::Instance().FuncToID(this));
  m_ScrollBarPtr =
      CTTPtr<CScrollCollectionBar>(CreateObjectByClassKey(CScrollCollectionBar::ClassKey()));
  if (CScrollCollectionBar* bar = m_ScrollBarPtr.Peek()) {
    bar->Reset();
    bar->m_OrderMapWPtr.Assign(this);
  } else {
    // The view stays usable without a scroll bar, which is why the methods below test the pointer;
    // sorting is refused then.
    QV_GENERAL_ERROR("CUserMessagesOrderMap::PostConstruct");
  }
  m_SelectedStatus = NullCID;
  m_DaSelectionStart.SetNull();
  m_DaSelectionEnd.SetNull();
  m_nSelectionStartIndex = -1;
  m_nSelectionEndIndex = -1;
}

// With the sort object gone first, the order methods read the plain list during the base class's
// part.
void CUserMessagesOrderMap::UnregisterObjectID() {
  m_pSortCriterion.reset();
  CUnivOrderedMap::UnregisterObjectID();
}

Position CUserMessagesOrderMap::GetFirstPosition() const {
  return m_pSortCriterion ? m_pSortCriterion->GetFirstPosition() : m_Items.Head();
}

Position CUserMessagesOrderMap::GetLastPosition() const {
  return m_pSortCriterion ? m_pSortCriterion->GetLastPosition() : m_Items.Tail();
}

const DaValue& CUserMessagesOrderMap::GetValueAt(Position position) const {
  return m_pSortCriterion ? m_pSortCriterion->GetAt(position)
                          : CUnivOrderedMap::GetValueAt(position);
}

// Returns the value at `position` and moves `position` on to the next, null after the last. Loops
// here therefore test the position before each call and use the returned value.
const DaValue& CUserMessagesOrderMap::GetNextValue(Position& position) const {
  return m_pSortCriterion ? m_pSortCriterion->GetNext(position) : GetNext(position);
}

const DaValue& CUserMessagesOrderMap::GetPrevValue(Position& position) const {
  return m_pSortCriterion ? m_pSortCriterion->GetPrev(position) : GetPrev(position);
}

// The sort object is emptied but stays installed, so messages added afterwards are sorted by the
// same criterion.
void CUserMessagesOrderMap::RemoveAll() {
  if (m_pSortCriterion) m_pSortCriterion->RemoveAll();
  if (CScrollCollectionBar* bar = m_ScrollBarPtr.Peek()) bar->Reset();
  CUnivOrderedMap::RemoveAll();
  m_SelectedItems.Clear();
}

// The position comes from the structure that GetNextValue and GetValueAt read at the moment, which
// lets ItemAfter and the page searches step on from it.
Position CUserMessagesOrderMap::PositionOf(const DaValue& message) const {
  return m_pSortCriterion ? m_pSortCriterion->FindItem(message) : FindNode(message);
}

DaValue CUserMessagesOrderMap::FirstItem() const {
  const Position first = GetFirstPosition();
  return first ? GetValueAt(first) : DaValue();
}

DaValue CUserMessagesOrderMap::ItemAfter(const DaValue& message) const {
  Position position = PositionOf(message);
  if (!position) return DaValue();
  // The returned value is the message itself and is dropped; what counts is that the position has
  // moved past it.
  GetNextValue(position);
  return position ? GetValueAt(position) : DaValue();
}

DaValue CUserMessagesOrderMap::ItemBefore(const DaValue& message) const {
  Position position = PositionOf(message);
  if (!position) return DaValue();
  GetPrevValue(position);
  return position ? GetValueAt(position) : DaValue();
}

void CUserMessagesOrderMap::FireItem(const CID& event, const DaValue& message) {
  if (!HasHandlers(event)) return;
  DaValueList call{PR_Item, message, event};
  FireEvent(call);
}

// FilterNewItem admits with any value but 0; without a generator everything is admitted.
bool CUserMessagesOrderMap::Accepts(const DaValue& message) {
  return !m_OrderGeneratorPtr.Peek() || m_OrderGeneratorPtr.Peek()->FilterNewItem(message) != 0;
}

// Expects a message the view lacks; Admit and Readmit check that. The entry goes straight into the
// list, so the hook has to be called here. Selection, sort object and page flag are updated before
// "M_OnNewItem" goes out, so an observer that reads the view finds the message in place. One
// already selected joins the set without a selection event.
void CUserMessagesOrderMap::Add(const DaValue& message) {
  const DaValue weak = WeakOf(message);
  OnItemAdded(m_Items.InsertAfter(nullptr, weak));
  if (const CUserMessage* held = LiveMessage(weak); held && held->IsSelected())
    m_SelectedItems.Add(weak);
  if (m_pSortCriterion) m_pSortCriterion->InsertItem(weak);
  if (CScrollCollectionBar* bar = m_ScrollBarPtr.Peek()) bar->m_bNewItemsAdded = 1;
  FireItem(M_OnNewItem, weak);
}

// Works on its own weak copy, so a `message` that refers into the entry is not read once the entry
// is gone. The hook runs while the node is still linked, and the event comes last, when list, sort
// object and selection no longer hold the message.
void CUserMessagesOrderMap::Drop(const DaValue& message) {
  const DaValue held = WeakOf(message);
  Node* node = FindNode(held);
  if (!node) return;
  OnItemLeaving(node);
  m_Items.Remove(node);
  if (m_pSortCriterion) m_pSortCriterion->RemoveItem(held);
  m_SelectedItems.Remove(held);
  FireItem(M_OnRemoveItem, held);
}

void CUserMessagesOrderMap::Admit(const DaValue& message) {
  // A message the generator refuses needs no look in the index.
  if (!Accepts(message) || Contains(message)) return;
  Add(message);
}

// A change can carry a message across the filter in either direction. Outside and accepted, it is
// added; outside and refused, nothing happens; inside and accepted, observers hear only
// "M_OnChangeItem"; inside and refused, it is dropped. Here a pending error after
// "M_OnBeforeRemoveItem" keeps the message in the view, whereas Remove drops it regardless.
void CUserMessagesOrderMap::Readmit(const DaValue& message) {
  const bool inView = Contains(message);
  const bool accepted = Accepts(message);
  if (!inView) {
    if (accepted) Add(message);
    return;
  }
  if (accepted) {
    FireItem(M_OnChangeItem, WeakOf(message));
    return;
  }
  FireItem(M_OnBeforeRemoveItem, WeakOf(message));
  if (!HasPendingError()) Drop(message);
}

void CUserMessagesOrderMap::Remove(const DaValue& message) {
  if (!Contains(message)) return;
  // The page's owner moves the page here; the removal goes on whatever it does.
  FireItem(M_OnBeforeRemoveItem, WeakOf(message));
  Drop(message);
}

// Compares the message's own state with the set and does nothing when they agree, so a repeated
// event reaches the observers once. A message no longer alive counts as not selected.
// DeselectAllItems relies on this step to shrink the set.
void CUserMessagesOrderMap::TrackSelection(const DaValue& message) {
  if (!Contains(message)) return;
  const CUserMessage* held = LiveMessage(message);
  const bool selected = held && held->IsSelected();
  if (selected == m_SelectedItems.Contains(message)) return;
  if (selected)
    m_SelectedItems.Add(message);
  else
    m_SelectedItems.Remove(message);
  FireItem(M_OnSelectItem, WeakOf(message));
}

// Stops at the first pending error without undoing the events already handled; AttachToMap then
// leaves the view unfilled.
bool CUserMessagesOrderMap::FollowSource(CFunc* source, bool follow) {
  for (const CID& event : kSourceEvents) {
    if (follow)
      AddEventHandler(source, event, this);
    else
      RemoveEventHandler(source, event, this);
    if (HasPendingError()) return false;
  }
  return true;
}

namespace {

// A walk over a source's messages in order. Over a job's messages it reads
// the positions from their array and has a scout some steps ahead ask for
// the list nodes and the messages early: these lie scattered over the heap,
// and the walk would otherwise wait on memory for each in turn. A change
// during the walk that leaves the array behind sends it on through the list.
class SourceWalk {
 public:
  // The array is brought up to date before the first position is taken, so that index 0 and the
  // head of the source are the same message. A source that is not a CUserMessages is walked
  // through its list alone.
  explicit SourceWalk(CCollectionObject& source)
      : m_Source(source), m_pMessages(CachedCast<CUserMessages>(&source)) {
    if (m_pMessages) m_pMessages->RefreshPositions();
    m_Position = source.GetFirstPosition();
  }

  Position Current() const { return m_Position; }

  // Appends and removals at the end leave the array current, so the index stays right and messages
  // appended meanwhile are still reached. Once the array is stale the walk gives it up for good:
  // even after a rebuild, the index might no longer match the place reached.
  void Advance() {
    if (m_pMessages && m_pMessages->PositionsCurrent()) {
      m_Position = m_pMessages->PositionAt(++m_nIndex);
      Scout();
      return;
    }
    m_pMessages = nullptr;
    m_Source.GetNextValue(m_Position);
  }

 private:
  // The distances are staggered because each fetch needs the result of the one before. At index
  // 100 the scout asks for node 116, reads node 108 to ask for its message, and reads message 104
  // to ask for its item. Node 108 was asked for at index 92 and message 104 at index 96. The order
  // 16 > 8 > 4 must be kept, or the scout itself waits on memory.
  static constexpr size_t kNodesAhead = 16;
  static constexpr size_t kMessagesAhead = 8;
  static constexpr size_t kItemsAhead = 4;

  // The message the walk reaches that many steps ahead, when the collection
  // holds it strongly: its memory is not touched.
  CFunc* MessageAhead(size_t steps) const {
    const Position node = m_pMessages->PositionAt(m_nIndex + steps);
    if (!node) return nullptr;
    const DaValue& message = m_Source.GetValueAt(node);
    // A strong reference proves the message alive without reading it; a weak one does not, so it
    // gives null and the message is not fetched early.
    return message.IsStrong() ? message.GetPtr() : nullptr;
  }

  void Scout() const {
    if (const Position node = m_pMessages->PositionAt(m_nIndex + kNodesAhead))
      __builtin_prefetch(node);
    // That node was asked for some steps ago: its message is known by now.
    // A message spans more than one cache line, its item entry in the last.
    if (const auto* message = reinterpret_cast<const char*>(MessageAhead(kMessagesAhead))) {
      __builtin_prefetch(message);
      __builtin_prefetch(message + sizeof(CUserMessage) - 1);
    }
    // And that message was asked for some steps ago: where its item lies is known.
    if (const auto* message = CachedCast<CUserMessage>(MessageAhead(kItemsAhead)))
      message->PrefetchItem();
  }

  CCollectionObject& m_Source;
  CUserMessages* m_pMessages;
  Position m_Position = nullptr;
  size_t m_nIndex = 0;
};

}  // namespace

// Adds to what the view holds, so the callers empty it first. Each admitted message is announced
// with "M_OnNewItem"; a missing or empty source leaves the view as it is.
void CUserMessagesOrderMap::Refill() {
  auto* source = dynamic_cast<CCollectionObject*>(LiveObjectOf(DaValue(m_SourceMapWPtr)));
  if (!source || source->GetCount() == 0) return;
  // A search walks every message of the job: by positions, under the
  // source's walk token, rather than one call through the method map each.
  // The token keeps every entry in place, so each message is read where the
  // source stores it, without a copy that would touch its counts.
  CWalkToken walk;
  source->TakeWalkToken(walk);
  // A reference of its own: EndWalk must reach the generator that got BeginWalk, even if an
  // observer installs another one during the walk. A pending error ends the loop early, but
  // EndWalk still runs.
  const CTTPtr<CUserMessagesOrderGenerator> generator = m_OrderGeneratorPtr;
  if (generator.Peek()) generator.Peek()->BeginWalk();
  for (SourceWalk messages(*source); messages.Current() && !HasPendingError(); messages.Advance())
    Admit(source->GetValueAt(messages.Current()));
  if (generator.Peek()) generator.Peek()->EndWalk();
}

// Replaces the source reference without unsubscribing from an earlier source, so a view that is
// bound already has to go through DetachFromMap first. The old content goes without an event.
void CUserMessagesOrderMap::AttachToMap(const CSPtr& source) {
  RemoveAll();
  m_SourceMapWPtr.Assign(source.Get());
  if (!source) {
    QV_GENERAL_ERROR("CUserMessagesOrderMap::AttachToMap");
    return;
  }
  if (FollowSource(source.Get(), true)) Refill();
}

// A source that is already gone has nothing to unsubscribe from. The reference is released before
// the view is emptied, so an observer told of the removal finds the view detached.
void CUserMessagesOrderMap::DetachFromMap() {
  if (CFunc* source = LiveObjectOf(DaValue(m_SourceMapWPtr))) FollowSource(source, false);
  m_SourceMapWPtr.Release();
  EmptyWithSource();
}

void CUserMessagesOrderMap::EmptyWithSource() {
  // Read before RemoveAll, which would make it false every time. It keeps a view that was empty
  // already from announcing a removal.
  const bool heldMessages = GetCount() > 0;
  // The page's marks go with it: a message the source keeps comes back unmarked.
  if (CScrollCollectionBar* bar = m_ScrollBarPtr.Peek(); bar && heldMessages)
    bar->ClearVisibleStateFrom(CScrollCollectionBar::IsLiveItem(bar->m_DaFirstVisible) ? bar->m_DaFirstVisible
                                                                                      : FirstItem());
  RemoveAll();
  if (heldMessages && HasHandlers(M_OnRemoveItem)) FireEventByKey(M_OnRemoveItem);
}

// A null generator, or an object of another class, installs none, and the view then admits
// everything. Without a live source only the generator is set, and AttachToMap fills the view
// later; the two calls may come in either order.
void CUserMessagesOrderMap::FillFromMap(const CSPtr& generator) {
  m_ViewAssocID = NullCID;
  m_OrderGeneratorPtr = CTTPtr<CUserMessagesOrderGenerator>(
      dynamic_cast<CUserMessagesOrderGenerator*>(generator.Get()));
  if (CFunc* job = BoundJob()) m_ViewAssocID = InvokeGet(job, M_GetAssocID).GetKey();
  if (!LiveObjectOf(DaValue(m_SourceMapWPtr))) return;
  RemoveAll();
  Refill();
}

CFunc* CUserMessagesOrderMap::BoundJob() const {
  const CUserMessagesOrderGenerator* generator = m_OrderGeneratorPtr.Peek();
  return generator && generator->m_DaAssoc.IsObject() ? LiveObjectOf(generator->m_DaAssoc)
                                                      : nullptr;
}

// Any missing link, be it generator, job or settings, ends in null, and the callers then treat the
// collection as having no stored state.
CIntOptionNode* CUserMessagesOrderMap::CollectionStateOption() const {
  CFunc* job = BoundJob();
  auto* settings =
      dynamic_cast<CAssociationSettings*>(job ? LiveObjectOf(job->GetMember(m_Settings)) : nullptr);
  return settings ? settings->collection_state.Peek() : nullptr;
}

bool CUserMessagesOrderMap::GetCollectionState() {
  const CUserMessagesOrderGenerator* generator = m_OrderGeneratorPtr.Peek();
  if (!generator || generator->m_nCollectionFlag == 0) return false;
  const CIntOptionNode* option = CollectionStateOption();
  return option && (option->IntValue() & generator->m_nCollectionFlag) != 0;
}

// The result tells whether the view has a collection flag at all, not whether the option changed:
// it is true also without an option or a scroll bar.
bool CUserMessagesOrderMap::SetCollectionState(bool open) {
  const CUserMessagesOrderGenerator* generator = m_OrderGeneratorPtr.Peek();
  if (!generator || generator->m_nCollectionFlag == 0) return false;
  const int32_t flag = generator->m_nCollectionFlag;
  if (CIntOptionNode* option = CollectionStateOption()) {
    // One number holds the states of several collections as bits, so only this view's bit may
    // change. With flag 128, closing turns 130 into 2 and opening turns 2 back into 130. The
    // option is not written when the bit already is as wanted.
    const int64_t state = option->IntValue();
    if (((state & flag) != 0) != open)
      option->SetIntValue(static_cast<int32_t>(open ? state | flag : state & ~flag));
  }
  CScrollCollectionBar* bar = m_ScrollBarPtr.Peek();
  if (!bar) return true;
  if (open) {
    // The old start keeps its place when the page is marked again.
    if (CScrollCollectionBar::IsLiveItem(bar->m_DaFirstVisible))
      bar->SetItemVisibleState(bar->m_DaFirstVisible);
    bar->CreateVisibleStateFrom(bar->GetFirstVisibleItem());
  } else {
    bar->ClearVisibleStateFrom(bar->GetFirstVisibleItem());
  }
  return true;
}

// A value with a single bit shares none with the value one below it: 128 & 127 is 0 and passes,
// while 130 & 129 is 128, so a combined flag is refused. A view without a generator cannot be
// sorted either.
bool CUserMessagesOrderMap::IsSortable() const {
  const CUserMessagesOrderGenerator* generator = m_OrderGeneratorPtr.Peek();
  if (!generator) return false;
  const int32_t flag = generator->m_nCollectionFlag;
  // One flag of the sortable collections, no other bits.
  return flag != 0 && (flag & (flag - 1)) == 0 && (flag & kSortableCollections) != 0;
}

// The tree of the installed criterion comes first, then the first entry of the job's
// m_SuperTreesPtr. Without a generator the answer is quietly the null key; a generator without a
// live job is reported as an error.
CID CUserMessagesOrderMap::GetDefaultSortingTree() {
  if (m_pSortCriterion && !m_pSortCriterion->GetTreeID().IsNull())
    return m_pSortCriterion->GetTreeID();
  if (!m_OrderGeneratorPtr.Peek()) return NullCID;
  CFunc* job = BoundJob();
  if (!job) {
    QV_GENERAL_ERROR("CUserMessagesOrderMap::GetDefaultSortingTree");
    return NullCID;
  }
  auto* trees = dynamic_cast<CUnivOrderedMap*>(LiveObjectOf(job->GetMember(m_SuperTreesPtr)));
  const Position first = trees ? trees->GetFirstPosition() : nullptr;
  CFunc* tree = first ? LiveObjectOf(trees->GetValueAt(first)) : nullptr;
  return tree ? CID(CThreadGlobals::Instance().FuncToID(tree)) : NullCID;
}

// The page's marks are taken off under the old order and set again under the new one, so the
// exchange has to lie between the two. The open state is read once, so both halves agree. `bar` is
// used untested: CreateSortingCriterionByID makes sure of it before calling.
void CUserMessagesOrderMap::InstallSortCriterion(std::unique_ptr<CSortItem> sort) {
  CScrollCollectionBar* bar = m_ScrollBarPtr.Peek();
  const bool open = GetCollectionState();
  if (open) bar->ClearVisibleStateFrom(bar->m_DaFirstVisible);
  m_pSortCriterion = std::move(sort);
  bar->m_DaFirstVisible.SetNull();
  if (open) bar->CreateVisibleStateFrom(bar->GetFirstVisibleItem());
}

bool CUserMessagesOrderMap::CreateSortingCriterionByID(const CID& criterion, const CID& tree) {
  if (!m_ScrollBarPtr.Peek()) {
    QV_GENERAL_ERROR("CUserMessagesOrderMap::CreateSortingCriterionByID");
    return false;
  }
  if (!IsSortable()) return false;
  if (criterion.IsNull()) {
    if (m_pSortCriterion) InstallSortCriterion(nullptr);
    return true;
  }
  bool known = false;
  // The table's null row cannot match here, because the null criterion was answered above.
  for (const SortCriterionRow& row : kSortCriteria) known = known || row.criterion == criterion;
  if (!known) return false;
  if (!BoundJob()) {
    QV_GENERAL_ERROR("CUserMessagesOrderMap::CreateSortingCriterionByID");
    return false;
  }
  // The same criterion over the same tree is already in force; returning here spares the rebuild
  // and leaves the page where it is.
  if (m_pSortCriterion && m_pSortCriterion->GetCriterionID() == criterion &&
      m_pSortCriterion->GetTreeID() == tree)
    return true;
  std::unique_ptr<CSortItem> sort = CreateSortItemByCriterion(criterion, tree);
  if (!sort) return false;
  // The new object is filled while the old order still answers GetFirstPosition and GetNextValue,
  // and is installed only when complete. A failure before this point leaves the current order
  // untouched.
  for (Position position = GetFirstPosition(); position;) sort->InsertItem(GetNextValue(position));
  InstallSortCriterion(std::move(sort));
  return true;
}

// The search includes `message` itself, which is returned if it is not marked. A message the view
// lacks, a missing scroll bar or a page reaching the end gives the null value.
DaValue CUserMessagesOrderMap::GetFirstHiddenItemFrom(const DaValue& message) const {
  const CScrollCollectionBar* bar = m_ScrollBarPtr.Peek();
  for (Position position = PositionOf(message); bar && position;) {
    const DaValue& value = GetNextValue(position);
    if (!bar->IsMarked(value)) return value;
  }
  return DaValue();
}

// Counts on from the page's first message: if that has index 20, the third message of the page
// gets 22. The page is taken as one unbroken run of marked messages, so the first unmarked one
// ends the search with -1. Null values are stepped over without being counted.
int64_t CUserMessagesOrderMap::GetVisibleIndexOfItem(const DaValue& message) const {
  CScrollCollectionBar* bar = m_ScrollBarPtr.Peek();
  if (!message.IsNotNull() || !bar) return -1;
  const DaValue first = bar->GetFirstVisibleItem();
  if (!bar->IsMarked(first)) return -1;
  int64_t index = static_cast<int64_t>(bar->m_nFirstVisibleIndex);
  const ValueOrderKey wanted = OrderKeyOf(message);
  for (Position position = PositionOf(first); position;) {
    const DaValue& value = GetNextValue(position);
    if (!value.IsNotNull()) continue;
    if (!bar->IsMarked(value)) return -1;
    if (OrderKeyOf(value) == wanted) return index;
    ++index;
  }
  return -1;
}

void CUserMessagesOrderMap::SelectAllItems() {
  // The messages are copied out first, because selecting them fires events whose handlers may
  // change the view in the middle of a walk.
  std::vector<DaValue> messages;
  for (Position position = GetFirstPosition(); position;)
    messages.push_back(GetNextValue(position));
  InGroupSelection([&] {
    for (const DaValue& message : messages)
      if (CUserMessage* held = LiveMessage(message)) held->SetSelectedState(true, false);
  });
}

void CUserMessagesOrderMap::InvertSelection() {
  std::vector<DaValue> messages;
  for (Position position = GetFirstPosition(); position;)
    messages.push_back(GetNextValue(position));
  // One pass number is drawn for the whole run and handed to every message in it.
  const uint16_t pass = NextSelectionPass();
  InGroupSelection([&] {
    for (const DaValue& message : messages)
      if (CUserMessage* held = LiveMessage(message)) held->InvertSelectionState(pass, false);
  });
}

void CUserMessagesOrderMap::DeselectAllItems() {
  InGroupSelection([&] {
    // The loop has no counter: it ends because each deselected message leaves the set through
    // TrackSelection. A front entry that is dead or does not change would stay there, so it breaks
    // off instead of turning forever.
    while (m_SelectedItems.Size() > 0) {
      CUserMessage* held = LiveMessage(m_SelectedItems.InOrder().front());
      // Its selection event takes the entry out of the set.
      if (!held || !held->SetSelectedState(false, false)) break;
    }
  });
}

void CUserMessagesOrderMap::AlternativeSelected(const CID& choice) {
  // Works on a copy, since an item's answer to the choice may change the selection and with it the
  // list being walked.
  const std::list<DaValue> selected = m_SelectedItems.InOrder();
  for (const DaValue& message : selected)
    if (CFunc* item = MessageItem(LiveObjectOf(message)))
      Invoke1(item, M_AlternativeSelected, PR_Def, DaValue(choice));
  m_SelectedStatus = choice;
}

CID CUserMessagesOrderMap::GetSelectedStatus() {
  CID status = NullCID;
  // The null key stands for "no winner yet", so the first winner found becomes the candidate and
  // every later one must equal it. Winners A, A, B stop at the third message with the null key.
  // Messages without an item are passed over.
  for (const DaValue& message : m_SelectedItems.InOrder()) {
    CFunc* item = MessageItem(LiveObjectOf(message));
    if (!item) continue;
    const CID winner = WinningActionAsID(item);
    if (status.IsNull()) {
      status = winner;
    } else if (winner != status) {
      status = NullCID;
      break;
    }
  }
  m_SelectedStatus = status;
  return status;
}
