// One text template of a language file: texts, numbered parameters and
// references to global texts, in document order.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/core/CID.h"

struct CLocItemPart {
  enum class Kind : int32_t { Text = 0, Parameter = 1, GlobalReference = 2 };

  Kind kind = Kind::Text;
  std::string text;    // a text part's text; a global reference's global name
  int32_t number = 0;  // a parameter part's number, 1 to 9

  int32_t ParameterNumber() const { return kind == Kind::Parameter ? number : 0; }
};

struct CLocItem {
  std::vector<CLocItemPart> parts;
  int32_t paramCount = 0;  // the parameters are numbered 1 to paramCount, each used once
};

using CLocItems = std::map<CID, CLocItem, CIDByteOrder>;
