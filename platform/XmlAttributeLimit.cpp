/*
 * Counts the attributes of XML text that arrives in pieces and refuses it once an element or the
 * whole document has too many. Take skips what cannot change the state and hands the other
 * characters to Step, which leaves the choice of markup kind after "<" to Decide. State, counts
 * and half-read marks live in members, so a piece may end anywhere, even inside "<!--". A refusal
 * is final: later calls return false as well.
 */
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
    // In text, a quoted value or an end tag only one character changes the
    // state, in a start tag only a quote, an "=" or its end: the run before
    // it is skipped whole.
    const std::string_view next = state_ == State::Text       ? std::string_view("<")
                                  : state_ == State::Quoted   ? std::string_view(&quote_, 1)
                                  : state_ == State::EndTag   ? std::string_view(">")
                                  : state_ == State::StartTag ? std::string_view("\"'=>")
                                                              : std::string_view();
    // The remaining states get an empty set and go character by character, as their marks span
    // several characters.
    if (!next.empty()) {
      const size_t stop = std::min(next.size() == 1 ? piece.find(next.front(), at)
                                                    : piece.find_first_of(next, at),
                                   piece.size());
      // Counts the line breaks in the skipped run, which Step does not see.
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
        // Attributes are counted by the "=" outside quotes: <a b="1=2" c="3"> counts 2, as the one
        // inside the value is passed over in the Quoted state.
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
      // Three characters are enough for the longest end mark, and keeping them lets a mark be
      // split between pieces.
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
  // The end mark must come wholly after the opening one, so "<!-->" leaves the comment open.
  tail_.clear();
  if (head_.size() == 1 && c != '!') {
    state_ = c == '?' ? State::Instruction : c == '/' ? State::EndTag : State::StartTag;
    element_ = 0;
    // The character already belongs to the tag, so it is handled again there: the ">" of "<>" ends
    // the tag at once.
    if (state_ == State::StartTag) Step(c);
    return;
  }
  // "!" may still become either mark, so the state stays Markup until head_ equals one or fits
  // neither, as "!D" does.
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
