/*
 * Applies registry script text to scratch stores and reads the result back through RegKey or from
 * the folders on disk. Script builders produce the bytes of a registration and of its removal, and
 * the fixture supplies the stores and two lookup helpers. The tests cover a full register and
 * remove round, value syntax and encodings, parse errors, which must leave the stores untouched,
 * and failures while applying, which must name the line and key.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/RegScript.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "tests/support/ScratchStores.h"

namespace qv {

namespace {

namespace fs = std::filesystem;

constexpr const char* kClsid = "{DA22D951-1B81-4495-8937-60D54DE2A453}";
constexpr const char* kApproved =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
constexpr const char* kHandler = "Directory\\shellex\\ContextMenuHandlers\\DrevlanSyncLudmoor";
constexpr const char* kServerPath = "/opt/Quelvar Suite/Bin/Ludmoor.dll";

std::string CrlfLines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Encodes the text as UTF-16 with a little-endian byte order mark. The low byte of each unit goes
// first, so U+00E4 becomes E4 00.
std::string Utf16File(std::string_view utf8) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : Utf8ToUtf16(utf8)) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// Sets values under four keys. "@" names a key's default value, which the tests read back under
// the empty name.
std::string RegisterScript() {
  const std::string clsid = kClsid;
  return Utf16File(CrlfLines({
      "Windows Registry Editor Version 5.00",
      "",
      "[HKEY_CLASSES_ROOT\\CLSID\\" + clsid + "]",
      "@=\"Drevlan Sync Ludmoor\"",
      "",
      "[HKEY_CLASSES_ROOT\\CLSID\\" + clsid + "\\InProcServer32]",
      "@=\"" + std::string(kServerPath) + "\"",
      "\"ThreadingModel\"=\"Apartment\"",
      "",
      "[HKEY_LOCAL_MACHINE\\" + std::string(kApproved) + "]",
      "\"" + clsid + "\"=\"Drevlan Sync Ludmoor\"",
      "",
      "[HKEY_CLASSES_ROOT\\" + std::string(kHandler) + "]",
      "@=\"" + clsid + "\"",
  }));
}

// Undoes the registration in two ways: a minus before the key path deletes the key with everything
// below it, while "=-" deletes a single value. The Approved key gets the second form, so the key
// itself stays.
std::string RemoveScript() {
  const std::string clsid = kClsid;
  return Utf16File(CrlfLines({
      "Windows Registry Editor Version 5.00",
      "",
      "[-HKEY_CLASSES_ROOT\\CLSID\\" + clsid + "]",
      "",
      "[HKEY_LOCAL_MACHINE\\" + std::string(kApproved) + "]",
      "\"" + clsid + "\"=-",
      "",
      "[-HKEY_CLASSES_ROOT\\" + std::string(kHandler) + "]",
  }));
}

class RegScriptTest : public ::testing::Test {
 protected:
  // Answers "(missing)" both when the key cannot be opened and when the value cannot be read as a
  // string, so callers compare one result instead of two codes.
  static std::string StringValue(RegHive hive, const std::string& path, const std::string& name) {
    RegKey key;
    std::string text;
    if (key.Open(hive, path, RegOpenMode::Read) != kRegOk || key.QueryString(name, text) != kRegOk)
      return "(missing)";
    return text;
  }

  static bool KeyExists(RegHive hive, const std::string& path) {
    RegKey key;
    return key.Open(hive, path, RegOpenMode::Read) == kRegOk;
  }

  test::ScratchStores stores_;
  // Initialized from stores_, which therefore has to be declared first.
  const fs::path scratch_ = stores_.Root();
};

TEST_F(RegScriptTest, RegistersAndRemovesTheExtension) {
  const std::string clsidKey = std::string("CLSID\\") + kClsid;
  // The second round applies the script over keys and values that already exist, which must
  // succeed as well.
  for (int round = 0; round < 2; ++round) {
    const RegScriptResult result = ApplyRegScript(RegisterScript());
    ASSERT_TRUE(result.ok()) << result.line << ": " << result.message;
  }
  EXPECT_EQ(StringValue(RegHive::ClassesRoot, clsidKey, ""), "Drevlan Sync Ludmoor");
  EXPECT_EQ(StringValue(RegHive::ClassesRoot, clsidKey + "\\InProcServer32", ""), kServerPath);
  EXPECT_EQ(StringValue(RegHive::ClassesRoot, clsidKey + "\\InProcServer32", "ThreadingModel"),
            "Apartment");
  EXPECT_EQ(StringValue(RegHive::LocalMachine, kApproved, kClsid), "Drevlan Sync Ludmoor");
  EXPECT_EQ(StringValue(RegHive::ClassesRoot, kHandler, ""), kClsid);

  const RegScriptResult result = ApplyRegScript(RemoveScript());
  ASSERT_TRUE(result.ok()) << result.line << ": " << result.message;
  EXPECT_FALSE(KeyExists(RegHive::ClassesRoot, clsidKey));
  // Deletion stops at the named key: its parent stays even when nothing is left in it.
  EXPECT_TRUE(KeyExists(RegHive::ClassesRoot, "CLSID"));
  EXPECT_FALSE(KeyExists(RegHive::ClassesRoot, kHandler));
  EXPECT_TRUE(KeyExists(RegHive::ClassesRoot, "Directory\\shellex\\ContextMenuHandlers"));
  EXPECT_TRUE(KeyExists(RegHive::LocalMachine, kApproved));
  EXPECT_EQ(StringValue(RegHive::LocalMachine, kApproved, kClsid), "(missing)");
}

TEST_F(RegScriptTest, RemovingWhatIsNotThereCreatesNothing) {
  // The removal script also opens a section for the Approved key. As that section holds just a
  // value deletion, the key must not be created for it; an empty section, in contrast, does create
  // its key, as the next test checks.
  const RegScriptResult result = ApplyRegScript(RemoveScript());
  ASSERT_TRUE(result.ok()) << result.line << ": " << result.message;
  EXPECT_TRUE(fs::is_empty(scratch_));
}

TEST_F(RegScriptTest, ReadsEveryValueFormInEveryEncoding) {
  // Besides the value types, the text covers a comment, a hex list continued on the next line by a
  // backslash, one line ending in a bare newline, spaces around names and values, and a value that
  // is set and then deleted.
  const std::string script =
      "Windows Registry Editor Version 5.00\r\n"
      "; a comment\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Quelvar]\r\n"
      "@=\"default\"\r\n"
      "\"count\"=dword:0000002a\r\n"
      "\"short\"=dword:1\r\n"
      "\"bytes\"=hex:00,01,\\\r\n"
      "  7f,ff\r\n"
      "\"none\"=hex:\r\n"
      "\"quote\\\"d \\\\ name\"=\"C:\\\\dir \\\"x\\\" \xC3\xA4\"\r\n"
      "\"gone\"=\"soon\"\r\n"
      "\"gone\"=-\n"
      "  \"spaced\" = \"ok\"  \r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Empty]\r\n";
  // The same text as UTF-8 without a mark, as UTF-8 with one, and as UTF-16. The non-ASCII letter
  // in it shows whether the decoding is right.
  const std::string encodings[] = {script, "\xEF\xBB\xBF" + script, Utf16File(script)};
  for (const std::string& bytes : encodings) {
    // Without this, values left by the previous encoding could hide a failure in the current one.
    fs::remove_all(scratch_ / "HKCU");
    const RegScriptResult result = ApplyRegScript(bytes);
    ASSERT_TRUE(result.ok()) << result.line << ": " << result.message;

    RegKey key;
    ASSERT_EQ(key.Open(RegHive::CurrentUser, "Software\\Quelvar", RegOpenMode::Read), kRegOk);
    uint32_t count = 0, one = 0;
    // The 9 in "none" must disappear, which shows that a query for an empty value clears the
    // caller's vector.
    std::vector<uint8_t> binary, none = {9};
    std::string text, quoted, spaced;
    EXPECT_EQ(key.QueryString("", text), kRegOk);
    EXPECT_EQ(text, "default");
    EXPECT_EQ(key.QueryDword("count", count), kRegOk);
    // 0x2a is 2 * 16 + 10.
    EXPECT_EQ(count, 42u);
    EXPECT_EQ(key.QueryDword("short", one), kRegOk);
    EXPECT_EQ(one, 1u);
    EXPECT_EQ(key.QueryBinary("bytes", binary), kRegOk);
    EXPECT_EQ(binary, (std::vector<uint8_t>{0x00, 0x01, 0x7F, 0xFF}));
    EXPECT_EQ(key.QueryBinary("none", none), kRegOk);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(key.QueryString("quote\"d \\ name", quoted), kRegOk);
    EXPECT_EQ(quoted, "C:\\dir \"x\" \xC3\xA4");
    EXPECT_EQ(key.QueryString("spaced", spaced), kRegOk);
    EXPECT_EQ(spaced, "ok");
    // Lines take effect in order, so the later deletion wins over the earlier assignment.
    EXPECT_EQ(key.QueryString("gone", text), kRegNotFound);
    EXPECT_TRUE(KeyExists(RegHive::CurrentUser, "Software\\Empty"));
  }
}

TEST_F(RegScriptTest, ParseErrorsNameTheLineAndChangeNothing) {
  struct Case {
    std::string badLine;
    int line;
  } cases[] = {
      {"\"n\"=dword:123456789", 5},
      {"\"n\"=dword:12g4", 5},
      {"\"n\"=dword:", 5},
      {"\"n\"=\"unterminated", 5},
      {"\"n\"=\"bad \\q escape\"", 5},
      {"\"n\"=\"x\" trailing", 5},
      {"\"n\"=hex:0g", 5},
      {"\"n\"=hex:01,,02", 5},
      {"\"n\"=hex:01,\\", 5},
      {"\"n\"=hex(7):00", 5},
      {"\"n\"", 5},
      {"n=\"1\"", 5},
      {"\"../x\"=\"y\"", 5},
      {"\"n\"=\"\xC3\"", 5},
      {"[HKEY_USERS\\x]", 5},
      {"[HKEY_CURRENT_USER\\x", 5},
      {"[-HKEY_CURRENT_USER]", 5},
      {"[HKEY_CURRENT_USER\\a\\..\\b]", 5},
      {"[HKEY_CURRENT_USER\\a/b]", 5},
      {"[-HKEY_CURRENT_USER\\x]\r\n\"n\"=\"v\"", 6},
  };
  for (const Case& c : cases) {
    const std::string script =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\First]\r\n"
        "\"v\"=\"1\"\r\n" +
        c.badLine + "\r\n";
    // The valid key and value before the bad line must not be written either, so the whole script
    // has to be parsed before the first change. The emptiness check at the end of the test proves
    // this for all cases together.
    const RegScriptResult result = ApplyRegScript(script);
    EXPECT_EQ(result.code, kRegInvalidData) << c.badLine;
    EXPECT_EQ(result.line, c.line) << c.badLine;
    EXPECT_FALSE(result.message.empty()) << c.badLine;
  }
  struct WholeCase {
    std::string bytes;
    int line;
  } wholeCases[] = {
      {"REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\First]\r\n", 1},
      {"", 1},
      {"\xFF\xFE\x57", 0},
      {"\xFE\xFF\x00\x57", 0},
      {std::string("\xFF\xFE\x00\xD8\x0A\x00", 6), 0},
  };
  for (const WholeCase& c : wholeCases) {
    const RegScriptResult result = ApplyRegScript(c.bytes);
    EXPECT_EQ(result.code, kRegInvalidData);
    EXPECT_EQ(result.line, c.line);
  }
  EXPECT_TRUE(fs::is_empty(scratch_));
}

TEST_F(RegScriptTest, ApplyFailuresNameTheLine) {
  RegKey software;
  ASSERT_EQ(software.Open(RegHive::CurrentUser, "Software", RegOpenMode::ReadWrite), kRegOk);
  ASSERT_EQ(software.SetString("taken", "x"),
            kRegOk);  // its file "taken.sz" blocks a key of that name
  const RegScriptResult result = ApplyRegScript(
      "Windows Registry Editor Version "
      "5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\taken.sz]\r\n\"v\"=\"1\"\r\n");
  EXPECT_FALSE(result.ok());
  EXPECT_EQ(result.line, 3);
  EXPECT_NE(result.message.find("HKEY_CURRENT_USER\\Software\\taken.sz"), std::string::npos)
      << result.message;
}

}  // namespace
}  // namespace qv
