#include "ui/WindowSettings.h"

#include "settings/model/AppSettings.h"
#include "settings/model/AppSettingsSource.h"
#include "settings/options/IntOptionNode.h"
#include "settings/options/OptionRecord.h"

namespace qv {
namespace {

constexpr const char* kPlacementNames[] = {"left", "top", "width", "height", "style"};

// The node's child of that name, made as a node of the class when missing.
COptionNodePtr ChildNamed(COptionNode* parent, std::string_view name, const CID& classKey) {
  if (COptionNodePtr found = parent->GetByName(name)) return found;
  return parent->CreateChildNode(classKey, name, 0, NullCID, NullCID, "");
}

std::optional<int> IntOf(COptionNode* node, std::string_view name) {
  COptionNodePtr child = node ? node->GetByName(name) : COptionNodePtr();
  const auto* number = dynamic_cast<const CIntOptionNode*>(child.Peek());
  if (!number) return std::nullopt;
  return static_cast<int>(number->IntValue());
}

// The "MemorizeWindow" node of the application settings, whatever its value.
CIntOptionNode* MemorizeNode() {
  CTTPtr<CAppSettings> settings = GetAppSettings(false);
  return settings ? settings->MemorizeWindow.Peek() : nullptr;
}

}  // namespace

COptionNodePtr GetWindowSettingsNode(const CID& windowClassKey) {
  CIntOptionNode* memorize = MemorizeNode();
  if (!memorize || memorize->IntValue() == 0) return {};
  return memorize->GetByName(windowClassKey.ToString());
}

StoredPlacement ReadWindowPlacement(COptionNode* node) {
  StoredPlacement stored;
  stored.left = IntOf(node, "left");
  stored.top = IntOf(node, "top");
  stored.width = IntOf(node, "width");
  stored.height = IntOf(node, "height");
  stored.showCommand = IntOf(node, "style");
  return stored;
}

bool SaveWindowPlacement(const CID& windowClassKey, int left, int top, int width, int height, int showCommand) {
  CIntOptionNode* memorize = MemorizeNode();
  if (!memorize || memorize->IntValue() == 0) return false;
  COptionNodePtr node = ChildNamed(memorize, windowClassKey.ToString(), C_COptionNode);
  if (!node) return false;
  const int values[] = {left, top, width, height, showCommand};
  for (size_t i = 0; i < std::size(kPlacementNames); ++i) {
    COptionNodePtr child = ChildNamed(node.Peek(), kPlacementNames[i], C_CIntOptionNode);
    if (!child) return false;
    child->SetValue(std::to_string(values[i]));
  }
  return true;
}

bool ReadWindowSetting(const CID& windowClassKey, std::string_view name, std::string& value) {
  COptionNodePtr node = GetWindowSettingsNode(windowClassKey);
  COptionNodePtr setting = node ? node->GetByName(name) : COptionNodePtr();
  if (!setting) return false;
  value = setting->ValueText();
  return true;
}

bool WriteWindowSetting(const CID& windowClassKey, std::string_view name, std::string_view value) {
  // A window's node exists only once a placement was saved while remembering
  // was on; it keeps taking the window's settings after remembering is
  // turned off, so they are still right when it is turned on again.
  CIntOptionNode* memorize = MemorizeNode();
  COptionNodePtr node = memorize ? memorize->GetByName(windowClassKey.ToString()) : COptionNodePtr();
  COptionNodePtr setting = node ? ChildNamed(node.Peek(), name, C_COptionNode) : COptionNodePtr();
  return setting && setting->SetValue(value) >= 0;
}

}  // namespace qv
