// The options window over a small real profile in a scratch home (the jobs
// "Alpha" and "Beta", the group "Team" holding Alpha), its page on a fake
// page host that answers the page functions as the test says, and the
// staged skin and English texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "settings/options/OptionNode.h"
#include "tests/support/LocTestSupport.h"
#include "tests/ui/FakePageHost.h"
#include "tests/ui/rest/RestTestWorld.h"
#include "ui/options/OptionHandle.h"

namespace qv::test {

class OptionsTestWorld : public RestTestWorld {
 protected:
  OptionsTestWorld();
  ~OptionsTestWorld() override;

  // Opens the window as its openers do, and loads its page.
  COptionHandle* Open();
  // The window's page went: the window ends.
  void Close();
  // Runs what the loop holds now.
  void RunPostedCalls();

  // The edited tree of a job, found by its name when the trees were built.
  COptionNode* EditedJob(const std::string& name) const;
  // A node of that name in the edited job's tree.
  COptionNode* EditedOption(const std::string& job, const std::string& name) const;
  COptionNode* EditedAppOption(const std::string& name) const;

  // What the page does: "M_SetNodeValue" of the window (its answer's text,
  // none when refused), a press of a node.
  std::optional<std::string> SetValue(COptionNode* node, const DaValue& value);
  void Press(COptionNode* node, std::optional<DaValue> item = std::nullopt);
  bool Apply();

  // The node and its subtree to `depth`, a line each: name, node type,
  // internal type, indented by depth.
  static std::string Dump(COptionNode* node, int depth);
  // The names of the node's children, in order.
  static std::vector<std::string> ChildNames(COptionNode* node);

  std::string SettingsFile() const;
  std::string ProfileFile() const;
  // The page function's calls, the first text argument of each.
  std::vector<std::string> PageCalls(std::string_view function) const {
    return host.CallsOf(function);
  }

  EnglishTexts texts;
  FakePageHost host;
  CTTPtr<COptionHandle> window;
};

}  // namespace qv::test
