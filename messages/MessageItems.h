// What the message views, generators and sort orders learn of the engine item
// a message stands for (its entry "m_SolutionWPtr"). Fields of the item are
// read by member key; what takes the engine's own reckoning (names, item
// characteristics, the find window's criterion and the filter match) comes
// through the queries the engine installs when the library loads. Until it
// does, every item is nameless, has no characteristics and is never found.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/core/DaValue.h"

inline constexpr CID m_DaWinner("m_DaWinner");
inline constexpr CID m_WinnerAuthority("m_WinnerAuthority");
inline constexpr CID m_ProperWinnerAuthority("m_ProperWinnerAuthority");
inline constexpr CID m_UserSelectAuthority("m_UserSelectAuthority");
inline constexpr CID m_DaProperWinner("m_DaProperWinner");

namespace qv {

// An item's characteristics in one folder tree of its job.
struct ItemCharacteristicsFacts {
  bool missing = false;
  bool folder = false;
  uint64_t lastWriteTime = 0;  // file time
  uint64_t size = 0;
};

// The job's find criterion read once for a walk over many of its items.
class IFindSearch {
 public:
  virtual ~IFindSearch() = default;
  virtual bool Matches(CFunc* item) = 0;
};

class IMessageItemQueries {
 public:
  virtual ~IMessageItemQueries() = default;
  // The item's name from the job's root; false when it has none.
  virtual bool NameFromRoot(CFunc* item, std::string& name) = 0;
  // False when the item has no characteristics in the super tree.
  virtual bool CharacteristicsInTree(CFunc* item, CFunc* superTree,
                                     ItemCharacteristicsFacts& facts) = 0;
  // The filter definition made of the text typed in the find window of the
  // job; none when nothing was typed.
  virtual CSPtr FindCriterion(CFunc* job) = 0;
  // Whether the item passes one filter definition.
  virtual bool MatchesFilterDefinition(CFunc* item, CFunc* definition) = 0;
  // The test of items against the job's find criterion as it is now; null
  // when there is no criterion. The criterion must not change while it lives.
  virtual std::unique_ptr<IFindSearch> StartFindSearch(CFunc* job);
};

// Null puts back the queries that know nothing. Answers the queries replaced.
IMessageItemQueries* SetMessageItemQueries(IMessageItemQueries* queries);
IMessageItemQueries& MessageItemQueries();

}  // namespace qv

// The live object a value refers to; null for none or a destroyed one.
CFunc* LiveObjectOf(const DaValue& value);
// The object ID of the live object a value refers to, registered on first
// use; the null key for none.
CID ObjectIdOf(const DaValue& value);
// The live item the message stands for; null when it stands for none.
CFunc* MessageItem(CFunc* message);
// A 32-bit member of the item; 0 when it has none.
int32_t ItemInt32(CFunc* item, const CID& member);
// The children controller that holds the item; null outside a tree.
CFunc* ChildrenHolding(CFunc* item);
// The folder item whose children the controller holds; null for the
// controller of the job's root item. Items of one folder share the answer.
CFunc* FolderOwning(CFunc* children);
// The item's winner as a 16-byte ID; the null key when it has none.
CID WinningActionAsID(CFunc* item);
