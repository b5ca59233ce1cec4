// The desktop's autostart entries: their Exec= quoting, and writing, reading
// and removing one in a scratch user's folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/AutostartEntry.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchHome.h"

namespace qv {
namespace {

TEST(AutostartEntry, TheCommandIsQuotedAndEscapedAsTheFileFormatAsks) {
  struct Case {
    std::vector<std::string> words;
    const char* exec;
  } cases[] = {
      {{"/opt/Quelvar/bin/quelvar", "-m"}, R"("/opt/Quelvar/bin/quelvar" -m)"},
      {{"/opt/My Apps/bin/quelvar", "-m"}, R"("/opt/My Apps/bin/quelvar" -m)"},
      {{"/opt/a\"b/quelvar"}, R"("/opt/a\\"b/quelvar")"},
      {{"/opt/$HOME`x`/q"}, R"("/opt/\\$HOME\\`x\\`/q")"},
      {{"/opt/back\\slash/q"}, R"("/opt/back\\\\slash/q")"},
      {{"/opt/100%/q", "50%"}, R"("/opt/100%%/q" 50%%)"},
      {{"/q", "two words", ""}, R"("/q" "two words" "")"},
  };
  for (const Case& c : cases) EXPECT_EQ(DesktopEntryExec(c.words), c.exec) << c.words[0];
}

TEST(AutostartEntry, AnEntryIsWrittenReadAndRemoved) {
  const test::ScratchHome home;
  const std::string file = home.ConfigFolder() + "/autostart/Quelvar.desktop";
  std::string exec;
  EXPECT_EQ(ReadAutostartExec("Quelvar", exec), HResultFromErrno(ENOENT));

  const std::string command = DesktopEntryExec({"/opt/Quelvar Suite/bin/quelvar", "-m"});
  ASSERT_EQ(WriteAutostartEntry("Quelvar", "Quelvar", command), S_OK);
  EXPECT_EQ(test::ReadFile(file),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Quelvar\n"
            "Exec=\"/opt/Quelvar Suite/bin/quelvar\" -m\n"
            "X-GNOME-Autostart-enabled=true\n");
  ASSERT_EQ(ReadAutostartExec("Quelvar", exec), S_OK);
  EXPECT_EQ(exec, command);
  EXPECT_EQ(test::RunProgram({"desktop-file-validate", file}), 0);

  EXPECT_EQ(RemoveAutostartEntry("Quelvar"), S_OK);
  EXPECT_NE(RemoveAutostartEntry("Quelvar"), S_OK);
  EXPECT_EQ(ReadAutostartExec("Quelvar", exec), HResultFromErrno(ENOENT));
  std::string path;
  EXPECT_NE(AutostartEntryPath("../x", path), S_OK);
  EXPECT_NE(AutostartEntryPath("", path), S_OK);
}

TEST(AutostartEntry, TheExecLineIsReadFromTheEntrysOwnGroupOnly) {
  const test::ScratchHome home;
  std::filesystem::create_directories(home.ConfigFolder() + "/autostart");
  test::WriteFile(home.ConfigFolder() + "/autostart/Other.desktop",
                  "[Desktop Action x]\nExec=wrong\n[Desktop Entry]\nName=Other\nExec=right -m\n");
  std::string exec;
  ASSERT_EQ(ReadAutostartExec("Other", exec), S_OK);
  EXPECT_EQ(exec, "right -m");
}

}  // namespace
}  // namespace qv
