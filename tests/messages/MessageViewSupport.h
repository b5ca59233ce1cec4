// Fake engine items for the message collections, views, generators and sort
// orders: items with the members the views read, folders of them, queries
// that answer names, characteristics and the find criterion from tables, and
// messages that stand for items.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/FuncWEvents.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/MemberKinds.h"
#include "messages/MessageItems.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"
#include "messages/UserMessages.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/ErrorTestSupport.h"

inline constexpr CID M_AlternativeSelected("M_AlternativeSelected");

// An engine item as the views read it; "M_AlternativeSelected" records the choice.
class CFakeItem : public CFuncWEvents {
  QV_DECLARE_CLASS(CFakeItem, CFuncWEvents)
 public:
  void MAlternativeSelected(DaValueList& in, DaValueList&) {
    choices.push_back(in.LookupByKey(PR_Def).GetKey());
  }

  DaValue m_DaWinner;
  int32_t m_WinnerAuthority = 0;
  int32_t m_ProperWinnerAuthority = 0;
  int32_t m_UserSelectAuthority = 0;
  DaValue m_DaProperWinner;
  CWPtr m_ParentSolutionPtr;
  CSPtr m_SlnDoChildrenSyncPtr;
  CWPtr m_SyncItemMessagePtr;
  std::vector<CID> choices;
};

// The children controller of a folder item: its children by key.
class CFakeChildren : public CFuncWEvents {
  QV_DECLARE_CLASS(CFakeChildren, CFuncWEvents)
 public:
  CWPtr m_ParentSolutionPtr;
  CSPtr m_ChildrenMapPtr;
};

// A job as the views read it: its settings, its super trees and its ID.
class CFakeJob : public CFuncWEvents {
  QV_DECLARE_CLASS(CFakeJob, CFuncWEvents)
 public:
  void MGetAssocID(DaValueList&, DaValueList& out) { out.SetDef(DaValue(m_AssocID)); }

  CSPtr m_Settings;
  CSPtr m_SuperTreesPtr;
  CID m_AssocID;
};

// Answers from its tables while it lives.
class FakeItemQueries : public qv::IMessageItemQueries {
 public:
  FakeItemQueries() : m_pPrevious(qv::SetMessageItemQueries(this)) {}
  ~FakeItemQueries() override { qv::SetMessageItemQueries(m_pPrevious); }
  FakeItemQueries(const FakeItemQueries&) = delete;
  FakeItemQueries& operator=(const FakeItemQueries&) = delete;

  bool NameFromRoot(CFunc* item, std::string& name) override {
    const auto found = names.find(item);
    if (found == names.end()) return false;
    name = found->second;
    return true;
  }
  bool CharacteristicsInTree(CFunc* item, CFunc* tree,
                             qv::ItemCharacteristicsFacts& facts) override {
    const auto found = characteristics.find({item, tree});
    if (found == characteristics.end()) return false;
    facts = found->second;
    return true;
  }
  CSPtr FindCriterion(CFunc* job) override {
    const auto found = criteria.find(job);
    return found == criteria.end() ? CSPtr() : found->second;
  }
  bool MatchesFilterDefinition(CFunc* item, CFunc* definition) override {
    return matching.contains({item, definition});
  }

  std::map<CFunc*, std::string> names;
  std::map<std::pair<CFunc*, CFunc*>, qv::ItemCharacteristicsFacts> characteristics;
  std::map<CFunc*, CSPtr> criteria;
  std::set<std::pair<CFunc*, CFunc*>> matching;

 private:
  qv::IMessageItemQueries* m_pPrevious;
};

// A message of the job (none for a message of no job) with a text.
inline CTTPtr<CUserMessage> NewJobMessage(CFunc* job, const char* text, int32_t severity = 7000) {
  CTTPtr<CUserMessage> message = MakeNewObject<CUserMessage>();
  message->m_Severity = severity;
  Invoke1(message.Peek(), M_AddError, EATTR_MSG_TXT, qv::test::StringValue(text));
  if (job) message->LSet(m_SlnDoAssocSyncWPtr, DaValue::Weak(job));
  return message;
}

// The message of an item: it stands for the item, and the item knows it.
inline CTTPtr<CUserMessage> NewItemMessage(CFunc* job, CFakeItem* item, const char* text) {
  CTTPtr<CUserMessage> message = NewJobMessage(job, text);
  message->LSet(m_SolutionWPtr, DaValue::Weak(item));
  item->m_SyncItemMessagePtr.Assign(message.Peek());
  return message;
}

// Hangs the child below the folder item, through a children controller.
inline void AddChild(CFakeItem* folder, const CTTPtr<CFakeItem>& child) {
  if (!folder->m_SlnDoChildrenSyncPtr) {
    CTTPtr<CFakeChildren> children = MakeNewObject<CFakeChildren>();
    children->m_ParentSolutionPtr.Assign(folder);
    children->m_ChildrenMapPtr = CreateObjectByClassKey(CUnivMap::ClassKey());
    folder->m_SlnDoChildrenSyncPtr = children;
  }
  CFunc* children = folder->m_SlnDoChildrenSyncPtr.Get();
  child.Peek()->m_ParentSolutionPtr.Assign(children);
  static_cast<CFakeChildren*>(children)->m_ChildrenMapPtr->LSet(DaValue::Weak(child.Peek()),
                                                                DaValue(child));
}

// The message's text, "<none>" for the null value.
inline std::string MessageText(const DaValue& message) {
  return message.IsObject() ? TextOf(InvokeGet(message.GetPtr(), M_GetMessageText)) : "<none>";
}

// The item events of a collection or a view as "<event> <message text>",
// "-" for an event without its message.
struct ItemEventJournal {
  explicit ItemEventJournal(CFunc* source) {
    probe = MakeProbe([this](DaValueList& in, DaValueList&) {
      const DaValue* item = in.FindByKey(PR_Item);
      for (const auto& [event, name] : kEvents)
        if (in.Last().IsKeyEqual(event))
          events.push_back(name + (item ? " " + MessageText(*item) : std::string(" -")));
    });
    for (const auto& [event, name] : kEvents) AddEventHandler(source, event, probe.Peek());
  }
  static inline const std::pair<CID, std::string> kEvents[] = {
      {M_OnNewItem, "M_OnNewItem"},
      {M_OnBeforeRemoveItem, "M_OnBeforeRemoveItem"},
      {M_OnRemoveItem, "M_OnRemoveItem"},
      {M_OnChangeItem, "M_OnChangeItem"},
      {M_OnSelectItem, "M_OnSelectItem"}};
  CTTPtr<CCallbackProbe> probe;
  std::vector<std::string> events;
};
