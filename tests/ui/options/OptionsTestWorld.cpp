/*
 * Drives one options window from a test. Open creates the window object, puts it under its class
 * key as a global object, loads its page on the fake host and then drains the posted calls. The
 * lookups read the window's edited trees, while SetValue, Press and Apply change things through
 * the window or one of its nodes. Open has to succeed before SetValue or Apply is used, because
 * those two go to the window without a check; the lookups give null when there is none. The
 * destructor closes the window and empties the global entry.
 */
#include "tests/ui/options/OptionsTestWorld.h"

#include "engine/solution/WindowOpener.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/values/StringObjects.h"
#include "settings/model/AppSettingsFile.h"
#include "settings/model/SettingsKeys.h"
#include "tests/support/LoopRunner.h"
#include "ui/options/OptionFrameWnd.h"

namespace qv::test {

OptionsTestWorld::OptionsTestWorld() {
  // The page takes every value its pattern takes, unless a test says otherwise.
  host.answers["ExtStringMatch"].result = 1;
}

OptionsTestWorld::~OptionsTestWorld() {
  Close();
  // Close releases this fixture's own pointer, but the global entry set by Open is separate and
  // would still name the window in the next test.
  SetGlobalObject(C_COptionHandle, DaValue());
}

COptionHandle* OptionsTestWorld::Open() {
  window = CTTPtr<COptionHandle>(CreateObjectByClassKey(C_COptionHandle));
  EXPECT_TRUE(window.Peek());
  if (!window.Peek()) return nullptr;
  InvokeNoParams(window.Peek(), M_CreateCWnd);
  // The entry is set before the page loads, so code that the load sets off can already look the
  // window up.
  SetGlobalObject(C_COptionHandle, DaValue(CSPtr(window.Peek())));
  if (window->Frame()) host.Load(window->Frame()->Window());
  RunPostedCalls();
  return window.Peek();
}

void OptionsTestWorld::Close() {
  // The host is asked first, so a page that has already gone is not reported gone a second time.
  if (window.Peek() && window->Frame() && host.Has(window->Frame()->Window()))
    host.Gone(window->Frame()->Window());
  window.Release();
}

void OptionsTestWorld::RunPostedCalls() {
  bool reached = false;
  // The posted call marks the end of the work queued so far; work that those calls post in turn
  // may land behind it and is not waited for.
  CMessageLoop::Instance().Queue().PostCall([&] { reached = true; });
  ASSERT_TRUE(PumpUntil([&] { return reached; }));
}

COptionNode* OptionsTestWorld::EditedJob(const std::string& name) const {
  if (!window.Peek() || !window->m_spJobListEdit.Peek()) return nullptr;
  const COptionNodePtr job = window->m_spJobListEdit->GetByValue(name);
  // The result is a bare pointer: it stays good only as long as the edited tree holds the node.
  return job.Peek();
}

COptionNode* OptionsTestWorld::EditedOption(const std::string& job, const std::string& name) const {
  COptionNode* root = EditedJob(job);
  return root ? root->GetByName(name).Peek() : nullptr;
}

COptionNode* OptionsTestWorld::EditedAppOption(const std::string& name) const {
  return window.Peek() && window->m_spAppOptionsEdit.Peek()
             ? window->m_spAppOptionsEdit->GetByName(name).Peek()
             : nullptr;
}

std::optional<std::string> OptionsTestWorld::SetValue(COptionNode* node, const DaValue& value) {
  // The arguments are key and value pairs with the method key last, and the node goes in as a weak
  // reference.
  DaValueList in{PR_Def, DaValue::Weak(node), PR_Value, value, M_SetNodeValue}, out;
  Invoke(window.Peek(), in, out);
  std::string text;
  // An accepted value may have an empty text, so a refusal is told apart by returning nothing at
  // all.
  if (!GetStringObjectText(out.LookupByKey(PR_Def), text)) return std::nullopt;
  return text;
}

void OptionsTestWorld::Press(COptionNode* node, std::optional<DaValue> item) {
  ASSERT_TRUE(node);
  DaValueList in, out;
  if (item) in.AddPair(PR_Item, *item);
  in.Add(DaValue(M_ButtonPressed));
  Invoke(node, in, out);
}

bool OptionsTestWorld::Apply() { return window->Apply(); }

std::string OptionsTestWorld::Dump(COptionNode* node, int depth) {
  std::string lines;
  const std::function<void(COptionNode*, int)> walk = [&](COptionNode* at, int level) {
    // A child at level 1 gets two leading spaces, one at level 2 four; with a depth of 0 the dump
    // is the single line of the node itself.
    lines += std::string(static_cast<size_t>(level) * 2, ' ') + at->NameText() + " " +
             std::to_string(at->m_nNodeType) + " " + std::to_string(at->m_nInternalType) + "\n";
    if (level < depth)
      for (const COptionNodePtr& child : at->ChildNodes()) walk(child.Peek(), level + 1);
  };
  if (node) walk(node, 0);
  return lines;
}

std::vector<std::string> OptionsTestWorld::ChildNames(COptionNode* node) {
  std::vector<std::string> names;
  if (node)
    for (const COptionNodePtr& child : node->ChildNodes()) names.push_back(child->NameText());
  return names;
}

std::string OptionsTestWorld::SettingsFile() const {
  std::string path;
  AppSettingsFilePath(path);
  return path;
}

std::string OptionsTestWorld::ProfileFile() const {
  return home.ConfigFolder() + "/quelvar/_QUELVAR/default profile.xml";
}

}  // namespace qv::test
