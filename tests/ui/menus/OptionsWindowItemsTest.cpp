// The options window's list entries over option trees laid out as the window
// lays out its filter, group and error pages, with probes for the button
// handlers and the window.
#include <gtest/gtest.h>

#include "engine/solution/WindowOpener.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AdminSettings.h"
#include "settings/options/OptionRecord.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/FolderRun.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/ScopedGlobalObject.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/OptionsWindowItems.h"
#include "ui/options/OptionKeys.h"

namespace qv::test {
namespace {

// Runs each entry against an option tree built by hand and checks what it does to the tree and to
// the callback probes. An entry learns its place from m_SenderNodePtr, so a test picks a node,
// attaches it with OnNode and calls ExecuteWhenAllowed. The probes stand in for the button
// handlers and the window; they count their calls and can run a lambda over the argument list. The
// window reaches an entry either as the global object C_COptionHandle or as a CWPtr given to the
// item.
bool Calls(const DaValueList& in, const CID& method) {
  for (const DaValue& value : in)
    if (value.IsKeyEqual(method)) return true;
  return false;
}

// The parent creates the node, so it is already among ChildNodes() on return. The order of the
// calls gives the indexes by which the tests find nodes again.
COptionNodePtr Child(COptionNode& parent, std::string_view name, int32_t type = 0) {
  return parent.CreateChildNode(COptionNode::ClassKey(), name, type, NullCID, NullCID, "");
}

// A page with a filter list of two entries, its add button and its "more" node.
struct FilterPage {
  // The member initialisers below have run before this body, so the list, the button and both
  // probes exist. Each entry gets "menu" at index 0 and "delete" at index 1, and the first test
  // relies on these positions.
  FilterPage() {
    for (const char* name : {"first", "second"}) {
      const COptionNodePtr entry = Child(*list.Peek(), name);
      Child(*entry.Peek(), "menu", 30);
      const COptionNodePtr remove = Child(*entry.Peek(), "delete", kNodeTypeButton);
      // Both entries share this one probe, so a count of calls does not tell whose button was
      // pressed; the test has to compare the node passed in.
      remove->SetClickHandler(deleted.Peek());
    }
    addButton->SetClickHandler(added.Peek());
  }

  // Must stay the first member: the list, the button and "more" are created under it while the
  // later members are initialised.
  COptionNodePtr page = MakeNewObject<COptionNode>();
  COptionNodePtr list = Child(*page.Peek(), "PermitionFilter");
  COptionNodePtr addButton = Child(*page.Peek(), "add", kNodeTypeButton);
  COptionNodePtr more = Child(*page.Peek(), "more");
  CTTPtr<CCallbackProbe> deleted = MakeNewObject<CCallbackProbe>();
  CTTPtr<CCallbackProbe> added = MakeNewObject<CCallbackProbe>();
};

// Makes an entry as if it had been opened from the given node. An empty pointer is accepted and
// gives an entry without a place in the tree.
template <typename Item>
CTTPtr<Item> OnNode(const COptionNodePtr& node) {
  CTTPtr<Item> item = menus::NewItem<Item>();
  item->m_SenderNodePtr = node;
  return item;
}

TEST(OptionsWindowItems, TheFilterEntriesPressTheirButtonsAndDeleteAllEmptiesTheList) {
  const ScopedShippedTexts texts;
  const ScopedErrorContext errors;
  FilterPage filters;
  // The "menu" node of the second entry. Using the second one shows that the item finds the button
  // beside its own node and not simply the first in the list.
  COptionNodePtr secondMenu = filters.list->ChildNodes()[1]->ChildNodes()[0];
  filters.deleted->m_OnCall = [&](DaValueList& in, DaValueList&) {
    EXPECT_EQ(in[0].GetPtr(), filters.list->ChildNodes()[1]->ChildNodes()[1].Peek());
  };
  OnNode<CMenuItemDeleteFilter>(secondMenu)->ExecuteWhenAllowed();
  EXPECT_EQ(filters.deleted->m_nCalls, 1) << "the entry's own delete button";

  OnNode<CMenuItemAddNewFilter>(filters.more)->ExecuteWhenAllowed();
  EXPECT_EQ(filters.added->m_nCalls, 1);

  EXPECT_EQ(GetCollectionFiltersFromMoreNode(filters.more.Peek()).Peek(), filters.list.Peek());
  CTTPtr<CCallbackProbe> window = MakeNewObject<CCallbackProbe>();
  {
    // The window is registered for this block only, so the second run of the entry below finds
    // none.
    const ScopedGlobalObject shown(C_COptionHandle, window.Peek());
    OnNode<CMenuItemDeleteAllFilters>(filters.more)->ExecuteWhenAllowed();
  }
  EXPECT_TRUE(filters.list->ChildNodes().empty()) << "no question asked";
  EXPECT_EQ(window->m_nCalls, 1) << "the window redraws the list";
  // The list is already empty here, and the count stays at the 1 left by the run inside the block.
  OnNode<CMenuItemDeleteAllFilters>(filters.more)->ExecuteWhenAllowed();
  EXPECT_EQ(window->m_nCalls, 1) << "without the window nothing is redrawn";
  EXPECT_FALSE(errors.HasError());

  // Comes after the check for no errors, so the error seen next can only stem from the missing
  // sender node.
  OnNode<CMenuItemDeleteFilter>(COptionNodePtr())->ExecuteWhenAllowed();
  EXPECT_TRUE(errors.HasError());
}

TEST(OptionsWindowItems, RenameTakesOnlyANonEmptyAnswerAndRemoveAsksNothing) {
  const ScopedErrorContext errors;
  COptionNodePtr groups = MakeNewObject<COptionNode>();
  COptionNodePtr team = Child(*groups.Peek(), "Team");
  COptionNodePtr menuNode = Child(*team.Peek(), "menu", 30);
  std::string answer;
  int updates = 0;
  CTTPtr<CCallbackProbe> window = MakeNewObject<CCallbackProbe>();
  // One probe plays every window method, told apart by the method key in the argument list. The
  // answer is captured by reference, so assigning to it later changes what the next dialog
  // returns.
  window->m_OnCall = [&](DaValueList& in, DaValueList& out) {
    if (Calls(in, M_UpdateNode)) ++updates;
    if (Calls(in, M_CreateDialogToChangeString)) out.SetDef(DaValue(NewStringObject(answer)));
  };
  const auto rename = [&] {
    CTTPtr<CMenuItemRenameGroup> item = OnNode<CMenuItemRenameGroup>(menuNode);
    item->m_OptionWndWPtr = CWPtr(window.Peek());
    item->ExecuteWhenAllowed();
  };
  // An empty answer must stop the item before both the renaming and the redraw, so the name and
  // the count are checked together.
  answer = "";
  rename();
  EXPECT_EQ(team->NameText(), "Team");
  EXPECT_EQ(updates, 0);
  answer = "Crew";
  rename();
  EXPECT_EQ(team->NameText(), "Crew");
  EXPECT_EQ(updates, 1);

  CTTPtr<CMenuItemRemoveGroup> remove = OnNode<CMenuItemRemoveGroup>(menuNode);
  remove->m_OptionWndWPtr = CWPtr(window.Peek());
  remove->ExecuteWhenAllowed();
  EXPECT_TRUE(groups->ChildNodes().empty());
  // The count goes from 1, left by the rename to "Crew", to 2: the removal asks for one more
  // redraw.
  EXPECT_EQ(updates, 2);
  EXPECT_FALSE(errors.HasError());
}

TEST(OptionsWindowItems, AddJobNamesTheJobAndTheErrorGroupEntryPassesItsNumber) {
  const ScopedShippedTexts texts;
  const ScopedErrorContext errors;
  FolderRun run;
  // Holds a null object under the administrator settings' key for the length of the test.
  const ScopedGlobalObject adminSettings(CAdminSettings::ClassKey(), nullptr);
  CTTPtr<CCallbackProbe> window = MakeNewObject<CCallbackProbe>();
  DaValue addedJob;
  window->m_OnCall = [&](DaValueList& in, DaValueList&) {
    if (const DaValue* job = in.FindByKey(PR_Value)) addedJob = *job;
  };
  COptionNodePtr group = MakeNewObject<COptionNode>();
  CTTPtr<CMenuItemPopup> popup = menus::NewItem<CMenuItemPopup>();
  // The first entry carries a job, the second an empty pointer, which stands for all jobs. They
  // are found again in m_Items in the order of appending.
  ASSERT_TRUE(AppendMenuItemOfClass<CMenuItemAddAssocToGroup>(*popup.Peek(), CWPtr(window.Peek()),
                                                              group, CWPtr(run.job.Peek())));
  ASSERT_TRUE(AppendMenuItemOfClass<CMenuItemAddAssocToGroup>(*popup.Peek(), CWPtr(window.Peek()),
                                                              group, CWPtr()));
  EXPECT_EQ(popup->m_Items[0]->Caption(), "Photos");
  // The entry without a job runs first, while the window's count is still 0; the other order would
  // hide a wrong call.
  popup->m_Items[1]->ExecuteWhenAllowed();
  EXPECT_EQ(window->m_nCalls, 0) << "the entry for all jobs does nothing";
  popup->m_Items[0]->ExecuteWhenAllowed();
  EXPECT_EQ(addedJob.GetPtr(), run.job.Peek());

  COptionNodePtr errorList = MakeNewObject<COptionNode>();
  CTTPtr<CCallbackProbe> handler = MakeNewObject<CCallbackProbe>();
  errorList->SetClickHandler(handler.Peek());
  // No group has the number -1, and neighbouring rows differ, so a handler that is not called
  // leaves a value that fails the comparison.
  int64_t passed = -1;
  handler->m_OnCall = [&](DaValueList& in, DaValueList&) { passed = in[1].GetInt(); };
  // Groups 1 and 16 have captions of their own, while 0 and 17 fall back to the unspecified one.
  // The number is still passed on unchanged: 17 arrives as 17 although its caption is the general
  // one.
  const struct {
    uint32_t group;
    const char* captionKey;
  } cases[] = {{1, "eh_file_not_found"},
               {16, "eh_cant_create_item"},
               {0, "eh_unspecified_group"},
               {17, "eh_unspecified_group"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    CTTPtr<CMenuItemAddNewErrorGroup> entry = menus::NewItem<CMenuItemAddNewErrorGroup>();
    // Asserted, since the caption and the press below both need the node and number given here.
    ASSERT_EQ(entry->Initialize(errorList, c.group), 1);
    EXPECT_EQ(entry->Caption(), GetLocText(CID(c.captionKey)));
    entry->ExecuteWhenAllowed();
    EXPECT_EQ(passed, c.group);
  }
  EXPECT_FALSE(errors.HasError());
}

}  // namespace
}  // namespace qv::test
