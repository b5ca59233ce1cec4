// The XML library checks each attribute of a start tag against all before it,
// so a tag with very many attributes takes time that grows with their square.
// Documents come from outside: before the library sees them, their start tags
// are counted here and a document past the limits is refused.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qv {

// Far above any real document.
inline constexpr size_t kMaxElementAttributes = 1000;
inline constexpr size_t kMaxDocumentAttributes = 16 * 1000 * 1000;

// Follows the markup of a document given in pieces: text, start and end tags,
// quoted attribute values, comments, CDATA sections, processing instructions
// and declarations. An attribute is counted at its "=".
class XmlAttributeLimit {
 public:
  // False, with the reason, once the piece takes the document past a limit.
  bool Take(std::string_view piece);
  const std::string& Refusal() const { return refusal_; }
  // The line the refusal was found on (1-based).
  int Line() const { return line_; }

 private:
  enum class State { Text, Markup, StartTag, Quoted, EndTag, Comment, CData, Instruction };

  void Step(char c);
  void Decide(char c);

  State state_ = State::Text;
  std::string head_;  // what follows "<" until the kind of markup is known
  char quote_ = 0;
  std::string tail_;  // the last characters, to find where a section ends
  size_t element_ = 0;
  size_t document_ = 0;
  int line_ = 1;
  std::string refusal_;
};

}  // namespace qv
