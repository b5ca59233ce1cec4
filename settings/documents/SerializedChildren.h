// The children an object's Serialize hands its visitor, kept in order: the
// document writer writes them one after another (writing each as it comes
// would nest one call per level of the tree), and a comparison of two stored
// trees walks them side by side.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/core/DaValue.h"
#include "framework/core/Serialization.h"

class CSerializedChildren final : public CObjectVisitor {
 public:
  struct Child {
    DaValue value;
    DaValue key;
    CFunc* owner = nullptr;
    std::optional<std::string> text;  // character data instead of a value
  };

  int Visit(const DaValue& value, const DaValue& key, CFunc* owner) override {
    children.push_back({value, key, owner, std::nullopt});
    return 1;
  }
  int SetText(const std::string& text) override {
    children.push_back({DaValue(), DaValue(), nullptr, text});
    return 1;
  }

  std::vector<Child> children;
};
