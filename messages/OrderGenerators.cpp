/*
 * Decides, message by message, whether an ordered view admits a message: nonzero lets it in, 0
 * keeps it out. Each override runs the base class's job test first; passing it also means that the
 * value holds a live object, which is why the overrides then use GetPtr() without a check. What
 * follows reads the message's entries, its error or the item it stands for. Only the find
 * generator keeps working state between calls: from BeginWalk to EndWalk it reuses one search and
 * one verdict per children controller, while outside a walk it works out both afresh for each
 * message.
 */
#include "messages/OrderGenerators.h"

#include "framework/core/CachedCast.h"
#include "framework/core/Keys.h"
#include "framework/errors/GeneralError.h"
#include "messages/MessageItems.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"

QV_REGISTER_CLASS(CUserMessagesOrderGenerator)
QV_REGISTER_CLASS(CSeverityOrderGenerator)
QV_REGISTER_CLASS(CProgressAssociationOrderGenerator)
QV_REGISTER_CLASS(CUSISOrderGenerator)
QV_REGISTER_CLASS(CAuthorityOrderGenerator)
QV_REGISTER_CLASS(CNotAvailableOrderGenerator)
QV_REGISTER_CLASS(CAutomaticallyRetryOrderGenerator)
QV_REGISTER_CLASS(CUserActionOrderGenerator)
QV_REGISTER_CLASS(CFindOrderGenerator)

namespace {

constexpr CID WIN_NO_SYNC("WIN_NO_SYNC");
constexpr CID WIN_HIDE("WIN_HIDE");
constexpr CID WIN_REMOVE_ALL("WIN_REMOVE_ALL");

// A folder's own choice made with at least this authority hides what is in
// it from the find view; the automatic choice of the exclusion filters does not.
constexpr int32_t kFolderChoiceAuthority = 1536;
constexpr int32_t kFilterAuthority = 2147481425;

// Items of a folder that is not synchronised, hidden or removed by a choice
// of that weight.
bool IsInHiddenFolder(CFunc* folder) {
  const int32_t authority = ItemInt32(folder, m_ProperWinnerAuthority);
  // The filter value lies far above the limit and so needs its own test: 1535 is too weak, 1536
  // counts, 2147481425 does not.
  if (authority < kFolderChoiceAuthority || authority == kFilterAuthority) return false;
  const CID winner = folder->GetMember(m_DaProperWinner).GetKey();
  return winner == WIN_NO_SYNC || winner == WIN_HIDE || winner == WIN_REMOVE_ALL;
}

// The job's root item, held by no folder, is never found.
bool IsSearchedFolder(CFunc* folder) { return folder && !IsInHiddenFolder(folder); }

std::unique_ptr<qv::IFindSearch> StartSearch(const DaValue& job) {
  CFunc* live = LiveObjectOf(job);
  return live ? qv::MessageItemQueries().StartFindSearch(live) : nullptr;
}

}  // namespace

int CUserMessagesOrderGenerator::FilterNewItem(const DaValue& message) {
  CFunc* candidate = LiveObjectOf(message);
  if (!candidate) {
    QV_GENERAL_ERROR("CUserMessagesOrderGenerator::FilterNewItem");
    return 0;
  }
  if (m_DaAssoc.IsTrue()) return 1;
  // A CUserMessage is asked for its job directly; other objects are compared by the job entry they
  // carry.
  if (const auto* held = CachedCast<CUserMessage>(candidate))
    return held->JobEntry() == m_DaAssoc ? 1 : 0;
  return candidate->GetMember(m_SlnDoAssocSyncWPtr) == m_DaAssoc ? 1 : 0;
}

int CSeverityOrderGenerator::FilterNewItem(const DaValue& message) {
  if (!CUserMessagesOrderGenerator::FilterNewItem(message)) return 0;
  const auto* userMessage = dynamic_cast<const CUserMessage*>(message.GetPtr());
  // An object of another class has no severity to compare and is refused, however wide the range
  // is.
  if (!userMessage) return 0;
  return m_nMinSeverity <= userMessage->m_Severity && userMessage->m_Severity <= m_nMaxSeverity;
}

int CUSISOrderGenerator::FilterNewItem(const DaValue& message) {
  if (!CUserMessagesOrderGenerator::FilterNewItem(message)) return 0;
  CFunc* entries = message.GetPtr();
  // This entry is required even when no state is set, so an unset m_DaUSIS still does not admit
  // every message of the job.
  if (!entries->GetMember(m_SolutionWPtr).IsNotNull()) return 0;
  if (!m_DaUSIS.IsNotNull()) return 1;
  return entries->GetMember(ATTR_USIS) == m_DaUSIS ? 1 : 0;
}

int CAuthorityOrderGenerator::FilterNewItem(const DaValue& message) {
  if (!CUserMessagesOrderGenerator::FilterNewItem(message)) return 0;
  CFunc* item = MessageItem(message.GetPtr());
  return item && ItemInt32(item, m_WinnerAuthority) <= m_nAuthority ? 1 : 0;
}

int CNotAvailableOrderGenerator::FilterNewItem(const DaValue& message) {
  if (!CUserMessagesOrderGenerator::FilterNewItem(message)) return 0;
  return message.GetPtr()->GetMember(ATTR_ERROR).IsTrue() ? 1 : 0;
}

int CAutomaticallyRetryOrderGenerator::FilterNewItem(const DaValue& message) {
  if (!CUserMessagesOrderGenerator::FilterNewItem(message)) return 0;
  const auto* userMessage = dynamic_cast<const CUserMessage*>(message.GetPtr());
  CStdError* error = userMessage ? userMessage->m_StdErrorPtr.Peek() : nullptr;
  return error && error->GetMember(EATTR_AUTOMATIC_RETRY_TXT).IsNotNull() ? 1 : 0;
}

int CUserActionOrderGenerator::FilterNewItem(const DaValue& message) {
  if (!CUserMessagesOrderGenerator::FilterNewItem(message)) return 0;
  CFunc* item = MessageItem(message.GetPtr());
  return item && ItemInt32(item, m_UserSelectAuthority) > 0 ? 1 : 0;
}

int CFindOrderGenerator::FilterNewItem(const DaValue& message) {
  if (!CUserMessagesOrderGenerator::FilterNewItem(message)) return 0;
  CFunc* item = MessageItem(message.GetPtr());
  // The folder test comes first, so a walk whose items all lie in unsearched folders never starts
  // a search.
  return item && IsSearched(ChildrenHolding(item)) && Matches(item) ? 1 : 0;
}

// Walks may nest, so they are counted and each call needs its EndWalk; only the outermost end
// drops what was read, and the next walk sees later changes to the criterion and the folders.
void CFindOrderGenerator::BeginWalk() { ++m_nWalks; }

void CFindOrderGenerator::EndWalk() {
  if (--m_nWalks > 0) return;
  m_pWalkSearch.reset();
  m_bWalkSearchStarted = false;
  m_WalkChildren.clear();
}

bool CFindOrderGenerator::IsSearched(CFunc* children) {
  if (m_nWalks == 0) return IsSearchedFolder(FolderOwning(children));
  if (!children) return false;
  // One lookup both finds a known controller and makes room for a new one; the folder's choice is
  // read only when the entry was added.
  auto [known, added] = m_WalkChildren.try_emplace(children);
  if (added) known->second = {CSPtr(children), IsSearchedFolder(FolderOwning(children))};
  return known->second.searched;
}

bool CFindOrderGenerator::Matches(CFunc* item) {
  if (m_nWalks > 0) {
    // Asked for at the first item that gets this far, as a single message would.
    if (!m_bWalkSearchStarted) m_pWalkSearch = StartSearch(m_DaAssoc);
    // Kept apart from the pointer because StartSearch may give none: that result is remembered
    // too, and the rest of the walk matches nothing without asking again.
    m_bWalkSearchStarted = true;
    return m_pWalkSearch && m_pWalkSearch->Matches(item);
  }
  const std::unique_ptr<qv::IFindSearch> search = StartSearch(m_DaAssoc);
  return search && search->Matches(item);
}
