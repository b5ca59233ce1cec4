/*
 * Finds the engine item behind a message, reads its fields by member key and walks from it to its
 * folder. Questions that need the engine go through one replaceable queries object, which at first
 * is a stand-by that knows nothing. The walk goes from MessageItem to ChildrenHolding to
 * FolderOwning, and each step accepts null, so calls can be chained untested.
 */
#include "messages/MessageItems.h"

#include <utility>

#include "framework/core/CachedCast.h"
#include "framework/core/Func.h"
#include "framework/core/Globals.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"

namespace qv {
namespace {

class NoItemQueries final : public IMessageItemQueries {
 public:
  bool NameFromRoot(CFunc*, std::string&) override { return false; }
  bool CharacteristicsInTree(CFunc*, CFunc*, ItemCharacteristicsFacts&) override { return false; }
  CSPtr FindCriterion(CFunc*) override { return CSPtr(); }
  bool MatchesFilterDefinition(CFunc*, CFunc*) override { return false; }
};

// The criterion fetched once, each item asked through the queries.
class CriterionSearch final : public IFindSearch {
 public:
  CriterionSearch(IMessageItemQueries& queries, CSPtr criterion)
      : m_Queries(queries), m_Criterion(std::move(criterion)) {}
  bool Matches(CFunc* item) override {
    return m_Queries.MatchesFilterDefinition(item, m_Criterion.Get());
  }

 private:
  // A reference only: the queries object must outlive the search.
  IMessageItemQueries& m_Queries;
  CSPtr m_Criterion;
};

NoItemQueries g_noQueries;
// Never null, as SetMessageItemQueries puts g_noQueries in for null, so MessageItemQueries can
// dereference it untested.
IMessageItemQueries* g_queries = &g_noQueries;

}  // namespace

std::unique_ptr<IFindSearch> IMessageItemQueries::StartFindSearch(CFunc* job) {
  CSPtr criterion = FindCriterion(job);
  if (!criterion) return nullptr;
  return std::make_unique<CriterionSearch>(*this, std::move(criterion));
}

IMessageItemQueries* SetMessageItemQueries(IMessageItemQueries* queries) {
  return std::exchange(g_queries, queries ? queries : &g_noQueries);
}

IMessageItemQueries& MessageItemQueries() { return *g_queries; }

}  // namespace qv

namespace {
constexpr CID m_ParentSolutionPtr("m_ParentSolutionPtr");
}  // namespace

CFunc* LiveObjectOf(const DaValue& value) {
  return LiveCast<CFunc>(value.GetPtr());
}

CID ObjectIdOf(const DaValue& value) {
  CFunc* object = LiveObjectOf(value);
  return object ? CID(CThreadGlobals::Instance().FuncToID(object)) : NullCID;
}

CFunc* MessageItem(CFunc* message) {
  // A CUserMessage gives its item entry directly; another object is asked by member key.
  if (const auto* held = CachedCast<CUserMessage>(message)) return LiveObjectOf(held->ItemEntry());
  return message ? LiveObjectOf(message->GetMember(m_SolutionWPtr)) : nullptr;
}

int32_t ItemInt32(CFunc* item, const CID& member) {
  // A wider value keeps only its low 32 bits.
  return item ? static_cast<int32_t>(item->GetMember(member).GetInt()) : 0;
}

CFunc* ChildrenHolding(CFunc* item) {
  return item ? LiveObjectOf(item->GetMember(m_ParentSolutionPtr)) : nullptr;
}

// The same member key leads from an item to its controller and from the controller to its parent.
// The parent counts as the owning folder only if its m_SlnDoChildrenSyncPtr names this controller
// in return.
CFunc* FolderOwning(CFunc* children) {
  CFunc* folder = children ? LiveObjectOf(children->GetMember(m_ParentSolutionPtr)) : nullptr;
  // The job above the root item holds no children controller of its own.
  if (!folder || folder->GetMember(m_SlnDoChildrenSyncPtr).GetPtr() != children) return nullptr;
  return folder;
}

CID WinningActionAsID(CFunc* item) { return item ? item->GetMember(m_DaWinner).GetKey() : NullCID; }
