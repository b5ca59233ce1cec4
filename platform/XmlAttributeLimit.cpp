#include "platform/XmlAttributeLimit.h"

#include <algorithm>

#include "platform/Format.h"

namespace qv {
namespace {

constexpr std::string_view kComment = "!--";
constexpr std::string_view kCData = "![CDATA[";

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool XmlAttributeLimit::Take(std::string_view piece) {
  for (size_t at = 0; at < piece.size();) {
    if (!refusal_.empty()) return false;
    // In text, a quoted value, an end tag or between the attributes of a
    // start tag only a few characters change the state: the run before the
    // next of them is skipped whole.
    const char quote[] = {quote_, '\0'};
    const char* next = state_ == State::Text       ? "<"
                       : state_ == State::Quoted   ? quote
                       : state_ == State::EndTag   ? ">"
                       : state_ == State::StartTag ? "\"'>="
                                                   : nullptr;
    if (next) {
      const size_t stop = std::min(piece.find_first_of(next, at), piece.size());
      line_ += static_cast<int>(std::count(piece.begin() + at, piece.begin() + stop, '\n'));
      at = stop;
      if (at == piece.size()) break;
    }
    const char c = piece[at++];
    if (c == '\n') ++line_;
    Step(c);
  }
  return refusal_.empty();
}

void XmlAttributeLimit::Step(char c) {
  switch (state_) {
    case State::Text:
      if (c == '<') {
        state_ = State::Markup;
        head_.clear();
      }
      return;
    case State::Markup:
      Decide(c);
      return;
    case State::StartTag:
      if (c == '"' || c == '\'') {
        quote_ = c;
        state_ = State::Quoted;
      } else if (c == '>') {
        state_ = State::Text;
      } else if (c == '=') {
        ++document_;
        if (++element_ > kMaxElementAttributes)
          refusal_ = Format("an element has more than %zu attributes", kMaxElementAttributes);
        else if (document_ > kMaxDocumentAttributes)
          refusal_ = Format("the document has more than %zu attributes", kMaxDocumentAttributes);
      }
      return;
    case State::Quoted:
      if (c == quote_) state_ = State::StartTag;
      return;
    case State::EndTag:
      if (c == '>') state_ = State::Text;
      return;
    case State::Comment:
    case State::CData:
    case State::Instruction: {
      tail_.push_back(c);
      if (tail_.size() > 3) tail_.erase(0, tail_.size() - 3);
      const std::string_view end = state_ == State::Comment ? "-->"
                                   : state_ == State::CData ? "]]>"
                                                            : "?>";
      if (EndsWith(tail_, end)) state_ = State::Text;
      return;
    }
  }
}

// The first characters after "<" tell the kind of markup.
void XmlAttributeLimit::Decide(char c) {
  head_.push_back(c);
  tail_.clear();
  if (head_.size() == 1 && c != '!') {
    state_ = c == '?' ? State::Instruction : c == '/' ? State::EndTag : State::StartTag;
    element_ = 0;
    if (state_ == State::StartTag) Step(c);
    return;
  }
  if (head_ == kComment) {
    state_ = State::Comment;
  } else if (head_ == kCData) {
    state_ = State::CData;
  } else if (!kComment.starts_with(head_) && !kCData.starts_with(head_)) {
    // A declaration: ends at its ">" (a document type is refused anyway).
    state_ = State::EndTag;
    if (c == '>') state_ = State::Text;
  }
}

}  // namespace qv
