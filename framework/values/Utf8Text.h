// CUtf8Text: the field of a UTF-8 text member. It holds no text, a text in
// place, or a UTF-8 string object handed over as the member's value (a reader
// hands an object over before it has read its text). Texts held in place are
// normalised as the string objects normalise theirs, so either way the
// member gives the same text and stores the same bytes.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "framework/core/Func.h"

class CUtf8Text {
 public:
  bool HasText() const { return !std::holds_alternative<std::monostate>(m_Value); }
  // The text; empty when there is none.
  std::string Text() const;
  void Assign(std::string_view text);
  // Anything but a UTF-8 string object leaves no text.
  void AssignObject(CFunc* object);
  void Clear() { m_Value = std::monostate(); }
  // The text as a UTF-8 string object: the one handed over, else a new one;
  // null without text.
  CSPtr AsObject() const;

 private:
  std::variant<std::monostate, std::string, CSPtr> m_Value;
};
