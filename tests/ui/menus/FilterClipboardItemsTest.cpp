// The filter entries that copy and paste through the clipboard, over the
// filter lists of two real jobs laid out as the options window lays them
// out, with a profile window whose page (a fake) writes the system clipboard.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/profile/AllProfileWnds.h"
#include "engine/profile/ProfileKeys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"
#include "platform/Clipboard.h"
#include "settings/documents/XMLWriter.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AssociationSettings.h"
#include "settings/options/FileMaskNode.h"
#include "settings/options/OptionRecord.h"
#include "tests/support/LocTestSupport.h"
#include "tests/support/RecordingErrorBox.h"
#include "tests/support/ScopedGlobalObject.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/SmallProfile.h"
#include "tests/ui/FakePageHost.h"
#include "ui/HtmlFrameWnd.h"
#include "ui/PageClipboard.h"
#include "ui/WndHandle.h"
#include "ui/menus/FilterClipboardItems.h"
#include "ui/menus/MenuAppend.h"
#include "ui/menus/ProfileWindowBox.h"

namespace {

// A profile window whose page is whatever the page host loads.
class CClipboardOwnerWindow : public CHtmlFrameHandle {
  QV_DECLARE_CLASS(CClipboardOwnerWindow, CHtmlFrameHandle)
 public:
  bool GetPagePath(std::string& path) override {
    path = "/profile.htm";
    return true;
  }
};

}  // namespace

// Registered by class key, because the tests create the window through CreateObjectByClassKey.
QV_REGISTER_CLASS(CClipboardOwnerWindow)

namespace qv::test {
namespace {

using Item = CMenuItemClipboardExportAndImportItem;

// The values of the node's subtree by name, depth first: what a paste by
// name carries over.
std::vector<std::string> Values(COptionNode* node) {
  std::vector<std::string> values;
  // A missing node gives an empty list instead of a crash, so a rule without a mask node can still
  // be compared.
  if (!node) return values;
  values.push_back(node->NameText() + "=" + node->ValueText());
  // Each level adds two spaces to the lines of its children, so a grandchild has four. Trees with
  // the same values at other depths therefore do not compare equal.
  for (const COptionNodePtr& child : node->ChildNodes())
    for (std::string& value : Values(child.Peek())) values.push_back("  " + value);
  return values;
}

// The rules of a list: their names and the values of their masks.
std::vector<std::vector<std::string>> Rules(COptionNode& list) {
  std::vector<std::vector<std::string>> rules;
  for (const COptionNodePtr& rule : list.ChildNodes()) {
    std::vector<std::string> values = Values(GetFileMaskNode(rule.Peek()).Peek());
    // The rule's own name goes first and the lines of its mask node follow. Rules keep the order
    // of the list, so a comparison also notices a changed order.
    values.insert(values.begin(), rule->NameText());
    rules.push_back(std::move(values));
  }
  return rules;
}

// A list's add button and "more" node after it, as the options window puts
// them; the "more" node opens the list's menu.
COptionNodePtr MoreNodeOf(COptionNode& list) {
  const COptionNodePtr page = list.GetParent();
  // Stays empty when the list is the last child of its page, and the new nodes are then added
  // without a following node.
  COptionNodePtr next;
  const std::vector<COptionNodePtr> siblings = page->ChildNodes();
  for (size_t at = 0; at + 1 < siblings.size(); ++at)
    if (siblings[at].Peek() == &list) next = siblings[at + 1];
  const auto add = [&](const std::string& name) {
    return next.Peek()
               ? page->CreateChildNodeBefore(next.Peek(), C_COptionNode, name, 0, NullCID, NullCID, "")
               : page->CreateChildNode(C_COptionNode, name, 0, NullCID, NullCID, "");
  };
  // Both nodes are put before the same following sibling, so the second lands behind the first:
  // list, button, more, next. Each call adds another pair, so a test calls this once for a list.
  add(list.NameText() + "Button");
  return add(list.NameText() + "Button_more");
}

// A new rule of the list with that mask, and the node its menu opens for.
COptionNodePtr AddRule(COptionNode& list, const std::string& mask) {
  // The return value is the menu's node below the rule, not the rule itself. Tests reach the rule
  // through GetParent().
  const COptionNodePtr rule = list.AddNewChild(nullptr, nullptr);
  GetFileMaskNode(rule.Peek())->SetValue(mask);
  return rule->CreateChildNodeBefore(nullptr, C_COptionNode, "MoreFilter", 0, NullCID, NullCID, "");
}

// The entry learns which rule or list it works on from its sender node alone, so the node is set
// before the entry is asked or run.
template <typename Entry>
CTTPtr<Entry> On(const COptionNodePtr& node) {
  CTTPtr<Entry> entry = menus::NewItem<Entry>();
  entry->m_SenderNodePtr = node;
  return entry;
}

// The tests use this both as the expected clipboard content and as raw material for damaged
// content. EXPECT is used because an ASSERT cannot leave a function that returns a value.
std::string Document(CFunc* node) {
  CTTPtr<CXMLWriter> writer;
  writer.MakeNew();
  CSPtr document;
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(writer->StandartSerialize(DaValue(CSPtr(node)), document));
  EXPECT_TRUE(GetByteBufferBytes(document.Get(), bytes));
  return std::string(bytes.begin(), bytes.end());
}

// Copies byte for byte with no change of encoding, so content that is not valid text reaches the
// clipboard as written.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Two jobs, alpha and beta, give a source and a target for pasting. The profile window is entered
// in the registry and its page is loaded in the fake host, so a copy goes from the entry through
// that page to the clipboard.
class FilterClipboardItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(profile.Renew(folder.Path()));
    CSyncProfileDoc* document = profile.Runner()->GetProfileDoc();
    // The jobs are the first and last of the profile's document and belong to it, so these plain
    // pointers are good only while the profile lives. A node that is not a job gives null and
    // stops the set-up below.
    alpha = dynamic_cast<CSlnDoAssocSync*>(document->GetHead().GetPtr());
    beta = dynamic_cast<CSlnDoAssocSync*>(document->GetTail().GetPtr());
    ASSERT_TRUE(alpha && beta && alpha->m_Settings.Peek() && beta->m_Settings.Peek());
    window = CTTPtr<CClipboardOwnerWindow>(CreateObjectByClassKey(CClipboardOwnerWindow::ClassKey()));
    // The frame exists only after this call, and the registry entry and the page host both need
    // the window to be complete.
    InvokeNoParams(window.Peek(), M_CreateCWnd);
    ASSERT_TRUE(window->Frame());
    // The registry finds the window by the current profile's ID, so both the ID and the entry
    // under it are needed. The check of ProfileFrameWindow below proves that the lookup ends at
    // this window.
    auto& registry = *static_cast<CAllProfileWnds*>(windows.Get());
    registry.m_CurrentProfileID = CID("the profile");
    registry.LSet(DaValue(registry.m_CurrentProfileID), DaValue(CSPtr(window.Peek())));
    host.Load(window->Frame()->Window());
    ASSERT_EQ(std::to_string(menus::ProfileFrameWindow()), window->Frame()->Window());
    // The usual answer of every page is success. Tests of a failing copy replace it, or override
    // it for one window.
    host.answers[std::string(kShimClipboardWrite)].result = DaValue(1);
    // The clipboard outlives a test. Writing text replaces a filter format that an earlier test
    // left there, which would otherwise enable a paste entry too soon.
    ASSERT_EQ(WriteClipboardText(""), S_OK);
  }
  // Runs before the members are destroyed, so the page host and the registry are still there when
  // the frame goes.
  void TearDown() override {
    if (window->Frame()) window->Frame()->DestroyWindow();
  }

  COptionNode& Exclusions(CSlnDoAssocSync* job) { return *job->m_Settings->ExclusionFilter.Peek(); }
  COptionNode& Inclusions(CSlnDoAssocSync* job) { return *job->m_Settings->PermitionFilter.Peek(); }
  // What the page was asked to write: the format and the bytes, decoded.
  std::vector<std::string> PageWrites() const {
    // Keeps the first text of each write call, the format name, in the order of the calls.
    std::vector<std::string> writes;
    for (const FakePageHost::Call& call : host.calls)
      if (call.function == kShimClipboardWrite) writes.push_back(call.texts.at(0));
    return writes;
  }

  ScopedShippedTexts texts;
  ScopedErrorContext context;
  ScratchFolder folder;
  SmallProfile profile;
  FakePageHost host;
  RecordingErrorBox box;
  // Declared before the entry that installs it, so the registry exists before it is installed and
  // outlives the installation.
  CSPtr windows = CreateObjectByClassKey(CAllProfileWnds::ClassKey());
  ScopedGlobalObject windowsEntry{C_CAllProfileWnds, windows.Get()};
  CSlnDoAssocSync* alpha = nullptr;
  CSlnDoAssocSync* beta = nullptr;
  CTTPtr<CClipboardOwnerWindow> window;
};

TEST_F(FilterClipboardItemsTest, ACopiedFilterEnablesOnlyTheSinglePasteAndAListOnlyPasteAll) {
  const COptionNodePtr rule = AddRule(Exclusions(alpha), "*.tmp");
  const COptionNodePtr more = MoreNodeOf(Exclusions(alpha));
  // New entries for every call, so each answer reflects the clipboard as it is now.
  const auto enabled = [&] {
    return std::vector<int>{On<CMenuItemImportFilter>(rule)->IsEnabled(),
                            On<CMenuItemImportAllFilters>(more)->IsEnabled()};
  };
  EXPECT_EQ(enabled(), (std::vector<int>{0, 0})) << "nothing copied";
  On<CMenuItemExportFilter>(rule)->ExecuteWhenAllowed();
  // Puts the text of a reported error into the test output, which would otherwise show only a
  // wrong enabled state.
  for (const std::string& text : context.ErrorTexts()) ADD_FAILURE() << text;
  EXPECT_EQ(enabled(), (std::vector<int>{1, 0}));
  On<CMenuItemExportAllFilters>(more)->ExecuteWhenAllowed();
  // The second copy replaces the first, so the single paste goes off as the list paste comes on.
  EXPECT_EQ(enabled(), (std::vector<int>{0, 1}));
  EXPECT_EQ(PageWrites(), (std::vector<std::string>{"SyncFilterFormat", "SyncSetFiltersFormat"}));
  std::vector<uint8_t> copied;
  ASSERT_TRUE(ReadClipboardFormat("SyncSetFiltersFormat", copied));
  EXPECT_EQ(std::string(copied.begin(), copied.end()), Document(&Exclusions(alpha)))
      << "exactly the writer's document";
  EXPECT_FALSE(context.HasError());
}

TEST_F(FilterClipboardItemsTest, PasteTakesTheValuesByNameAndPasteAllReplacesTheListInOrder) {
  const COptionNodePtr source = AddRule(Exclusions(alpha), "*.tmp");
  AddRule(Exclusions(alpha), "cache");
  const COptionNodePtr target = AddRule(Exclusions(beta), "*.bak");
  On<CMenuItemExportFilter>(source)->ExecuteWhenAllowed();
  // Pasting over a rule asks first, so the answer is queued before the entry runs.
  box.answers = {BoxAnswer::Yes};
  On<CMenuItemImportFilter>(target)->ExecuteWhenAllowed();
  ASSERT_EQ(box.shown.size(), 1u);
  EXPECT_EQ(box.shown[0].text, GetLocText(CID("import_filter_message")));
  // Source and target are menu nodes, so the mask nodes are fetched through their parents. Equal
  // lines mean that *.bak has become *.tmp, along with the other values below the mask.
  EXPECT_EQ(Values(GetFileMaskNode(target->GetParent().Peek()).Peek()),
            Values(GetFileMaskNode(source->GetParent().Peek()).Peek()));

  // This rule belongs to the target alone. It must be gone after the paste, which shows that the
  // list is replaced and not extended.
  AddRule(Inclusions(beta), "*.doc");
  // Taken before the copy, and from an exclusion list, while the paste goes into an inclusion list
  // of the other job.
  const std::vector<std::vector<std::string>> copied = Rules(Exclusions(alpha));
  On<CMenuItemExportAllFilters>(MoreNodeOf(Exclusions(alpha)))->ExecuteWhenAllowed();
  box.answers = {BoxAnswer::Yes};
  On<CMenuItemImportAllFilters>(MoreNodeOf(Inclusions(beta)))->ExecuteWhenAllowed();
  EXPECT_EQ(Rules(Inclusions(beta)), copied) << "the copied rules, in their order, and no others";
  EXPECT_FALSE(context.HasError());
}

TEST_F(FilterClipboardItemsTest, DamagedOrForeignContentAndADeclinedPasteChangeNothing) {
  const COptionNodePtr rule = AddRule(Exclusions(beta), "*.bak");
  AddRule(Exclusions(beta), "*.old");
  const COptionNodePtr more = MoreNodeOf(Exclusions(beta));
  // Both are complete documents from the real writer, so each case below fails only for the damage
  // or the mismatch it adds.
  const std::string list = Document(&Inclusions(alpha));
  const std::string oneRule = Document(GetFileMaskNode(rule->GetParent().Peek()).Peek());
  // The writer is a registered class, but no document may create one.
  std::string unserialisable = list;
  const std::string node = "C_COptionNode";
  // The position is not moved past a replacement. The loop still ends, because the new name does
  // not contain the old one and each round removes one occurrence.
  for (size_t at = 0; (at = unserialisable.find(node, at)) != std::string::npos;)
    unserialisable.replace(at, node.size(), "C_CXMLWriter");
  const CSPtr text = NewStringObject("a text, not an option node");
  // Some cases are cut short, some are whole documents of the wrong kind, and one is no document.
  // The format name decides which paste entry is tried, so a whole list offered under the single
  // rule's format reaches the rule paste.
  const struct {
    const char* what;
    std::string format;
    std::string content;
  } cases[] = {
      {"a truncated list", "SyncSetFiltersFormat", list.substr(0, list.size() / 2)},
      {"a truncated rule", "SyncFilterFormat", oneRule.substr(0, oneRule.size() - 9)},
      {"a list of another class", "SyncSetFiltersFormat", Document(text.Get())},
      {"a list as the rule", "SyncFilterFormat", list},
      {"a class that is not serialisable", "SyncSetFiltersFormat", unserialisable},
      {"no document at all", "SyncSetFiltersFormat", "\xff\xfe garbage"},
  };
  // Taken once for all cases. A paste that changed the list would make its own case fail and the
  // later ones as well.
  const auto before = Rules(Exclusions(beta));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Written straight to the clipboard without the page, so the format is present and the paste
    // has to judge the content itself.
    ASSERT_EQ(WriteClipboardFormat(c.format, Bytes(c.content)), S_OK);
    box.answers = {BoxAnswer::Yes};
    if (c.format == "SyncFilterFormat")
      On<CMenuItemImportFilter>(rule)->ExecuteWhenAllowed();
    else
      On<CMenuItemImportAllFilters>(more)->ExecuteWhenAllowed();
    EXPECT_EQ(Rules(Exclusions(beta)), before);
    // A refused paste may leave an error behind. It is dropped here so that the last check speaks
    // only for the declined paste.
    context.ReleaseError();
  }

  // Declined: the clipboard is not even read, so a good copy changes nothing.
  ASSERT_EQ(WriteClipboardFormat("SyncSetFiltersFormat", Bytes(list)), S_OK);
  // The earlier pastes have shown boxes too; clearing them makes the count of one belong to the
  // paste below, which has no answer queued.
  box.shown.clear();
  On<CMenuItemImportAllFilters>(more)->ExecuteWhenAllowed();
  EXPECT_EQ(box.shown.size(), 1u) << "asked, and answered No";
  EXPECT_EQ(Rules(Exclusions(beta)), before);
  EXPECT_FALSE(context.HasError());
}

TEST_F(FilterClipboardItemsTest, ACopyThePageCannotWriteFailsAndLeavesTheClipboard) {
  const COptionNodePtr rule = AddRule(Exclusions(alpha), "*.tmp");
  ASSERT_EQ(WriteClipboardText("kept"), S_OK);
  // The cases run in order and are not undone: the second still has the first one's result of 0,
  // and the third takes away the page as well. Each one adds a new reason to fail.
  const struct {
    const char* what;
    std::function<void()> arrange;
  } cases[] = {
      {"the page refuses", [&] { host.answers[std::string(kShimClipboardWrite)].result = DaValue(0); }},
      {"the page fails",
       [&] { host.answers[std::string(kShimClipboardWrite)].code = E_FAIL; }},
      {"no page", [&] { host.Gone(window->Frame()->Window()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    // Called directly instead of through the menu entry, so that the returned false can be
    // checked.
    EXPECT_FALSE(Item::WriteToClipboard(Item::kFilterFormat,
                                        DaValue(CSPtr(GetFileMaskNode(rule->GetParent().Peek()).Peek()))));
    EXPECT_TRUE(context.HasError()) << "the failure is reported";
    context.ReleaseError();
    // The old text must still be readable and the filter format absent, so a failed copy neither
    // clears nor half fills the clipboard.
    EXPECT_EQ(ReadClipboardText(), "kept");
    EXPECT_FALSE(Item::IsFormatAvailable(Item::kFilterFormat));
  }
}

// The browser lets only the page in front write the clipboard: a copy from
// the options window's menu, while the profile window is behind it, is
// written by the options window's page.
TEST_F(FilterClipboardItemsTest, ACopyThePageBehindMayNotWriteIsWrittenByThePageInFront) {
  const COptionNodePtr rule = AddRule(Exclusions(alpha), "*.tmp");
  // This window is not entered in the registry, so the profile window found there is still the one
  // from the set-up.
  const CTTPtr<CClipboardOwnerWindow> front(
      CreateObjectByClassKey(CClipboardOwnerWindow::ClassKey()));
  InvokeNoParams(front.Peek(), M_CreateCWnd);
  ASSERT_TRUE(front->Frame());
  const std::string inFront = front->Frame()->Window();
  host.Load(inFront);
  host.newestLoaded = inFront;
  // Only the profile window's page answers 0. The front page has no answer of its own and falls
  // back to the success set in SetUp.
  host.answersIn[window->Frame()->Window()][std::string(kShimClipboardWrite)].result = DaValue(0);

  EXPECT_TRUE(Item::WriteToClipboard(
      Item::kFilterFormat, DaValue(CSPtr(GetFileMaskNode(rule->GetParent().Peek()).Peek()))));
  EXPECT_FALSE(context.HasError());
  ASSERT_FALSE(host.calls.empty());
  // The last write call must have gone to the front page, since it is the one that succeeded.
  EXPECT_EQ(host.calls.back().window, inFront);
  EXPECT_EQ(host.calls.back().function, kShimClipboardWrite);
  EXPECT_TRUE(Item::IsFormatAvailable(Item::kFilterFormat));
  // TearDown destroys only the fixture's own window, so this one is closed here.
  front->Frame()->DestroyWindow();
}

}  // namespace
}  // namespace qv::test
