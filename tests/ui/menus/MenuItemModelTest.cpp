/*
 * Checks how menu items decide whether they may run, how popups are searched and filled, and what
 * the user command items send to their target. A recording target stands at the receiving end: an
 * item first asks it for a status, then sends its command, and the tests read back what was noted.
 * A second helper replaces the visible and enabled answers with plain fields, so the rule for
 * running can be tested without a target. Popups are filled through the append functions, whose
 * return value is checked apart from what they add.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/job/JobKeys.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"
#include "ui/menus/MenuAppend.h"

namespace {

// A command target: answers the status it is given and notes what it is asked
// to do, as "key" or "key=argument".
class CCommandTarget : public CStdFunc {
  QV_DECLARE_CLASS(CCommandTarget, CStdFunc)
 public:
  // Notes the query before answering, so a query without an answer is still counted. A null status
  // leaves the out list untouched, which is how a test plays a target that says nothing.
  void MGetUserCommandStatus(DaValueList& in, DaValueList& out) {
    asked.push_back(in.LookupByKey(PR_Def).GetKey().ToString());
    if (status.IsNotNull()) out.SetDef(status);
  }
  // The argument is added to the note only when it is an integer: key COMMAND_MODEL with 7 is
  // noted as "COMMAND_MODEL=7", while a missing or non-integer argument leaves the bare key.
  void MSetUserCommand(DaValueList& in, DaValueList&) {
    std::string done = in.LookupByKey(PR_Def).GetKey().ToString();
    const DaValue argument = in.LookupByKey(PR_Value);
    if (argument.IsInteger()) done += "=" + std::to_string(argument.GetInt());
    commands.push_back(done);
  }
  void MSelectAssoc(DaValueList& in, DaValueList&) {
    commands.push_back("select=" + std::to_string(in.LookupByKey(PR_Def).GetInt()));
  }

  // Null until a test sets it, which means no answer.
  DaValue status;
  std::vector<std::string> asked;
  std::vector<std::string> commands;
};

// An item of any state the rule meets.
class CRuleItem : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CRuleItem, CMenuItemDescrBase)
 public:
  int IsVisible() override { return visible; }
  int IsEnabled() override { return enabled; }
  void ExecuteImpl() override { ++executed; }

  // The defaults let the item run, so only the command key is still needed.
  int visible = 1;
  int enabled = 1;
  int executed = 0;
};

}  // namespace

// The registered method names drop the leading M of the C++ names. The registrations stand at
// global scope, after the unnamed namespace that defines the class.
QV_REGISTER_CLASS(CCommandTarget)
QV_REGISTER_METHOD(CCommandTarget, GetUserCommandStatus)
QV_REGISTER_METHOD(CCommandTarget, SetUserCommand)
QV_REGISTER_METHOD(CCommandTarget, SelectAssoc)

namespace qv {
namespace {

constexpr CID kCommand("COMMAND_MODEL");

CTTPtr<CMenuItemPopup> NewPopup() { return menus::NewItem<CMenuItemPopup>(); }

TEST(MenuItemModel, AnItemRunsOnlyWithACommandKeyWhileVisibleAndEnabled) {
  const struct {
    bool command;
    int visible;
    int enabled;
    int executed;
  } cases[] = {
      {true, 1, 1, 1}, {false, 1, 1, 0}, {true, 0, 1, 0}, {true, 1, 0, 0}, {true, 0, 0, 0},
  };
  // Each row builds a new item, so the count of runs starts at 0 and an item that was refused is
  // told from one that ran once.
  for (const auto& c : cases) {
    CTTPtr<CRuleItem> item = menus::NewItem<CRuleItem>();
    if (c.command) item->m_UserCommandID = kCommand;
    item->visible = c.visible;
    item->enabled = c.enabled;
    item->ExecuteWhenAllowed();
    EXPECT_EQ(item->executed, c.executed) << c.command << c.visible << c.enabled;
  }
}

TEST(MenuItemModel, APopupFindsItselfFirstThenItsItemsDepthFirst) {
  CTTPtr<CMenuItemPopup> root = NewPopup();
  AppendMenuItemOfClass<CMenuItemPopup>(*root.Peek());
  auto* inner = static_cast<CMenuItemPopup*>(GetLastMenuItem(*root.Peek()));
  // Gives the inner popup a key of its own. The popup class key finds the root first, so the inner
  // one could not be told apart by it.
  inner->m_UserCommandID = CID("MENU_INNER");
  const CSPtr caption = NewStringObject("x");
  AppendUserCommandMenuItem(*inner, CWPtr(), kCommand, caption);
  CMenuItemDescrBase* deep = GetLastMenuItem(*inner);
  // The same key as the item inside the inner popup, but later in depth-first order. A search that
  // looked at the root's direct items first would return this one instead of the deep one.
  AppendUserCommandMenuItem(*root.Peek(), CWPtr(), kCommand, caption);
  AppendMenuItemOfClass<CMenuItemSeparator>(*root.Peek());

  const struct {
    CID key;
    CMenuItemDescrBase* found;
  } cases[] = {
      {CMenuItemPopup::ClassKey(), root.Peek()},
      {CID("MENU_INNER"), inner},
      {kCommand, deep},
      {CMenuItemSeparator::ClassKey(), GetLastMenuItem(*root.Peek())},
  };
  for (const auto& c : cases) {
    CTTPtr<CMenuItemDescrBase> found;
    EXPECT_TRUE(root->FindItemByCommand(c.key, found)) << c.key.ToString();
    EXPECT_EQ(found.Peek(), c.found) << c.key.ToString();
  }
  // Starts out non-null, so a failed search that cleared its result would be noticed.
  CTTPtr<CMenuItemDescrBase> untouched(inner);
  EXPECT_FALSE(root->FindItemByCommand(CID("COMMAND_NONE"), untouched));
  EXPECT_EQ(untouched.Peek(), inner);
}

TEST(MenuItemModel, AUserCommandItemIsEnabledOnlyByTheInteger1) {
  CTTPtr<CCommandTarget> target(new CCommandTarget());
  const struct {
    DaValue status;
    int enabled;
  } cases[] = {
      {DaValue(1), 1},
      {DaValue(2), 0},
      {DaValue(0), 0},
      {DaValue(NewStringObject("1")), 0},
      {DaValue(), 0},  // no answer
  };
  // 2 and the string "1" must both give 0, so the status is neither taken as a truth value nor
  // converted from text.
  for (const auto& c : cases) {
    target->status = c.status;
    CTTPtr<CMenuItemPopup> popup = NewPopup();
    AppendUserCommandMenuItem(*popup.Peek(), CWPtr(target.Peek()), kCommand, CSPtr());
    EXPECT_EQ(GetLastMenuItem(*popup.Peek())->IsEnabled(), c.enabled);
  }
  // The target is shared by the rows, so its notes add up: one IsEnabled call per row has to leave
  // exactly one query per row.
  EXPECT_EQ(target->asked.size(), std::size(cases));
  EXPECT_EQ(target->asked.front(), "COMMAND_MODEL");
}

TEST(MenuItemModel, AUserCommandItemWithoutTargetOrKeyIsDisabled) {
  CTTPtr<CMenuItemPopup> popup = NewPopup();
  {
    // The pointer goes out of scope with the block, and the item was handed only a weak pointer.
    // The status of 1 would enable the item if the target were still there.
    CTTPtr<CCommandTarget> gone(new CCommandTarget());
    gone->status = DaValue(1);
    AppendUserCommandMenuItem(*popup.Peek(), CWPtr(gone.Peek()), kCommand, CSPtr());
  }
  EXPECT_EQ(GetLastMenuItem(*popup.Peek())->IsEnabled(), 0);

  const ScopedErrorContext context;
  CTTPtr<CCommandTarget> target(new CCommandTarget());
  target->status = DaValue(1);
  AppendUserCommandMenuItem(*popup.Peek(), CWPtr(target.Peek()), NullCID, CSPtr());
  EXPECT_EQ(GetLastMenuItem(*popup.Peek())->IsEnabled(), 0);
  ASSERT_TRUE(context.HasError());
  EXPECT_NE(context.ErrorTexts().front().find("CUserCommandMenuItem::IsEnabled"),
            std::string::npos);
  // The null key is turned down before the target is asked, although the target would have
  // answered 1.
  EXPECT_TRUE(target->asked.empty());
}

TEST(MenuItemModel, TheUserCommandItemsSendTheirKeyAndArgument) {
  CTTPtr<CCommandTarget> target(new CCommandTarget());
  target->status = DaValue(1);
  CTTPtr<CMenuItemPopup> popup = NewPopup();
  const CWPtr weak(target.Peek());
  ASSERT_TRUE(AppendUserCommandMenuItem(*popup.Peek(), weak, kCommand, CSPtr()));
  ASSERT_TRUE(AppendUserCommandOneArgMenuItem(*popup.Peek(), weak, kCommand, CSPtr(), DaValue(7)));
  ASSERT_TRUE(AppendSelectAssocMenuItem(*popup.Peek(), weak, CSPtr(), DaValue(3)));
  // Running goes through the enabled check, hence the status of 1 set above. The target notes the
  // commands in call order, so the comparison also covers the order of the items.
  for (const auto& item : popup->m_Items) item->ExecuteWhenAllowed();
  EXPECT_EQ(target->commands,
            (std::vector<std::string>{"COMMAND_MODEL", "COMMAND_MODEL=7", "select=3"}));
}

TEST(MenuItemModel, EnabledStatesAndSubItemsStartAsTheirClassesSay) {
  EXPECT_EQ(menus::NewItem<CUserCommandMenuItemOneArgStaticEnable>()->IsEnabled(), 0);
  EXPECT_EQ(menus::NewItem<CMenuItemStaticEnableState>()->IsEnabled(), 1);
  EXPECT_EQ(NewPopup()->IsEnabled(), 1);
  const CTTPtr<CMenuItemPopup> popup = NewPopup();
  ASSERT_NE(popup->GetSubItems(), nullptr);
  EXPECT_TRUE(popup->GetSubItems()->empty());
  // A popup without items answers an empty list, whereas an item that cannot hold any answers
  // null, so callers must check the pointer first.
  EXPECT_EQ(menus::NewItem<CMenuItemSeparator>()->GetSubItems(), nullptr);
  const CTTPtr<CMenuItemSeparator> separator = menus::NewItem<CMenuItemSeparator>();
  EXPECT_EQ(separator->IsSeparator(), 1);
  EXPECT_EQ(separator->IsVisible(), 1);
  // The separator carries its class key as its command key, which lets a search by that class key
  // find it.
  EXPECT_EQ(separator->m_UserCommandID, CMenuItemSeparator::ClassKey());
}

TEST(MenuItemModel, NoMenuStartsWithASeparatorButTwoInARowStay) {
  CTTPtr<CMenuItemPopup> popup = NewPopup();
  // The answer is 1 even though the leading separator is dropped, so success does not mean that an
  // item was added.
  EXPECT_EQ(AppendMenuSeparator(*popup.Peek()), 1);
  EXPECT_TRUE(popup->m_Items.empty());
  EXPECT_EQ(GetLastMenuItem(*popup.Peek()), nullptr);
  AppendMenuItemOfClass<CMenuItemStaticEnableState>(*popup.Peek());
  AppendMenuSeparator(*popup.Peek());
  AppendMenuSeparator(*popup.Peek());
  ASSERT_EQ(popup->m_Items.size(), 3u);
  EXPECT_EQ(popup->m_Items[1]->IsSeparator(), 1);
  EXPECT_EQ(popup->m_Items[2]->IsSeparator(), 1);
}

TEST(MenuItemModel, AnAppendWhileAnErrorIsPendingAppendsAndAnswersFalse) {
  CTTPtr<CMenuItemPopup> popup = NewPopup();
  AppendMenuItemOfClass<CMenuItemStaticEnableState>(*popup.Peek());
  const ScopedErrorContext context;
  AddErrorMessage("earlier failure");
  EXPECT_FALSE(AppendMenuItemOfClass<CMenuItemStaticEnableState>(*popup.Peek()));
  EXPECT_FALSE(AppendUserCommandMenuItem(*popup.Peek(), CWPtr(), kCommand, CSPtr()));
  // One item from before the error plus the two whose calls answered false. A false answer here
  // reports the pending error, so a caller that retried would get duplicates.
  EXPECT_EQ(popup->m_Items.size(), 3u);
}

TEST(MenuItemModel, ACaptionIsCopiedOutAndAbsentWithoutOne) {
  CTTPtr<CMenuItemStaticEnableState> item = menus::NewItem<CMenuItemStaticEnableState>();
  CSPtr text;
  item->GetCaptionText(text);
  EXPECT_FALSE(text);
  item->SetCaption("<b>&x_y</b>");
  item->GetCaptionText(text);
  ASSERT_TRUE(text);
  // The text must be a different string object from the one the item keeps, while its characters,
  // markup and ampersand included, come back unchanged.
  EXPECT_NE(text.Get(), item->m_WinDisplayNamePtr.Get());
  EXPECT_EQ(item->Caption(), "<b>&x_y</b>");
}

}  // namespace
}  // namespace qv
