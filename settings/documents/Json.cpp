/*
 * Turns one UTF-8 JSON text into an owned tree by recursive descent. JsonParse runs a Parser,
 * whose Document calls Value; Value picks a reader by the first character, and Array and Object
 * call Value again for their contents. The readers share one position, pos_, which only moves
 * forward. A failure at any level travels up as null or false, so no partial tree leaves the
 * parser. JsonNameOrder keeps the members of an object sorted.
 */
#include "settings/documents/Json.h"

#include <algorithm>
#include <cmath>

#include "platform/Text.h"

namespace qv {
namespace {

// Past this every mantissa has already scaled to infinity or zero, so larger
// exponents give the same value.
constexpr uint32_t kExponentCap = 100000;

bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsLeadSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsTrailSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::unique_ptr<JsonValue> NewValue(JsonType type) {
  auto value = std::make_unique<JsonValue>();
  value->type = type;
  return value;
}

class Parser {
 public:
  // The parser keeps a view, not a copy, so the text must outlive it.
  explicit Parser(std::string_view text) : text_(text) {}

  std::unique_ptr<JsonValue> Document() {
    SkipBlanks();
    if (AtEnd()) return nullptr;
    auto value = Value(0);
    if (!value) return nullptr;
    // Only blanks may follow the value: "1 2" and "truex" both give null here.
    SkipBlanks();
    return AtEnd() ? std::move(value) : nullptr;
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }
  bool Accept(char c) {
    if (AtEnd() || Peek() != c) return false;
    ++pos_;
    return true;
  }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(Peek())) ++pos_;
  }

  // Callers skip blanks first, as none are accepted here. `depth` counts the arrays and objects
  // already open, so the outermost gets 1 and the 513th nested one is refused, which bounds the
  // recursion.
  std::unique_ptr<JsonValue> Value(int depth) {
    if (AtEnd()) return nullptr;
    const char c = Peek();
    if (c == '"') {
      auto value = NewValue(JsonType::String);
      return String(value->text) ? std::move(value) : nullptr;
    }
    if (c == '-' || IsDigit(c)) {
      auto value = NewValue(JsonType::Number);
      return Number(value->number) ? std::move(value) : nullptr;
    }
    if (c == '[') return Array(depth + 1);
    if (c == '{') return Object(depth + 1);
    if (Keyword("true")) return Boolean(true);
    if (Keyword("false")) return Boolean(false);
    if (Keyword("null")) return NewValue(JsonType::Null);
    return nullptr;
  }

  static std::unique_ptr<JsonValue> Boolean(bool flag) {
    auto value = NewValue(JsonType::Boolean);
    value->flag = flag;
    return value;
  }

  // Letter case does not matter; what follows the keyword is left to the caller.
  bool Keyword(std::string_view word) {
    // Value has checked that pos_ is inside the text, so this unsigned subtraction cannot wrap.
    if (text_.size() - pos_ < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
      char c = text_[pos_ + i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != word[i]) return false;
    }
    pos_ += word.size();
    return true;
  }

  bool String(std::string& out) {
    ++pos_;  // the opening quotation mark
    // `run` is the start of the characters not yet copied. They are appended in one go at a
    // backslash or the closing quotation mark, and a new run starts after each escape.
    size_t run = pos_;
    while (!AtEnd()) {
      const auto c = static_cast<unsigned char>(Peek());
      if (c == '"' || c == '\\') {
        AppendRaw(out, text_.substr(run, pos_ - run));
        ++pos_;
        if (c == '"') return true;
        if (!Escape(out)) return false;
        run = pos_;
      } else if (c < 32 && c != '\t') {
        // A raw line break or other control character fails the string; a raw tab is let through.
        return false;
      } else {
        ++pos_;
      }
    }
    return false;
  }

  // Invalid UTF-8 becomes U+FFFD, so every text in the tree is valid UTF-8;
  // ASCII, most of any reply, is valid as it stands.
  static void AppendRaw(std::string& out, std::string_view raw) {
    if (std::all_of(raw.begin(), raw.end(), [](char c) { return (c & 0x80) == 0; }))
      out += raw;
    else
      out += Utf16ToUtf8(Utf8ToUtf16(raw));
  }

  bool Escape(std::string& out) {
    if (AtEnd()) return false;
    const char c = text_[pos_++];
    switch (c) {
      case '"':
      case '/':
      case '\\':
        out += c;
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        return UnicodeEscape(out);
      default:
        return false;
    }
  }

  // A surrogate pair written as two escapes is one character; a surrogate
  // without its partner has no UTF-8 form and becomes U+FFFD.
  bool UnicodeEscape(std::string& out) {
    char16_t unit;
    if (!HexUnit(pos_, unit)) return false;
    pos_ += 4;
    char16_t trail;
    // The second escape is consumed only once it proves to be a trail; otherwise pos_ stays before
    // it and String reads it as an escape of its own. For D83D and DE00 the sum is 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600.
    if (IsLeadSurrogate(unit) && text_.substr(pos_, 2) == "\\u" && HexUnit(pos_ + 2, trail) &&
        IsTrailSurrogate(trail)) {
      pos_ += 6;
      AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (trail - 0xDC00));
    } else {
      AppendUtf8(out, unit);
    }
    return true;
  }

  bool HexUnit(size_t at, char16_t& unit) const {
    // The position is compared first because size() - at is unsigned and would wrap if `at` lay
    // past the end.
    if (at > text_.size() || text_.size() - at < 4) return false;
    unit = 0;
    for (size_t i = at; i < at + 4; ++i) {
      const int digit = HexDigit(text_[i]);
      if (digit < 0) return false;
      unit = static_cast<char16_t>(unit * 16 + digit);
    }
    return true;
  }

  bool AtDigit() const { return !AtEnd() && IsDigit(Peek()); }
  int TakeDigit() { return text_[pos_++] - '0'; }

  // Digit by digit in double precision, so the last bits may differ from the
  // correctly rounded value.
  bool Number(double& out) {
    const bool negative = Accept('-');
    if (!AtDigit()) return false;
    double value = 0;
    // A leading zero ends the integer part: "012" stops before the 1, which the caller then
    // refuses.
    if (!Accept('0'))
      while (AtDigit()) value = value * 10 + TakeDigit();
    if (Accept('.')) {
      if (!AtDigit()) return false;
      // The fraction is summed apart and added once: ".25" gives 2 * 0.1 + 5 * 0.01. A point
      // without a digit after it fails.
      double sum = 0;
      double weight = 0.1;
      while (AtDigit()) {
        sum += TakeDigit() * weight;
        weight *= 0.1;
      }
      value += sum;
    }
    if (Accept('e') || Accept('E')) {
      const bool down = Accept('-');
      if (!down) Accept('+');
      if (!AtDigit()) return false;
      // The cap is applied at every digit, so exponent * 10 + 9 stays near a million and cannot
      // overflow however many digits follow.
      uint32_t exponent = 0;
      while (AtDigit()) exponent = std::min<uint32_t>(exponent * 10 + TakeDigit(), kExponentCap);
      // Scales one power of ten per turn: 250e-2 goes 250, 25, 2.5. Stopping at zero or infinity
      // keeps a capped exponent from running its full 100000 turns.
      for (uint32_t i = 0; i < exponent && value != 0 && !std::isinf(value); ++i)
        value = down ? value / 10 : value * 10;
    }
    out = negative ? value * -1 : value;
    return true;
  }

  std::unique_ptr<JsonValue> Array(int depth) {
    if (depth > kJsonMaxDepth) return nullptr;
    ++pos_;
    auto array = NewValue(JsonType::Array);
    SkipBlanks();
    if (Accept(']')) return array;
    for (;;) {
      // After a comma an element is required, so "[1,]" fails here: Value finds the bracket and
      // returns null.
      auto element = Value(depth);
      if (!element) return nullptr;
      array->elements.push_back(std::move(element));
      SkipBlanks();
      if (Accept(']')) return array;
      if (!Accept(',')) return nullptr;
      SkipBlanks();
    }
  }

  std::unique_ptr<JsonValue> Object(int depth) {
    if (depth > kJsonMaxDepth) return nullptr;
    ++pos_;
    auto object = NewValue(JsonType::Object);
    SkipBlanks();
    if (Accept('}')) return object;
    for (;;) {
      // Checked both after the opening brace and after each comma, so a trailing comma or an
      // unquoted name fails. String relies on it, as it skips one character unseen.
      if (AtEnd() || Peek() != '"') return nullptr;
      std::string name;
      if (!String(name)) return nullptr;
      SkipBlanks();
      if (!Accept(':')) return nullptr;
      SkipBlanks();
      auto member = Value(depth);
      if (!member) return nullptr;
      // A repeated name replaces the earlier value: {"a":1,"a":2} holds only 2.
      object->members.insert_or_assign(std::move(name), std::move(member));
      SkipBlanks();
      if (Accept('}')) return object;
      if (!Accept(',')) return nullptr;
      SkipBlanks();
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

bool JsonNameOrder::operator()(std::string_view a, std::string_view b) const {
  // Names are nearly always ASCII, and every map look-up compares several:
  // where the names first differ in ASCII bytes (or one ends) after an ASCII
  // byte, both share a whole decoded prefix and the bytes order them as
  // their UTF-16 units would. Anything else is decoded.
  const size_t common = std::min(a.size(), b.size());
  size_t at = 0;
  while (at < common && a[at] == b[at]) ++at;
  // The end of a name counts as ASCII, so a name that is a prefix of the other can take the short
  // way: "ab" and "abc" agree up to 2 and the shorter sorts first.
  const auto ascii = [](std::string_view text, size_t index) {
    return index >= text.size() || static_cast<unsigned char>(text[index]) < 0x80;
  };
  if ((at == 0 || ascii(a, at - 1)) && ascii(a, at) && ascii(b, at))
    return at == common ? a.size() < b.size()
                        : static_cast<unsigned char>(a[at]) < static_cast<unsigned char>(b[at]);
  // Byte order and UTF-16 order can differ: U+FF5E starts with byte EF and U+1F600 with F0, but
  // the latter's first unit, D83D, is below FF5E and sorts first.
  return Utf8ToUtf16(a) < Utf8ToUtf16(b);
}

std::unique_ptr<JsonValue> JsonParse(std::string_view utf8) { return Parser(utf8).Document(); }

}  // namespace qv
