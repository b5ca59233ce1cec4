// Helpers the option tree and settings tests share: a recording subscriber and
// handler, and option trees written as text:
//   node := name ['#' merge mode] ['=' value] ['{' node {',' node} '}']
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/FuncPtr.h"
#include "framework/core/StdFunc.h"
#include "framework/errors/ErrorReporting.h"
#include "settings/options/OptionNode.h"

namespace qv::test {

// Records every call it gets; as a handler it answers through m_Answer.
class CRecorder : public CStdFunc {
  QV_DECLARE_CLASS(CRecorder, CStdFunc)
 public:
  struct Call {
    CID method;
    DaValueList in;
  };
  void MethodNotFound(DaValueList& in, DaValueList& out) override;
  // The names of the nodes that sent the events, in order.
  std::vector<std::string> Senders() const;

  std::vector<Call> m_Calls;
  std::function<void(DaValueList& in, DaValueList& out)> m_Answer;
};

CTTPtr<CRecorder> MakeRecorder();
// Whether one of the context's error texts holds `part`.
bool HasErrorText(const ScopedErrorContext& context, const std::string& part);

template <typename Settings>
CTTPtr<Settings> NewSettings() {
  return CTTPtr<Settings>(CreateObjectByClassKey(Settings::ClassKey()));
}
COptionNodePtr MakeNode(const CID& classKey, std::string_view name, std::string_view value = {});
// A tree of COptionNodes, unchanged and with change counts of 0.
COptionNodePtr ParseTree(std::string_view text);
// The tree in the same form; merge modes are left out.
std::string RenderTree(COptionNode* node);
// The names alone: name ['{' names {',' names} '}'].
std::string NamesOf(COptionNode* node);
// Gives every node of the subtree its change event and subscribes the recorder to it.
void WatchTree(COptionNode* root, CRecorder* recorder);

}  // namespace qv::test
