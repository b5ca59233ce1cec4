/*
 * Checks the JSON parser by turning its trees into one-line descriptions and comparing them with
 * expected text. For ordinary input the reference comes from node, which runs a script that writes
 * values as JSON together with its own description of them; tables of literals cover the edges of
 * the grammar, refused input, surrogates, nesting depth and very long numbers. Describe and the
 * script's describe function must produce the same format, so a change to one needs the same
 * change in the other. The last test checks the name order on its own.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>

#include "platform/Format.h"
#include "settings/documents/Json.h"

namespace qv {
namespace {

// JSON.stringify's form of a string: the reference both sides describe texts in.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // The cast is needed where char is signed: bytes from 0x80 up would be negative, count as
        // below 0x20 and be escaped, while JSON.stringify leaves such characters as they are.
        if (static_cast<unsigned char>(c) < 0x20)
          out += Format("\\u%04x", c);
        else
          out += c;
    }
  }
  return out + "\"";
}

// One line per tree: members in map order, numbers as their exact bits.
std::string Describe(const JsonValue& value) {
  switch (value.type) {
    case JsonType::Null:
      return "null";
    case JsonType::Boolean:
      return value.flag ? "true" : "false";
    case JsonType::Number:
      // The bits tell apart what printed decimals may hide, such as -0 from 0. For example, 1
      // gives #3FF0000000000000, in the upper-case 16-digit form the script also writes.
      return "#" + Hex64(std::bit_cast<uint64_t>(value.number));
    case JsonType::String:
      return Quoted(value.text);
    case JsonType::Array: {
      std::string out = "[";
      // A length above 1 means that something follows the opening bracket already, so a comma is
      // due before the next element.
      for (const auto& element : value.elements)
        out += (out.size() > 1 ? "," : "") + Describe(*element);
      return out + "]";
    }
    case JsonType::Object: {
      std::string out = "{";
      // Nothing is sorted here. The script sorts its keys by UTF-16 units, so the descriptions
      // agree only if the map keeps that same order.
      for (const auto& [name, member] : value.members)
        out += (out.size() > 1 ? "," : "") + Quoted(name) + ":" + Describe(*member);
      return out + "}";
    }
  }
  return "?";
}

// A refused text gives the bare word none, which no tree can give, since strings are described in
// quotes.
std::string DescribeText(std::string_view text) {
  const auto value = JsonParse(text);
  return value ? Describe(*value) : "none";
}

// Values node writes, each with no indent, two spaces and a TAB. The numbers are
// those that digit-by-digit arithmetic reads back exactly.
constexpr const char* kNodeScript = R"js(
const values = [
  null, true, false, 0, "plain", [], {},
  [0, 1, -1, 42, 9007199254740991, -9007199254740991, 0.5, 0.25, -0.125, 1.5, 0.2, 0.1,
   1e21, 1e22, 123456789012, 3.5],
  "quote \" backslash \\ slash / \b\f\n\r\t \u0000\u0001\u001f \u007f",
  "\u00e9 \u00fc \u4e2d\u6587 \u2028 \ud83d\ude00 \uffff",
  {"b": 1, "a": [true, false, null], "\u00e9": {"deep": [[[]]], "empty": {}}},
  {"\ue000": 1, "\ud83d\ude00": 2, "z": 3, "": 4, "Z": 5, "\u00ff": 6},
  {"10": 1, "9": 2, "1": 3},
  [[], {}, [{}], {"x": []}, ""],
  {"ver": "2.3.1", "list": [1, "two", {"three": 3}]},
];
function describe(v) {
  if (v === null) return "null";
  if (typeof v === "boolean") return String(v);
  if (typeof v === "string") return JSON.stringify(v);
  if (typeof v === "number") {
    const view = new DataView(new ArrayBuffer(8));
    view.setFloat64(0, v);
    return "#" + view.getBigUint64(0).toString(16).toUpperCase().padStart(16, "0");
  }
  if (Array.isArray(v)) return "[" + v.map(describe).join(",") + "]";
  return "{" + Object.keys(v).sort().map(k => JSON.stringify(k) + ":" + describe(v[k])).join(",") + "}";
}
for (const v of values)
  for (const space of [undefined, 2, "\t"])
    process.stdout.write(JSON.stringify(v, null, space) + "\0" + describe(v) + "\0");
)js";

// Nothing can be escaped inside single quotes in a shell, so a quote closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'.
std::string ShellQuoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs the script and splits what it writes at NUL characters.
std::vector<std::string> NodeRecords(const char* script) {
  const std::string command = "node -e " + ShellQuoted(script);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string output;
  char buffer[4096];
  for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  // A non-zero exit status, as when node is not installed, discards the output, so partial results
  // are never compared. The caller takes the empty list as a failure.
  if (pclose(pipe) != 0) return {};
  std::vector<std::string> records;
  for (size_t start = 0, end; (end = output.find('\0', start)) != std::string::npos;
       start = end + 1)
    records.push_back(output.substr(start, end - start));
  return records;
}

TEST(Json, ReadsWhatNodeWrites) {
  const auto records = NodeRecords(kNodeScript);
  ASSERT_FALSE(records.empty()) << "node did not run";
  // Records come in pairs, first the JSON text and then its description; an odd count would make
  // the loop read past the end.
  ASSERT_EQ(records.size() % 2, 0u);
  for (size_t i = 0; i < records.size(); i += 2)
    EXPECT_EQ(DescribeText(records[i]), records[i + 1]) << records[i];
}

// Pins down what is accepted beyond strict JSON: keywords in mixed case, raw tabs in strings, and
// invalid UTF-8, which becomes U+FFFD. Numbers too large turn into infinity and those too small
// into zero. Of two members with the same name the later wins, so b ends as 3.
TEST(Json, ReadsTheGrammarsEdges) {
  struct Case {
    std::string_view text;
    std::string_view tree;
  } cases[] = {
      {" \t\r\n1 \t\r\n", "#3FF0000000000000"},
      {"TRUE", "true"},
      {"FaLsE", "false"},
      {"nUlL", "null"},
      {"[tRuE,NULL]", "[true,null]"},
      {"[1,2]", "[#3FF0000000000000,#4000000000000000]"},
      {"-0", "#8000000000000000"},
      {"1.5e2", "#4062C00000000000"},
      {"2e-1", "#3FC999999999999A"},
      {"1E+2", "#4059000000000000"},
      {"1e400", "#7FF0000000000000"},
      {"-1e400", "#FFF0000000000000"},
      {"1e-400", "#0000000000000000"},
      {"0e99999999999999999999999", "#0000000000000000"},
      {"5e99999999999999999999999", "#7FF0000000000000"},
      {"{\"b\":1,\"a\":2,\"b\":3}", "{\"a\":#4000000000000000,\"b\":#4008000000000000}"},
      {"\"a\tb\"", "\"a\\tb\""},
      {"\"\\u0041\\u00e9\\u00E9\"", "\"A\xC3\xA9\xC3\xA9\""},
      {"\"a\xFF"
       "b\xE2\x82\"",
       "\"a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribeText(c.text), c.tree) << c.text;
}

TEST(Json, RejectsWhatIsNotOneValue) {
  // Entries with an explicit length contain a NUL, where a view made from the plain literal would
  // stop. A raw line break in a string is refused, although a raw tab is accepted.
  const std::string_view cases[] = {
      "",
      " \t\r\n",
      "\v1",
      "\f1",
      "\xC2\xA0"
      "1",
      "1 x",
      "[1]]",
      "1,",
      std::string_view("1\0", 2),
      "tru",
      "truex",
      "[truex]",
      "nul",
      "NaN",
      "Infinity",
      "'a'",
      "01",
      "-",
      "-a",
      "1.",
      "1.e5",
      "1e",
      "1e+",
      ".5",
      "+1",
      "0x10",
      "1.5.2",
      "[",
      "[1",
      "[1,",
      "[1,]",
      "[,1]",
      "[1 2]",
      "{",
      "{\"a\"",
      "{\"a\":",
      "{\"a\":}",
      "{\"a\" 1}",
      "{,}",
      "{\"a\":1,}",
      "{a:1}",
      "{1:1}",
      "{\"a\":1 \"b\":2}",
      "\"abc",
      "\"a\nb\"",
      std::string_view("\"\0\"", 3),
      "\"\\x\"",
      "\"\\a\"",
      "\"\\u12\"",
      "\"\\u12G4\"",
      "\"\\u\"",
      "\"\\uD800\\u\"",
      "\"\\",
      "\"\\u123",
  };
  for (const auto text : cases) EXPECT_EQ(JsonParse(text), nullptr) << text;
}

// A high and a low surrogate join into one character: D83D and DE00 give 0x10000 + (0x3D << 10) +
// 0x200 = 0x1F600, or F0 9F 98 80 in UTF-8. A surrogate without its partner becomes U+FFFD, or EF
// BF BD, and what follows is still read, so a second high surrogate can start a pair of its own.
TEST(Json, JoinsSurrogatePairsAndReplacesLoneSurrogates) {
  struct Case {
    std::string_view text;
    std::string_view utf8;
  } cases[] = {
      {"\"\\uD83D\\uDE00\"", "\xF0\x9F\x98\x80"},
      {"\"\\ud83d\\ude00!\"", "\xF0\x9F\x98\x80!"},
      {"\"\\uD83D\"", "\xEF\xBF\xBD"},
      {"\"\\uDE00\"", "\xEF\xBF\xBD"},
      {"\"\\uDE00\\uD83D\"", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\"\\uD83Dx\\uDE00\"", "\xEF\xBF\xBDx\xEF\xBF\xBD"},
      {"\"\\uD83D\\uD83D\\uDE00\"", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"\"\\uD83D\\n\"", "\xEF\xBF\xBD\n"},
  };
  for (const auto& c : cases) {
    const auto value = JsonParse(c.text);
    // ASSERT ends the test here, because the next line dereferences the pointer.
    ASSERT_NE(value, nullptr) << c.text;
    EXPECT_EQ(value->text, c.utf8) << c.text;
  }
}

TEST(Json, BoundsTheNestingDepth) {
  // Depth 3 gives [[[]]], so the two checks below stand exactly on either side of the limit.
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_NE(JsonParse(nested(kJsonMaxDepth)), nullptr);
  EXPECT_EQ(JsonParse(nested(kJsonMaxDepth + 1)), nullptr);
  // Unclosed brackets are an error at any depth; what counts here is that the parser comes back
  // with null instead of exhausting the stack.
  EXPECT_EQ(JsonParse(std::string(100000, '[')), nullptr);
  EXPECT_EQ(JsonParse(nested(100000)), nullptr);

  std::string objects;
  // Objects count towards the nesting as arrays do; each round opens one more object as the value
  // of the last.
  for (int i = 0; i < 100000; ++i) objects += "{\"a\":";
  EXPECT_EQ(JsonParse(objects + "1" + std::string(100000, '}')), nullptr);
}

TEST(Json, ReadsVeryLongNumbers) {
  const std::string digits(100000, '7');
  // A number of 100,000 digits is far beyond the largest double, about 1.8e308, and reads as
  // infinity. The exponents below have as many digits, more than an integer type holds, and must
  // still end in infinity or zero.
  EXPECT_EQ(DescribeText(digits), "#7FF0000000000000");
  EXPECT_EQ(DescribeText("0." + std::string(100000, '0')), "#0000000000000000");
  EXPECT_EQ(DescribeText("1e" + digits), "#7FF0000000000000");
  EXPECT_EQ(DescribeText("1e-" + digits), "#0000000000000000");
}

TEST(Json, FindsMembersByName) {
  const auto page = JsonParse(R"({"ver": "4.2", "other": [1]})");
  ASSERT_NE(page, nullptr);
  const auto ver = page->members.find("ver");
  ASSERT_NE(ver, page->members.end());
  EXPECT_EQ(ver->second->type, JsonType::String);
  EXPECT_EQ(ver->second->text, "4.2");
  // A name that is not there gives end(), so callers have to compare before they use the iterator.
  EXPECT_EQ(page->members.find("missing"), page->members.end());
}

// Shows where the two orders part: U+1F600 starts with the unit D83D, below E000, though its first
// UTF-8 byte F0 is above EE.
TEST(Json, OrdersNamesByTheirUtf16Units) {
  // Pairs in UTF-16 order: ASCII, prefixes, a character beyond the first
  // plane before one of the private-use area (the reverse of their UTF-8
  // bytes), and bytes that are no UTF-8 at all.
  const std::pair<std::string, std::string> ordered[] = {
      {"", "a"},
      {"A", "a"},
      {"name", "names"},
      {"ab\xC3\xA9", "ac"},  // ASCII bytes decide before anything is decoded
      {"x\xC3\xA9", "x\xE2\x82\xAC"},
      {"\xF0\x9F\x98\x80", "\xEE\x80\x80"},
      {"p\xF0\x9F\x98\x80", "p\xEF\xBF\xBD"},
      {"q\xE2\x82\xAC", "q\xE2"},  // the cut sequence reads as U+FFFD
  };
  const JsonNameOrder less;
  // The checks cover what a map demands of its order: the smaller name comes first, the reverse
  // does not hold, and no name is less than itself.
  for (const auto& [first, second] : ordered) {
    EXPECT_TRUE(less(first, second)) << Quoted(first) << " < " << Quoted(second);
    EXPECT_FALSE(less(second, first)) << Quoted(second) << " < " << Quoted(first);
    EXPECT_FALSE(less(first, first)) << Quoted(first);
  }
}

}  // namespace
}  // namespace qv
