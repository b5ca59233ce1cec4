/*
 * Turns text into option trees and back, and records the calls that nodes make to handlers and
 * subscribers. The parser is a recursive descent over one string view that each step shortens from
 * the front, so it expects well-formed text. Trees and nodes are handed out with their change
 * state reset, and WatchTree then connects them to a recorder.
 */
#include "tests/settings/OptionTestSupport.h"

#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "settings/options/BaseSettings.h"
#include "settings/options/OptionRecord.h"

namespace qv::test {

// Makes the class known by its key, which MakeRecorder needs to create it.
QV_REGISTER_CLASS(CRecorder)
namespace {

// Spaces are not separators, so they stay part of a name or value.
bool IsNameCharacter(char c) { return c != '#' && c != '=' && c != '{' && c != '}' && c != ','; }

std::string_view TakeWord(std::string_view& text) {
  size_t length = 0;
  while (length < text.size() && IsNameCharacter(text[length])) ++length;
  const std::string_view word = text.substr(0, length);
  text.remove_prefix(length);
  return word;
}

// Consumes the character only on a match, so it can test for an optional part.
bool Take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// The parts must come in this order: "L#1=x{a=1}" gives the name L, mode 1, the value x and one
// child.
COptionNodePtr ParseNode(std::string_view& text) {
  COptionNodePtr node = MakeNode(C_COptionNode, TakeWord(text));
  // The mode is a single digit, which must follow the '#'.
  if (Take(text, '#')) node.Peek()->m_nListMergeMode = TakeWord(text).front() - '0';
  if (Take(text, '=')) node.Peek()->SetValue(TakeWord(text));
  if (Take(text, '{')) {
    // Reads a child before looking for a comma, so the braces must not be empty.
    do node.Peek()->AddChildNode(ParseNode(text).Peek());
    while (Take(text, ','));
    Take(text, '}');
  }
  return node;
}

// Visits a node before its children and skips null children.
void ForEachNode(COptionNode* node, const std::function<void(COptionNode*)>& visit) {
  visit(node);
  for (const COptionNodePtr& child : node->ChildNodes())
    if (child.Peek()) ForEachNode(child.Peek(), visit);
}

}  // namespace

void CRecorder::MethodNotFound(DaValueList& in, DaValueList& out) {
  // Stored before the answer is made, so the record holds the input as it arrived. The method key
  // is the last value of the list, if that is a key.
  m_Calls.push_back({!in.IsEmpty() && in.Last().IsKey() ? in.Last().GetKey() : NullCID, in});
  if (m_Answer) m_Answer(in, out);
}

std::vector<std::string> CRecorder::Senders() const {
  // Calls without a sending node are left out, so this list can be shorter than m_Calls.
  std::vector<std::string> senders;
  for (const Call& call : m_Calls)
    if (const COptionNode* node = OptionNodeOf(call.in.LookupByKey(PR_Sender)))
      senders.push_back(node->NameText());
  return senders;
}

CTTPtr<CRecorder> MakeRecorder() {
  return CTTPtr<CRecorder>(CreateObjectByClassKey(CRecorder::ClassKey()));
}

COptionNodePtr MakeNode(const CID& classKey, std::string_view name, std::string_view value) {
  COptionNodePtr node(OptionNodeOf(DaValue(CreateObjectByClassKey(classKey))));
  node.Peek()->SetName(name);
  node.Peek()->SetValue(value);
  // Reset last, because setting the name and value may count as changes.
  node.Peek()->m_nChangeCount = 0;
  node.Peek()->m_bChanged = false;
  return node;
}

COptionNodePtr ParseTree(std::string_view text) {
  COptionNodePtr root = ParseNode(text);
  // Adding children and setting values can raise counts anywhere in the tree, so the counts of the
  // whole tree are cleared.
  ForEachNode(root.Peek(), [](COptionNode* node) { node->m_nChangeCount = 0; });
  root.Peek()->SettleChanges();
  return root;
}

std::string RenderTree(COptionNode* node) {
  std::string text = node->NameText();
  // An empty value is not written, so it looks the same as no value.
  if (!node->ValueText().empty()) text += "=" + node->ValueText();
  const std::vector<COptionNodePtr> children = node->ChildNodes();
  if (children.empty()) return text;
  text += "{";
  for (size_t i = 0; i < children.size(); ++i)
    text += (i ? "," : "") +
            (children[i].Peek() ? RenderTree(children[i].Peek()) : std::string("<null>"));
  return text + "}";
}

bool HasErrorText(const ScopedErrorContext& context, const std::string& part) {
  for (const std::string& text : context.ErrorTexts())
    if (text.find(part) != std::string::npos) return true;
  return false;
}

std::string NamesOf(COptionNode* node) {
  std::string text = node->NameText();
  const std::vector<COptionNodePtr> children = node->ChildNodes();
  if (children.empty()) return text;
  text += "{";
  for (size_t i = 0; i < children.size(); ++i) text += (i ? "," : "") + NamesOf(children[i].Peek());
  return text + "}";
}

void WatchTree(COptionNode* root, CRecorder* recorder) {
  ForEachNode(root, [recorder](COptionNode* node) {
    // The key comes from the name, so nodes with equal names share a key. Nodes added later stay
    // unwatched.
    node->m_cidChangeEvent = ChangeEventKeyOf(node->NameText());
    AddEventHandler(node, node->m_cidChangeEvent, recorder);
  });
}

}  // namespace qv::test
