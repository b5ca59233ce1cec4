// The extension module as Nautilus sees it: loaded into a host program that
// stands in for the file manager, asked for the entries of scratch folders,
// its entries activated with a stand-in launcher beside a copy of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/InstalledNames.h"
#include "platform/PngImage.h"
#include "platform/Registry.h"
#include "tests/support/Programs.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ScratchStores.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The tests load the staged build of the module, so the stage must be filled before they run.
const std::string kStagedModule =
    std::string(QUELVAR_STAGE_DIR) + "/bin/" + std::string(kExtensionFileName);

// Each constant is a whole line as the host prints it: name, label, tip and icon name, split by
// tabs. A change to any of these in the module, or to the host's field order, shows up as a
// different line.
const std::string kBackup =
    "Ludmoor::backup_tbx\tBackup to OmbrixCloud storage\tShellAddOmbrixCloudJob menu item\t"
    "quelvar-backup";
const std::string kAddJob =
    "Ludmoor::add_folder\tAdd new synchronization job\tShellAddNewJob menu item\t"
    "quelvar-add-job";
const std::string kSynchronize =
    "Ludmoor::sync_folder\tSynchronize\tShellSynchronizeJob menu item\tquelvar-synchronize";
const std::string kRun =
    "Ludmoor::open_folder\tRun Ombrix Sync\tShellOpenSynchronize menu item\tquelvar-run";
// The lists copy the constants above and must stay below them, since globals of one file are
// initialised in the order they are defined.
const std::vector<std::string> kFolderEntries = {kBackup, kAddJob, kRun};
// A folder that already holds a job offers to synchronize it instead of offering to add or back
// up.
const std::vector<std::string> kJobFolderEntries = {kSynchronize, kRun};

struct HostRun {
  int status = -1;
  std::vector<std::string> entries;   // the printed entries, in order
  std::vector<std::string> warnings;  // what the module logged
  bool released = false;              // the provider finalised, the module shut down
  std::string output;
};

// Runs the host as a separate process and sorts its output by line prefix. Lines with other
// prefixes, such as the host's "error: " lines, are not sorted anywhere but stay in output, which
// the tests print when a check fails.
HostRun RunHost(const std::string& module, std::vector<std::string> words) {
  words.insert(words.begin(), {QUELVAR_MODULE_HOST, module});
  HostRun run;
  run.status = test::RunProgramWithInput(words, "", run.output);
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    if (line == "released")
      run.released = true;
    else if (line.starts_with("warning: "))
      run.warnings.push_back(line.substr(9));
    else if (line.starts_with("Ludmoor::"))
      run.entries.push_back(line);
  }
  return run;
}

// Besides fetching the entries, this checks that the host ended well, logged no warning and
// released the provider, so each use is also a test of the module's cleanup. No locations means an
// empty selection.
std::vector<std::string> EntriesOf(std::vector<std::string> locations) {
  locations.insert(locations.begin(), "items");
  const HostRun run = RunHost(kStagedModule, locations);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(run.released) << run.output;
  EXPECT_TRUE(run.warnings.empty()) << run.output;
  return run.entries;
}

class ExtensionModuleTest : public ::testing::Test {
 protected:
  // The assertion sits in a function of its own because GoogleTest's ASSERT macros cannot be used
  // in a constructor. The members are built before this body runs, so stores_ is in place before
  // the key is written.
  ExtensionModuleTest() { SwitchOn(); }

  // The key's presence is the whole switch; no value is written. Opening it in this mode also
  // creates it, which the test that deletes the key relies on.
  void SwitchOn() {
    RegKey classKey;
    ASSERT_EQ(classKey.Open(RegHive::ClassesRoot, "CLSID\\" + std::string(kLudmoorClsid),
                            RegOpenMode::ReadWrite),
              kRegOk);
  }

  // Creates the folder at once, so calling it inside a table of cases also sets up the disk for
  // them.
  std::string Folder(const std::string& name) {
    const std::string path = scratch_ / name;
    fs::create_directories(path);
    return path;
  }

  test::ScratchStores stores_;
  test::ScratchFolder scratch_;
};

TEST_F(ExtensionModuleTest, EntriesFollowTheSelection) {
  const std::string plain = Folder("plain");
  const std::string job = Folder("job");
  // A folder with this name inside is what marks a folder as holding a job.
  fs::create_directory(job + "/_QUELVAR");
  const std::string fileMark = Folder("file mark");
  // A plain file of the same name must not count as the mark. The temporary stream closes at the
  // end of the statement, so the file is complete before the host looks.
  std::ofstream(fileMark + "/_QUELVAR") << "not a folder";
  std::ofstream(scratch_ / "notes.txt") << "a file";
  const std::string spaced = Folder("My Jobs -s x,y");

  // Entries appear only for a single local folder whose path is valid UTF-8 without control
  // characters or double quotes. Blanks and text that looks like options are accepted, and so is a
  // file URI. The bytes c3 bc are a valid letter, while e9 alone and the overlong c0 af are not
  // valid UTF-8, so those folders get nothing.
  struct Case {
    std::vector<std::string> selection;
    std::vector<std::string> entries;
  } cases[] = {
      {{"d:" + plain}, kFolderEntries},
      {{"d:" + job}, kJobFolderEntries},
      {{"d:" + fileMark}, kFolderEntries},
      {{"d:" + spaced}, kFolderEntries},
      {{"d:file://" + job}, kJobFolderEntries},
      {{"d:" + plain, "d:" + job}, {}},
      {{"f:" + scratch_ / "notes.txt"}, {}},
      {{"d:" + Folder("say \"hi\"")}, {}},
      {{"d:" + Folder("tab\there")}, {}},
      {{"d:" + Folder("line\nbreak")}, {}},
      {{"d:" + Folder("Fotos M\xc3\xbcller")}, kFolderEntries},
      {{"d:" + Folder("latin\xe9")}, {}},
      {{"d:" + Folder("overlong \xc0\xaf")}, {}},
      {{"d:" + Folder("delete\x7f")}, {}},
      {{"d:sftp://example.invalid/home/ann"}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    // Calling front() on the empty selection would be undefined, so that case gets a label of its
    // own.
    SCOPED_TRACE(c.selection.empty() ? "(nothing)" : c.selection.front());
    EXPECT_EQ(EntriesOf(c.selection), c.entries);
  }
}

TEST_F(ExtensionModuleTest, TheRootIsTestedWithoutADoubledSeparator) {
  // With such an entry in the root the folder could rightly count as a job and get the other list.
  // The test does not touch the root, so it skips.
  if (fs::exists("/_QUELVAR")) GTEST_SKIP() << "this machine's root holds a _QUELVAR";
  EXPECT_EQ(EntriesOf({"d:/"}), kFolderEntries);
}

TEST_F(ExtensionModuleTest, TheSwitchIsReadAtEveryMenu) {
  const std::string plain = Folder("plain");
  RegKey classes;
  ASSERT_EQ(classes.Open(RegHive::ClassesRoot, "CLSID", RegOpenMode::WriteExisting), kRegOk);
  // The fixture has already switched the module on, so the key has to be removed here. Each
  // EntriesOf call starts a new host, which sees the state of that moment.
  ASSERT_EQ(classes.DeleteSubKeyTree(std::string(kLudmoorClsid)), kRegOk);
  EXPECT_EQ(EntriesOf({"d:" + plain}), std::vector<std::string>{});
  SwitchOn();
  EXPECT_EQ(EntriesOf({"d:" + plain}), kFolderEntries);
}

TEST_F(ExtensionModuleTest, TheOpenFolderHasNoBackgroundEntries) {
  // RunHost is called directly because EntriesOf asks for the entries of a selection, not for
  // those of the open folder's background.
  const HostRun run = RunHost(kStagedModule, {"background", "d:" + Folder("plain")});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(run.entries.empty()) << run.output;
  EXPECT_TRUE(run.released) << run.output;
}

// A copy of the module with a stand-in launcher beside it, loaded through a
// link from another folder as Nautilus loads it from its extension folder.
class ExtensionActivationTest : public ExtensionModuleTest {
 protected:
  ExtensionActivationTest() : record_("QUELVAR_STUB_RECORD", scratch_ / "record") {
    fs::create_directories(scratch_ / "app/bin");
    fs::copy_file(kStagedModule, scratch_ / "app/bin/libludmoor.so");
    fs::create_directories(scratch_ / "extensions");
    // The launcher is placed only beside the real file, never beside this link, so the module
    // finds it only if it resolves the link to its own location.
    fs::create_symlink(scratch_ / "app/bin/libludmoor.so", Module());
  }

  std::string Module() const { return scratch_ / "extensions/libludmoor.so"; }
  // Kept out of the constructor so that one test can run without a launcher.
  void AddLauncher() {
    fs::copy_file(QUELVAR_LAUNCHER_STUB, scratch_ / ("app/bin/" + std::string(kLauncherFileName)));
  }

  // The stand-in launcher's arguments and the extra descriptors it had open.
  std::vector<std::string> Record() const {
    std::ifstream in(scratch_ / "record", std::ios::binary);
    std::vector<std::string> words;
    // Each word ends with a zero byte, and getline yields no extra empty word after the last. A
    // missing record gives an empty list.
    for (std::string word; std::getline(in, word, '\0');) words.push_back(word);
    return words;
  }

  test::ScopedEnvironment record_;
};

TEST_F(ExtensionActivationTest, EachEntryStartsTheLauncherWithItsWordAndTheFolder) {
  AddLauncher();
  const std::string plain = Folder("My Jobs -s x,y");
  const std::string job = Folder("job");
  fs::create_directory(job + "/_QUELVAR");
  struct Case {
    // The word is the entry's name without "Ludmoor::", so "Ludmoor::add_folder" must start the
    // launcher with "add_folder".
    std::string folder, entry, word;
  } cases[] = {
      {plain, "Ludmoor::backup_tbx", "backup_tbx"},   {plain, "Ludmoor::add_folder", "add_folder"},
      {plain, "Ludmoor::open_folder", "open_folder"}, {job, "Ludmoor::sync_folder", "sync_folder"},
      {job, "Ludmoor::open_folder", "open_folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry + " " + c.folder);
    // Without this, an entry that started nothing could pass on the record of the case before.
    fs::remove(scratch_ / "record");
    // The host returns only after the started program has ended and been reaped, so the record can
    // be read without polling.
    const HostRun run = RunHost(Module(), {"activate", c.entry, "d:" + c.folder});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.warnings.empty()) << run.output;
    EXPECT_TRUE(run.released) << run.output;
    // An inherited descriptor would add a word such as "fd 5", so this exact comparison also shows
    // that the one the host holds open did not reach the launcher. The folder name with blanks
    // must arrive as one argument.
    EXPECT_EQ(Record(), (std::vector<std::string>{c.word, c.folder}));
  }
}

TEST_F(ExtensionActivationTest, AMissingLauncherIsReported) {
  const HostRun run = RunHost(Module(), {"activate", "Ludmoor::add_folder", "d:" + Folder("a")});
  EXPECT_EQ(run.status, 0) << run.output;
  ASSERT_EQ(run.warnings.size(), 1u) << run.output;
  // Position 0 makes this a prefix check that leaves the rest of the warning open. The path names
  // app/bin although the module was loaded from extensions, so the link was followed.
  EXPECT_EQ(run.warnings[0].find("cannot start " + scratch_ / "app/bin/quelvar"), 0u)
      << run.warnings[0];
  EXPECT_TRUE(run.released) << run.output;
  EXPECT_FALSE(fs::exists(scratch_ / "record"));
}

TEST_F(ExtensionModuleTest, AProviderAliveAtShutdownIsReported) {
  const HostRun run = RunHost(kStagedModule, {"shutdown-early"});
  EXPECT_EQ(run.status, 0) << run.output;
  // The host calls the shutdown twice, once with the provider alive and again after releasing it.
  // Exactly one warning means that the second call found none left.
  EXPECT_EQ(run.warnings, std::vector<std::string>{"1 menu provider(s) still alive at shutdown"});
  EXPECT_TRUE(run.released) << run.output;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ExtensionModuleFile, LinksNothingThatClashesWithTheFileManager) {
  // readelf prints each direct dependency as a NEEDED line with the library name in brackets, and
  // sed keeps just that name.
  const std::vector<std::string> needed = Lines(test::ToolOutput(
      "readelf -d '" + kStagedModule + "' | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]/\\1/p'"));
  // If the tools gave no output, the loop below would pass without having checked anything.
  ASSERT_FALSE(needed.empty());
  EXPECT_NE(std::find(needed.begin(), needed.end(), "libnautilus-extension.so.4"), needed.end());
  for (const std::string& library : needed) {
    // These are matched anywhere in the name, so "gtk" refuses a library such as libgtk-4.so.1.
    for (const char* refused : {"gtk", "gdk", "libquelvar", "libssl", "libcrypto", "libxml2"})
      EXPECT_EQ(library.find(refused), std::string::npos) << library;
  }
}

TEST(ExtensionModuleFile, ExportsTheThreeEntryPointsOnly) {
  // The third column of nm is the symbol name. The output is sorted, so the expected names must
  // stand in alphabetical order, and one further export makes the lists differ.
  EXPECT_EQ(Lines(test::ToolOutput("nm -D --defined-only '" + kStagedModule +
                                   "' | awk '{print $3}' | sort")),
            (std::vector<std::string>{"nautilus_module_initialize", "nautilus_module_list_types",
                                      "nautilus_module_shutdown"}));
}

TEST_F(ExtensionModuleTest, EveryEntryHasA16PixelIconWithAlpha) {
  const std::string job = Folder("job");
  fs::create_directory(job + "/_QUELVAR");
  std::vector<std::string> entries = EntriesOf({"d:" + Folder("plain")});
  for (const std::string& entry : EntriesOf({"d:" + job})) entries.push_back(entry);
  // Three entries of the plain folder and two of the job folder; the run entry is in both, so its
  // icon is checked twice.
  ASSERT_EQ(entries.size(), 5u);
  for (const std::string& entry : entries) {
    // The icon name is the last field of the printed line.
    const std::string icon = entry.substr(entry.rfind('\t') + 1);
    ArgbImage image;
    ASSERT_TRUE(ReadPngImage(
        std::string(QUELVAR_STAGE_DIR) + "/icons/hicolor/16x16/apps/" + icon + ".png", image))
        << icon;
    EXPECT_EQ(image.width, 16) << icon;
    EXPECT_EQ(image.height, 16) << icon;
    bool clear = false, opaque = false;
    // Each pixel takes four bytes with alpha first, so 16 by 16 pixels are 1024 bytes and the last
    // one starts at 1020. The icon needs at least one fully transparent and one fully opaque
    // pixel; values between count for neither.
    for (size_t at = 0; at + 3 < image.pixels.size(); at += 4) {
      clear |= image.pixels[at] == 0;
      opaque |= image.pixels[at] == 255;
    }
    EXPECT_TRUE(clear && opaque) << icon << ": no transparent or no opaque pixel";
  }
}

TEST(ExtensionLinkScript, LinksTheStagedModuleAndItsIcons) {
  test::ScratchFolder scratch;
  // Both variables must be set before the script runs, because they turn its links away from the
  // user's own folders into the scratch folder.
  test::ScopedEnvironment extensions("QUELVAR_NAUTILUS_EXTENSIONS", scratch / "extensions");
  test::ScopedEnvironment icons("QUELVAR_ICON_THEME", scratch / "hicolor");
  ASSERT_EQ(test::RunProgram({std::string(QUELVAR_SOURCE_DIR) + "/scripts/link-extension.sh",
                              QUELVAR_STAGE_DIR}),
            0);
  EXPECT_TRUE(fs::is_symlink(scratch / "extensions/libludmoor.so"));
  // Both sides are resolved because the stage path may itself lead through links.
  EXPECT_EQ(fs::canonical(scratch / "extensions/libludmoor.so"), fs::canonical(kStagedModule));
  for (const char* icon :
       {"quelvar-add-job", "quelvar-backup", "quelvar-synchronize", "quelvar-run"}) {
    const fs::path link = scratch / ("hicolor/16x16/apps/" + std::string(icon) + ".png");
    EXPECT_TRUE(fs::is_symlink(link)) << link;
    // is_symlink is also true for a link that leads nowhere; exists follows the link and so checks
    // its target.
    EXPECT_TRUE(fs::exists(link)) << link;
  }
}

}  // namespace
}  // namespace qv
