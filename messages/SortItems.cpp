/*
 * Keeps the messages of a view sorted by a key taken from the item each one stands for. One
 * template serves all eight orders: a key maker supplies the key, a comparison gives the
 * direction, and a name gives the criterion ID. Each message has one node, owned by a hash index
 * and pointed to from a multimap; the node in turn remembers its multimap entry, so lookup,
 * removal and stepping to a neighbour need no search by key. Keys are not refreshed when an item
 * changes, so a message has to be removed and inserted again to take its new place.
 * CreateSortItemByCriterion picks the class from a table.
 */
#include "messages/SortItems.h"

#include <functional>
#include <map>
#include <unordered_map>

#include "framework/core/Globals.h"
#include "framework/core/SharedConstants.h"
#include "framework/errors/GeneralError.h"
#include "messages/MessageItems.h"
#include "platform/Text.h"

namespace {

// The names of the eight classes, whose name keys are the criterion IDs.
constexpr char kAscendingByWinner[] = "CAscendingSortItemByWinner";
constexpr char kDescendingByWinner[] = "CDescendingSortItemByWinner";
constexpr char kAscendingByName[] = "CAscendingSortItemByName";
constexpr char kDescendingByName[] = "CDescendingSortItemByName";
constexpr char kAscendingByTime[] = "CAscendingSortItemByTime";
constexpr char kDescendingByTime[] = "CDescendingSortItemByTime";
constexpr char kAscendingBySize[] = "CAscendingSortItemBySize";
constexpr char kDescendingBySize[] = "CDescendingSortItemBySize";

// `Order` ranks keys from the first message to the last.
template <typename KeyMaker, typename Order, const char* Name>
class CSortItemOf final : public CSortItem {
 public:
  // The tree ID is resolved once, here, and the object is held weakly: once it has died, keys are
  // made with a null super tree.
  explicit CSortItemOf(const CID& treeId)
      : m_TreeID(treeId), m_SuperTree(CThreadGlobals::Instance().IDToFunc(treeId.Bytes())) {}

  CID GetCriterionID() const override { return CID(Name); }
  CID GetTreeID() const override { return m_TreeID; }

  bool InsertItem(const DaValue& message) override {
    auto node = std::make_unique<Node>(message);
    // The key is fixed from here on. In the insertion below std::move is only a cast, so
    // lower_bound still reads the whole key before emplace_hint takes it over.
    Key key = KeyMaker::ToKey(message, LiveObjectOf(DaValue(m_SuperTree)));
    // Placed just before the first equal key, so it comes out first among them.
    node->where = m_Tree.emplace_hint(m_Tree.lower_bound(key), std::move(key), node.get());
    m_Index[OrderKeyOf(message)] = std::move(node);
    return true;
  }

  bool RemoveItem(const DaValue& message) override {
    const auto found = m_Index.find(OrderKeyOf(message));
    if (found == m_Index.end()) return false;
    // The node is taken out of the index first but kept alive in this local, because its iterator
    // is needed to erase the tree entry. Erasing by iterator also hits the right message among
    // equal keys, and works when the item's key has changed since insertion.
    const std::unique_ptr<Node> node = std::move(found->second);
    m_Index.erase(found);
    m_Tree.erase(node->where);
    return true;
  }

  void RemoveAll() override {
    m_Tree.clear();
    m_Index.clear();
  }

  // A position is the address of a message's node. It stays valid while other messages come and
  // go, and ends with its own message's removal or RemoveAll.
  Position GetFirstPosition() const override {
    return m_Tree.empty() ? nullptr : m_Tree.begin()->second;
  }
  Position GetLastPosition() const override {
    return m_Tree.empty() ? nullptr : std::prev(m_Tree.end())->second;
  }
  DaValue GetFirstItem() const override { return ValueOrNull(GetFirstPosition()); }
  DaValue GetLastItem() const override { return ValueOrNull(GetLastPosition()); }

  DaValue GetNextItem(const DaValue& message) const override {
    Position position = FindItem(message);
    // GetNext returns the message itself, which is dropped here; what counts is that it moves the
    // position on to the neighbour.
    if (position) GetNext(position);
    return ValueOrNull(position);
  }
  DaValue GetPrevItem(const DaValue& message) const override {
    Position position = FindItem(message);
    if (position) GetPrev(position);
    return ValueOrNull(position);
  }

  const DaValue& GetNext(Position& position) const override {
    if (!position) return NullValue;
    const Node* node = static_cast<const Node*>(position);
    const auto next = std::next(node->where);
    // The position is moved before returning, so a loop may remove the message it was just given
    // and carry on; the returned reference, however, lives only as long as that node.
    position = next == m_Tree.end() ? nullptr : next->second;
    return node->message;
  }
  const DaValue& GetPrev(Position& position) const override {
    if (!position) return NullValue;
    const Node* node = static_cast<const Node*>(position);
    position = node->where == m_Tree.begin() ? nullptr : std::prev(node->where)->second;
    return node->message;
  }
  const DaValue& GetAt(Position position) const override {
    return position ? static_cast<const Node*>(position)->message : NullValue;
  }

  Position FindItem(const DaValue& message) const override {
    const auto found = m_Index.find(OrderKeyOf(message));
    return found == m_Index.end() ? nullptr : found->second.get();
  }

  CID GetItemIDByIndex(int64_t index) const override {
    if (index < 0) return NullCID;
    Position position = GetFirstPosition();
    // Walks from the front, so the cost grows with the index. Messages whose object is gone count
    // as steps here, unlike in GetItemIndexByID.
    for (int64_t step = 0; position && step < index; ++step) GetNext(position);
    return position ? ObjectIdOf(GetAt(position)) : NullCID;
  }

  int64_t GetItemIndexByID(const CID& id) const override {
    int64_t index = 0;
    for (Position position = GetFirstPosition(); position;) {
      const DaValue& message = GetNext(position);
      // For A, a dead message and C, the index of C is 1, whereas GetItemIDByIndex reaches C at 2.
      if (!LiveObjectOf(message)) continue;
      if (ObjectIdOf(message) == id) return index;
      ++index;
    }
    return -1;
  }

  int CompareItems(const DaValue& a, const DaValue& b) const override {
    const Key first = KeyOf(a);
    const Key second = KeyOf(b);
    // Uses the tree's own comparison, so -1 means nearer the front whatever the direction: in a
    // descending order by size the larger file gives -1.
    const Order before;
    if (before(first, second)) return -1;
    return before(second, first) ? 1 : 0;
  }

 private:
  using Key = typename KeyMaker::Key;
  // Declared ahead because the two types need each other: the tree stores node pointers and the
  // node stores a tree iterator.
  struct Node;
  using Tree = std::multimap<Key, Node*, Order>;
  struct Node : CPositionNode {
    explicit Node(const DaValue& value) : message(value) {}
    DaValue message;
    // Multimap iterators stay valid until their own entry is erased, so this one can be kept for
    // the node's whole life.
    typename Tree::iterator where;
  };

  DaValue ValueOrNull(Position position) const { return position ? GetAt(position) : DaValue(); }

  Key KeyOf(const DaValue& message) const {
    // For key makers that allow it, the key stored at insertion is reused. Otherwise, and for
    // messages not in the index, the key is made from the item's present state, which may differ
    // from the one the message was sorted by.
    if constexpr (KeyMaker::kStoredKeyCompares)
      if (const auto found = m_Index.find(OrderKeyOf(message)); found != m_Index.end())
        return found->second->where->first;
    return KeyMaker::ToKey(message, LiveObjectOf(DaValue(m_SuperTree)));
  }

  // Owns the nodes; m_Tree only points to them, so every removal has to touch both.
  std::unordered_map<ValueOrderKey, std::unique_ptr<Node>, ValueOrderKeyHash> m_Index;
  Tree m_Tree;
  CID m_TreeID;
  CWPtr m_SuperTree;
};

using Ascending = std::less<>;
using Descending = std::greater<>;

// Gives every class a creator of the same signature, so that the table can hold them as plain
// function pointers.
template <typename SortItem>
std::unique_ptr<CSortItem> Make(const CID& treeId) {
  return std::make_unique<SortItem>(treeId);
}

// The winner pair runs the other way: its "ascending" order gives the greatest key first.
struct SortClass {
  CID criterion;
  std::unique_ptr<CSortItem> (*make)(const CID& treeId);
};
const SortClass kSortClasses[] = {
    {CID(kAscendingByWinner),
     Make<CSortItemOf<COrderedSyncItemByWinner, Descending, kAscendingByWinner>>},
    {CID(kDescendingByWinner),
     Make<CSortItemOf<COrderedSyncItemByWinner, Ascending, kDescendingByWinner>>},
    {CID(kAscendingByName), Make<CSortItemOf<COrderedSyncItemByName, Ascending, kAscendingByName>>},
    {CID(kDescendingByName),
     Make<CSortItemOf<COrderedSyncItemByName, Descending, kDescendingByName>>},
    {CID(kAscendingByTime),
     Make<CSortItemOf<COrderedSyncItemByModificationTime, Ascending, kAscendingByTime>>},
    {CID(kDescendingByTime),
     Make<CSortItemOf<COrderedSyncItemByModificationTime, Descending, kDescendingByTime>>},
    {CID(kAscendingBySize), Make<CSortItemOf<COrderedSyncItemBySize, Ascending, kAscendingBySize>>},
    {CID(kDescendingBySize),
     Make<CSortItemOf<COrderedSyncItemBySize, Descending, kDescendingBySize>>},
};

// The item's characteristics in the super tree; false without any. A message
// without an item is a reported failure of the key maker named.
bool ItemCharacteristics(const DaValue& message, CFunc* superTree, const char* keyMaker,
                         CFunc*& item, qv::ItemCharacteristicsFacts& facts) {
  // The item is handed back even when the result is false; COrderedSyncItemBySize needs it to tell
  // a message without an item from an item without characteristics.
  item = MessageItem(LiveObjectOf(message));
  if (!item) {
    // The line number is the same for both callers, so the key maker's name is what tells their
    // reports apart.
    AddGeneralErrorAt("MessageFuncs", __LINE__, keyMaker);
    return false;
  }
  return qv::MessageItemQueries().CharacteristicsInTree(item, superTree, facts);
}

}  // namespace

ValueOrderKey COrderedSyncItemByWinner::ToKey(const DaValue& message, CFunc*) {
  CFunc* item = MessageItem(LiveObjectOf(message));
  // Without an item the key is that of the null value, so such messages sort together; the super
  // tree plays no part.
  return OrderKeyOf(item ? item->GetMember(m_DaWinner) : DaValue());
}

std::u16string COrderedSyncItemByName::ToKey(const DaValue& message, CFunc*) {
  CFunc* item = MessageItem(LiveObjectOf(message));
  std::string name;
  if (!item || !qv::MessageItemQueries().NameFromRoot(item, name)) return {};
  // Keys compare by UTF-16 code unit, with no regard to language or case: "Z" (90) comes before
  // "a" (97).
  return qv::Utf8ToUtf16(name);
}

uint64_t COrderedSyncItemByModificationTime::ToKey(const DaValue& message, CFunc* superTree) {
  CFunc* item = nullptr;
  qv::ItemCharacteristicsFacts facts;
  if (!ItemCharacteristics(message, superTree, "COrderedSyncItemByModificationTime::ToKey", item,
                           facts))
    return 0;
  // A missing item shares 0 with items that have no characteristics, so in ascending order both
  // come before any item with a later time.
  return facts.missing ? 0 : facts.lastWriteTime;
}

uint64_t COrderedSyncItemBySize::ToKey(const DaValue& message, CFunc* superTree) {
  CFunc* item = nullptr;
  qv::ItemCharacteristicsFacts facts;
  // A false result has two meanings here: 0 when there is no item at all, 1 when the item has no
  // characteristics in the super tree.
  if (!ItemCharacteristics(message, superTree, "COrderedSyncItemBySize::ToKey", item, facts))
    return item ? 1 : 0;
  if (facts.missing) return 1;
  // The offset of 2 keeps files clear of the two reserved keys: an empty file gets 2 and one of 5
  // bytes gets 7, so ascending order gives folders, missing items, then files by size.
  return facts.folder ? 0 : facts.size + 2;
}

std::unique_ptr<CSortItem> CreateSortItemByCriterion(const CID& criterion, const CID& treeId) {
  for (const SortClass& sortClass : kSortClasses)
    if (sortClass.criterion == criterion) return sortClass.make(treeId);
  // An unknown criterion is not reported as an error; the caller has to check for the null
  // pointer.
  return nullptr;
}
