// Reading a job's options: an option that is missing counts as off, as 0.
#pragma once

#include <cstdint>

#include "framework/core/FuncPtr.h"
#include "settings/options/IntOptionNode.h"

namespace qv {

template <typename Node>
int64_t OptionValue(const CTTPtr<Node>& option) {
  return option.Peek() ? option.Peek()->IntValue() : 0;
}
template <typename Node>
bool OptionIsOn(const CTTPtr<Node>& option) {
  return OptionValue(option) != 0;
}

}  // namespace qv
