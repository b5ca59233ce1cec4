// The application folder works wherever it is put: a copy of the staged folder
// and the folder the install puts below a prefix both run every program, each
// finding the library beside it and nothing in the build folder.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  const char* program;
  std::vector<std::string> words;  // --help, or what the program takes for it
  int status;
  const char* shows;  // a piece of what it prints
};

const ProgramRun kRuns[] = {
    {"quelvar", {"--help"}, 0, "Usage: quelvar"},
    {"quelvar_new_job", {}, 2, "usage: quelvar_new_job"},
    {"brindlevane", {}, 0, "Command Line console"},
};

const ProgramRun* RunOf(const std::string& program) {
  for (const ProgramRun& run : kRuns)
    if (program == run.program) return &run;
  return nullptr;
}

bool IsProgram(const fs::directory_entry& entry) {
  struct stat status {};
  return entry.is_regular_file() && entry.path().extension() != ".so" &&
         stat(entry.path().c_str(), &status) == 0 && (status.st_mode & S_IXUSR);
}

// The entries of the file's run path; an empty one stands for the current
// folder.
std::vector<std::string> RunPath(const std::string& path) {
  std::string dynamic;
  EXPECT_EQ(RunProgramWithInput({"readelf", "-d", path}, "", dynamic), 0) << path;
  std::vector<std::string> entries;
  for (const char* tag : {"(RUNPATH)", "(RPATH)"}) {
    const auto row = dynamic.find(tag);
    if (row == std::string::npos) continue;
    const auto open = dynamic.find('[', row), close = dynamic.find(']', row);
    const std::string list = dynamic.substr(open + 1, close - open - 1);
    size_t start = 0;
    for (size_t end; (end = list.find(':', start)) != std::string::npos; start = end + 1)
      entries.push_back(list.substr(start, end - start));
    entries.push_back(list.substr(start));
  }
  return entries;
}

// Every object in bin/ has all its libraries, and the library is the one of
// this folder; every program answers its help.
void ExpectSelfContained(const std::string& folder) {
  const std::string bin = folder + "/bin";
  ASSERT_TRUE(fs::is_regular_file(bin + "/libquelvar.so")) << bin;
  int programs = 0;
  for (const auto& entry : fs::directory_iterator(bin)) {
    const std::string path = entry.path();
    std::string libraries;
    ASSERT_EQ(RunProgramWithInput({"ldd", path}, "", libraries), 0) << path;
    EXPECT_EQ(libraries.find("not found"), std::string::npos) << path << ":\n" << libraries;
    if (const auto own = libraries.find("libquelvar.so => "); own != std::string::npos) {
      EXPECT_EQ(libraries.compare(own + 17, bin.size() + 1, bin + "/"), 0)
          << path << " takes a library from elsewhere:\n"
          << libraries;
    }
    for (const std::string& searched : RunPath(path))
      EXPECT_EQ(searched, "$ORIGIN") << path << " looks for libraries elsewhere";
    if (!IsProgram(entry)) continue;
    ++programs;
    const ProgramRun* run = RunOf(entry.path().filename());
    ASSERT_TRUE(run) << path << " is a program this test does not know how to run";
    std::vector<std::string> words{path};
    words.insert(words.end(), run->words.begin(), run->words.end());
    std::string output;
    EXPECT_EQ(RunProgramWithInput(words, "", output), run->status) << path << ":\n" << output;
    EXPECT_NE(output.find(run->shows), std::string::npos) << path << ":\n" << output;
  }
  EXPECT_EQ(programs, static_cast<int>(std::size(kRuns))) << bin;
  for (const char* data : {"Languages", "icons", "skins"})
    EXPECT_TRUE(fs::is_directory(folder + "/" + data)) << data;
}

TEST(StageFolder, ACopyElsewhereRunsEveryProgramOnItsOwnLibrary) {
  ScratchFolder scratch;
  const std::string copy = scratch / "moved";
  ASSERT_EQ(RunProgram({"cp", "-a", QUELVAR_STAGE_DIR, copy}), 0);
  ExpectSelfContained(copy);
}

TEST(StageFolder, TheInstallPutsTheFolderBelowAPrefix) {
  ScratchFolder prefix;
  std::string output;
  ASSERT_EQ(
      RunProgramWithInput(
          {QUELVAR_CMAKE, "--install", QUELVAR_BUILD_DIR, "--prefix", prefix.Path()}, "", output),
      0)
      << output;
  ExpectSelfContained(prefix / "lib/quelvar");
}

// Refreshes the copy of the source folder as the build's stage step does.
void Stage(const std::string& source, const std::string& copy) {
  std::string output;
  EXPECT_EQ(RunProgramWithInput({QUELVAR_CMAKE, "-DSTAGED=" + source + "|" + copy, "-P",
                                 QUELVAR_SOURCE_DIR "/scripts/stage-files.cmake"},
                                "", output),
            0)
      << output;
}

// What happened to the names of a folder, as inotify tells it.
class FolderEvents {
 public:
  explicit FolderEvents(const std::string& folder)
      : m_nQueue(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(m_nQueue, 0);
    EXPECT_GE(inotify_add_watch(m_nQueue, folder.c_str(), IN_ALL_EVENTS), 0) << folder;
  }
  ~FolderEvents() { close(m_nQueue); }
  FolderEvents(const FolderEvents&) = delete;
  FolderEvents& operator=(const FolderEvents&) = delete;

  // The events of each name since the last call, all of them together.
  std::map<std::string, uint32_t> Take() {
    std::map<std::string, uint32_t> events;
    alignas(inotify_event) char queued[1 << 16];
    for (ssize_t got; (got = read(m_nQueue, queued, sizeof queued)) > 0;)
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(queued + at);
        if (event->len > 0) events[event->name] |= event->mask;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    return events;
  }

 private:
  int m_nQueue;
};

// A launcher started from the stage while a build runs reads its language
// file there: the build's copy, which removed the file and wrote it anew in
// place, let it read a half-written one, and it died.
TEST(StageFolder, TheStageIsRefreshedOnlyWhereAFileChangedAndEachFileByARename) {
  ScratchFolder scratch;
  const std::string source = scratch / "Languages", copy = scratch / "stage/Languages";
  fs::create_directories(source);
  WriteFile(source + "/en.xlf", std::string(1 << 20, 'o'));
  WriteFile(source + "/de.xlf", "unchanged");
  Stage(source, copy);
  ASSERT_EQ(ReadFile(copy + "/de.xlf"), "unchanged");

  const std::string after(3 << 19, 'n');
  WriteFile(source + "/en.xlf", after);
  FolderEvents events(copy);
  Stage(source, copy);
  EXPECT_TRUE(ReadFile(copy + "/en.xlf") == after);
  constexpr uint32_t kWrites = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                               IN_MOVED_FROM;
  const std::map<std::string, uint32_t> seen = events.Take();
  ASSERT_TRUE(seen.contains("en.xlf"));
  EXPECT_EQ(seen.at("en.xlf") & kWrites, 0u) << "the staged file itself is never written";
  EXPECT_NE(seen.at("en.xlf") & IN_MOVED_TO, 0u) << "the new one is renamed over it";
  EXPECT_EQ(seen.contains("de.xlf") ? seen.at("de.xlf") & (kWrites | IN_MOVED_TO) : 0u, 0u)
      << "an unchanged file is left alone";
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(copy)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"de.xlf", "en.xlf"})) << "no temporary is left";
}

// A source and copy named relative to the folder the refresh is called in.
TEST(StageFolder, TheStageIsRefreshedFromARelativeSourceIntoARelativeCopy) {
  ScratchFolder scratch;
  fs::create_directories(scratch / "Languages");
  WriteFile(scratch / "Languages/en.xlf", "first");
  std::string output;
  const std::vector<std::string> refresh = {
      "sh", "-c",
      "cd \"$0\" && exec \"$1\" -DSTAGED='Languages|stage/Languages' -P \"$2\"",
      scratch.Path(), QUELVAR_CMAKE, QUELVAR_SOURCE_DIR "/scripts/stage-files.cmake"};
  ASSERT_EQ(RunProgramWithInput(refresh, "", output), 0) << output;
  EXPECT_EQ(ReadFile(scratch / "stage/Languages/en.xlf"), "first");
  WriteFile(scratch / "Languages/en.xlf", "second");
  ASSERT_EQ(RunProgramWithInput(refresh, "", output), 0) << output;
  EXPECT_EQ(ReadFile(scratch / "stage/Languages/en.xlf"), "second");
}

// The launcher loads the library once it runs, and the library's
// thread-locals sit in the static thread-local block (CMakeLists.txt): the
// C library keeps about 1.5 KB of that block for such late loads. A larger
// block would make every start fail with "cannot allocate memory in static
// TLS block"; a large thread-local belongs on the heap, behind a pointer.
TEST(StageFolder, TheLibrarysThreadLocalsFitTheLateLoad) {
  std::string headers;
  ASSERT_EQ(RunProgramWithInput({"readelf", "-lW", QUELVAR_STAGE_DIR "/bin/libquelvar.so"}, "",
                                headers),
            0);
  size_t bytes = 0;
  for (size_t row = headers.find("\n  TLS "); row != std::string::npos;
       row = headers.find("\n  TLS ", row + 1)) {
    std::istringstream fields(headers.substr(row, headers.find('\n', row + 1) - row));
    std::string type, offset, virtualAddress, physicalAddress, fileSize, memorySize;
    fields >> type >> offset >> virtualAddress >> physicalAddress >> fileSize >> memorySize;
    bytes += std::stoul(memorySize, nullptr, 16);
  }
  EXPECT_LE(bytes, 1024u) << "the library's thread-local block";
}

// A run without windows must not pay for mapping the desktop's libraries:
// only the desktop module, which the library loads when a window, the icon
// theme or the screen saver is asked for, needs GTK and the X server's.
TEST(StageFolder, OnlyTheDesktopModuleNeedsTheDesktopsLibraries) {
  const auto needed = [](const std::string& file) {
    std::string dynamic;
    EXPECT_EQ(RunProgramWithInput({"readelf", "-d", file}, "", dynamic), 0) << file;
    std::vector<std::string> names;
    for (size_t row = dynamic.find("(NEEDED)"); row != std::string::npos;
         row = dynamic.find("(NEEDED)", row + 1)) {
      const auto open = dynamic.find('[', row), close = dynamic.find(']', row);
      names.push_back(dynamic.substr(open + 1, close - open - 1));
    }
    return names;
  };
  const auto desktops = [](const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (const std::string& name : names)
      if (name.starts_with("libgtk") || name.starts_with("libgdk") || name.starts_with("libX"))
        found.push_back(name);
    return found;
  };
  EXPECT_EQ(desktops(needed(QUELVAR_STAGE_DIR "/bin/libquelvar.so")), std::vector<std::string>{});
  EXPECT_FALSE(desktops(needed(QUELVAR_STAGE_DIR "/bin/libquelvar_desktop.so")).empty());
}

}  // namespace
}  // namespace qv::test
