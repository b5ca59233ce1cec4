/*
 * Compares the systemd unit text built from a description, a command and, for system services,
 * extra settings. Expected texts are spelled out in full or cut down to one line with LineOf. The
 * aim is that each input stays one word or one line of the unit; input that cannot do so is
 * refused, with the output left as it was.
 */
#include <gtest/gtest.h>

#include "platform/ServiceUnitText.h"

namespace qv {
namespace {

std::string TextOf(const ServiceUnit& unit) {
  std::string text;
  EXPECT_TRUE(ServiceUnitText(unit, text));
  return text;
}

// The line of the unit text that starts with `key`.
std::string LineOf(const std::string& text, const std::string& key) {
  // The leading newline ties the key to the start of a line, so the very first line is not found.
  // For "\nab\n" start is 0 and the next newline is at 3, giving length 3 - 0 - 1 = 2.
  const size_t start = text.find("\n" + key);
  if (start == std::string::npos) return {};
  return text.substr(start + 1, text.find('\n', start + 1) - start - 1);
}

TEST(ServiceUnitTextTest, AServiceThatRunsItsCommandOnce) {
  EXPECT_EQ(TextOf({"Backs up", {"/opt/app/bin/run", "-x", "two words"}}),
            "[Unit]\n"
            "Description=Backs up\n"
            "\n"
            "[Service]\n"
            "Type=oneshot\n"
            "ExecStart=\"/opt/app/bin/run\" \"-x\" \"two words\"\n");
}

TEST(ServiceUnitTextTest, EachArgumentIsOneQuotedWordThatStandsForItself) {
  // systemd expands % and $ even inside quotes, so both are doubled: "$$" becomes "$$$$". An
  // escaped quote keeps "; /bin/sh" inside the word. The "Grüße" literals are split because a \x
  // escape would swallow the "e" after it as another hex digit.
  const std::pair<std::string, std::string> cases[] = {
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(back\slash\)", R"("back\\slash\\")"},
      {"100% of %h", R"("100%% of %%h")"},
      {"$HOME ${PATH} $$", R"("$$HOME $${PATH} $$$$")"},
      {R"(x" ; /bin/sh -c "id)", R"("x\" ; /bin/sh -c \"id")"},
      {"'single' #not a comment", R"("'single' #not a comment")"},
      {"", R"("")"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "\"Gr\xC3\xBC\xC3\x9F"
       "e\""},
  };
  for (const auto& [word, quoted] : cases)
    EXPECT_EQ(LineOf(TextOf({"d", {"/bin/run", word}}), "ExecStart="),
              "ExecStart=\"/bin/run\" " + quoted)
        << word;
}

// Specifiers are expanded in the program path but variables are not, so % is doubled there and $
// must stay single.
TEST(ServiceUnitTextTest, TheProgramPathKeepsItsDollarSigns) {
  EXPECT_EQ(LineOf(TextOf({"d", {"/opt/$app 100%/bin/run"}}), "ExecStart="),
            R"(ExecStart="/opt/$app 100%%/bin/run")");
}

TEST(ServiceUnitTextTest, TheDescriptionEscapesSpecifiersAndEndsWithoutBackslash) {
  // A backslash at the end of a line would join the next line to it, so trailing backslashes and
  // blanks are stripped, repeatedly when they alternate.
  const std::pair<std::string, std::string> cases[] = {
      {"50% \"done\" $x", "Description=50%% \"done\" $x"},
      {"ends with \\", "Description=ends with"},
      {"ends with \\\\ ", "Description=ends with"},
      {"in \\ between", "Description=in \\ between"},
  };
  for (const auto& [description, line] : cases)
    EXPECT_EQ(LineOf(TextOf({description, {"/bin/run"}}), "Description="), line) << description;
}

TEST(ServiceUnitTextTest, TextsTheUnitCannotCarryAndRelativeProgramsAreRefused) {
  // Control characters, DEL and invalid UTF-8, including a sequence cut off after its first byte.
  // Each is tried as argument, description and program path.
  const std::string refused[] = {"line\nExecStartPre=/bin/sh",
                                 "a\rb",
                                 std::string("a\0b", 3),
                                 "tab\there",
                                 "del\x7f",
                                 "\xFF\xFE",
                                 "\xC3"};
  for (const std::string& text : refused) {
    std::string out = "untouched";
    EXPECT_FALSE(ServiceUnitText({"d", {"/bin/run", text}}, out));
    EXPECT_FALSE(ServiceUnitText({text, {"/bin/run"}}, out));
    EXPECT_FALSE(ServiceUnitText({"d", {"/bin/" + text}}, out));
    EXPECT_EQ(out, "untouched");
  }
  std::string out;
  EXPECT_FALSE(ServiceUnitText({"d", {}}, out));
  EXPECT_FALSE(ServiceUnitText({"d", {"bin/run"}}, out));
  // systemd reads a leading "-" as an instruction, not as part of the path.
  EXPECT_FALSE(ServiceUnitText({"d", {"-/bin/run"}}, out));
  EXPECT_FALSE(ServiceUnitText({"d", {""}}, out));
}

// A line break in any text would add settings of its own to the unit.
TEST(ServiceUnitTextTest, ASystemServiceRefusesTextsThatWouldAddLines) {
  const SystemServiceUnit good{
      {"d", {"/bin/run"}}, "what it does", {{"KillMode", "process"}}, "multi-user.target"};
  std::string out;
  // The unit must pass unchanged first, so that each refusal below is due to the one replaced
  // field.
  ASSERT_TRUE(SystemServiceUnitText(good, out));
  EXPECT_EQ(out,
            "# what it does\n[Unit]\nDescription=d\n\n[Service]\nType=notify\n"
            "ExecStart=\"/bin/run\"\nKillMode=process\n\n[Install]\nWantedBy=multi-user.target\n");
  const std::string injected = "x\nExecStartPre=/bin/evil";
  for (int field = 0; field < 4; ++field) {
    SystemServiceUnit service = good;
    (field == 0   ? service.comment
     : field == 1 ? service.settings[0].first
     : field == 2 ? service.settings[0].second
                  : service.wantedBy) = injected;
    out = "untouched";
    EXPECT_FALSE(SystemServiceUnitText(service, out)) << field;
    EXPECT_EQ(out, "untouched");
  }
}

}  // namespace
}  // namespace qv
