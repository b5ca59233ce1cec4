// The launcher starts itself once more with glibc's heaps on huge pages, and
// the library, so every program a run starts, still gets the environment the
// launcher was given.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Programs.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// A sanitizer's runtime brings a heap of its own, which glibc's tunables do
// not reach: there only the environment is checked.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kGlibcHeap = false;
#else
constexpr bool kGlibcHeap = true;
#endif

struct TunablesCase {
  const char* name;
  std::optional<std::string> given;  // GLIBC_TUNABLES as the launcher gets it
  bool hugePages;                    // whether the heap is advised for huge pages
};

void PrintTo(const TunablesCase& run, std::ostream* out) { *out << run.name; }

const TunablesCase kCases[] = {
    {"None", std::nullopt, true},
    {"Others", "glibc.malloc.tcache_count=9", true},
    {"Empty", "", true},
    {"HugePagesRefused", "glibc.malloc.hugetlb=0", false},
};

class LauncherTunables : public ::testing::TestWithParam<TunablesCase> {};

TEST_P(LauncherTunables, TheHeapIsOnHugePagesAndTheLibraryGetsTheGivenEnvironment) {
  const TunablesCase& run = GetParam();
  ScratchFolder scratch;
  fs::copy_file(QUELVAR_STAGE_DIR "/bin/quelvar", scratch / "quelvar");
  fs::copy_file(QUELVAR_TUNABLES_LIBRARY, scratch / "libquelvar.so");
  std::vector<std::string> words{"env", "-u", "GLIBC_TUNABLES", "-u", "QUELVAR_GIVEN_TUNABLES"};
  if (run.given) words.push_back("GLIBC_TUNABLES=" + *run.given);
  words.insert(words.end(), {scratch / "quelvar", "-e", "-m"});
  std::string output;
  ASSERT_EQ(RunProgramWithInput(words, "", output), 0) << output;
  if (kGlibcHeap) {
    EXPECT_NE(output.find(run.hugePages ? "huge pages: advised\n" : "huge pages: not advised\n"),
              std::string::npos)
        << output;
  }
  EXPECT_NE(output.find("given: " + run.given.value_or("(none)") + "\n"), std::string::npos)
      << output;
  EXPECT_NE(output.find("note: (none)\n"), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Given, LauncherTunables, ::testing::ValuesIn(kCases),
                         [](const auto& named) { return std::string(named.param.name); });

}  // namespace
}  // namespace qv::test
