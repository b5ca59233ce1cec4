/*
 * Builds the data, the job and the checks for command-line run tests. The tree writers return what
 * they put on disk as a map from relative path to bytes, with kFolderEntry for a folder, and a
 * test later compares that map with what each side holds. A job is made by running the
 * QUELVAR_NEW_JOB program, after which its saved profile is edited as plain text, so the job has
 * to exist before its members can be filled in. Failures are reported through GoogleTest, and a
 * failed ASSERT leaves only the helper it stands in, so the calling test goes on unless it checks.
 */
#include "tests/app/RunTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "framework/values/SecretText.h"
#include "tests/support/Files.h"
#include "tests/support/Programs.h"

namespace qv::test {

namespace fs = std::filesystem;

// Got {a:1, b:2} against expected {b:3, c:4} gives " +a ~b -c"; equal maps give an empty string.
std::string Differences(const Contents& got, const Contents& expected) {
  std::string names;
  for (const auto& [name, bytes] : got) {
    const auto other = expected.find(name);
    if (other == expected.end()) names += " +" + name;
    else if (other->second != bytes) names += " ~" + name;
  }
  for (const auto& [name, bytes] : expected)
    if (!got.count(name)) names += " -" + name;
  return names;
}

void WriteAged(const std::string& path, const std::string& bytes, std::chrono::seconds age) {
  fs::create_directories(fs::path(path).parent_path());
  WriteFile(path, bytes);
  // Dated last, since writing the file sets its time to now.
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

Contents WriteTree(const std::string& root, const std::vector<const char*>& folders,
                   int perFolder, const std::string& oddEnding) {
  Contents expected;
  int n = 0;
  for (const char* folder : folders) {
    // Only listed folders get an entry: for "a/b" the parent "a" is made on disk too, but is in
    // the map only if listed itself.
    if (*folder) expected[folder] = kFolderEntry;
    for (int i = 0; i < perFolder; ++i, ++n) {
      const std::string name = std::string(*folder ? folder + std::string("/") : "") + "file " +
                               std::to_string(i) + (i % 2 ? oddEnding : "") + ".txt";
      // n counts on across folders, so files of the same name in two folders differ. Sizes run
      // from 1 to 70000 bytes: n = 0 gives 1 byte, n = 1 gives 998, and n = 71 wraps to 788.
      const std::string bytes = std::string(static_cast<size_t>(1 + n * 997 % 70000), 'a' + n % 26);
      WriteAged(root + "/" + name, bytes, std::chrono::hours(2));
      expected[name] = bytes;
    }
  }
  return expected;
}

Contents WriteBigFiles(const std::string& root) {
  Contents expected;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "big " + std::to_string(i) + ".bin";
    // Each file has its own size and letter, so bytes stored under the wrong name show up.
    const std::string bytes(2'000'000 + static_cast<size_t>(i), static_cast<char>('A' + i % 26));
    WriteFile(root + "/" + name, bytes);
    expected[name] = bytes;
  }
  return expected;
}

bool BigFilesPlaced(const std::string& folder, size_t count) {
  size_t placed = 0;
  std::error_code error;
  // With the error code, a folder that does not exist yet counts as zero placed files instead of
  // throwing, so this can be polled from the start of a run.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    placed += entry.path().filename().string().starts_with("big ") ? 1 : 0;
  return placed >= count;
}

void ExpectOnlyWholeFiles(const Contents& left, const Contents& expected) {
  EXPECT_LT(left.size(), expected.size()) << "killed after the last upload";
  for (const auto& [name, bytes] : left) {
    const auto other = expected.find(name);
    // Fatal, because the iterator is dereferenced next.
    ASSERT_NE(other, expected.end()) << name;
    EXPECT_EQ(bytes.size(), other->second.size()) << name;
    EXPECT_TRUE(bytes == other->second) << name;
  }
}

Contents RcloneContentsOf(const std::string& folder, const std::string& scratch) {
  std::string names, copied;
  EXPECT_EQ(RunProgramWithInput({"rclone", "lsf", "-R", "--fast-list", folder}, "", names), 0)
      << names;
  // A file left from an earlier call would otherwise pass for one copied now.
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  EXPECT_EQ(RunProgramWithInput({"rclone", "copy", "--fast-list", "--exclude", "/_QUELVAR/**",
                                 folder, scratch},
                                "", copied),
            0)
      << copied;
  Contents contents;
  std::istringstream lines(names);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.starts_with("_QUELVAR")) continue;
    // rclone lists a folder with a trailing slash, so "a b/" is stored as "a b". A listed file
    // that the copy lacks gets a placeholder text and so shows up as a difference.
    if (line.ends_with('/'))
      contents[line.substr(0, line.size() - 1)] = kFolderEntry;
    else
      contents[line] = fs::exists(scratch + "/" + line) ? ReadFile(scratch + "/" + line)
                                                         : "<listed but not copied>";
  }
  return contents;
}

void MakeServerJob(const std::string& configFolder, const std::string& job,
                   const std::string& local, const std::string& address,
                   const std::string& legClass, const std::string& login,
                   const std::string& password,
                   const std::function<void(std::string& text, size_t leg)>& edit) {
  MakeLegJob(configFolder, job, local, address, legClass, {{"LoginName", login}},
             {{"Password", password}}, edit);
}

void MakeLegJob(const std::string& configFolder, const std::string& job,
                const std::string& local, const std::string& address,
                const std::string& legClass,
                const std::vector<std::pair<std::string, std::string>>& plain,
                const std::vector<std::pair<std::string, std::string>>& secret,
                const std::function<void(std::string& text, size_t leg)>& edit) {
  std::string output;
  ASSERT_EQ(RunProgramWithInput({QUELVAR_NEW_JOB, "--log-to-file", job, local, address}, "", output),
            0)
      << output;
  const std::string profile = configFolder + "/quelvar/_QUELVAR/default profile.xml";
  std::string text = ReadFile(profile);
  const size_t leg = text.find("c=\"" + legClass + "\">");
  ASSERT_NE(leg, std::string::npos) << text;
  // Values go into the XML text as they are, so those of `plain` must already be valid inside an
  // attribute.
  std::vector<std::pair<std::string, std::string>> members = plain;
  for (const auto& [key, value] : secret) {
    std::string sealed;
    ASSERT_TRUE(SecretToStoredText(value, sealed));
    members.emplace_back(key, sealed);
  }
  for (const auto& [key, value] : members) {
    // The member must be present and still empty; the first such one after the leg's start is
    // taken. Replacing it moves only text behind `leg`, so that offset stays right for the next
    // member and for `edit`.
    const std::string empty = "<m k=\"" + key + "\" v=\"\"/>";
    const size_t member = text.find(empty, leg);
    ASSERT_NE(member, std::string::npos) << key << "\n" << text.substr(leg, 2000);
    text.replace(member, empty.size(), "<m k=\"" + key + "\" v=\"" + value + "\"/>");
  }
  if (edit) {
    edit(text, leg);
    // A failed ASSERT inside `edit` returns only from `edit`; without this check a half-edited
    // profile would be written.
    if (testing::Test::HasFatalFailure()) return;
  }
  WriteFile(profile, text);
}

CommandLineRunHome::CommandLineRunHome() {
  home.Set("DISPLAY", std::nullopt);
  home.Set("WAYLAND_DISPLAY", std::nullopt);
  // `local` is derived from `home`, so `home` has to stay declared before it.
  fs::create_directories(local);
}

void CommandLineRunHome::MakeJob(const std::string& job, const std::string& location) const {
  ASSERT_EQ(RunProgram({QUELVAR_NEW_JOB, "--log-to-file", job, local, location}), 0) << location;
}

// Replaces the member whatever value it holds, unlike MakeLegJob, which looks for an empty one. It
// fits inside an `edit` callback, and `leg` stays valid for further calls.
void SetLegNumber(std::string& text, size_t leg, const std::string& key, int value) {
  const size_t member = text.find("<m k=\"" + key + "\" v=\"", leg);
  ASSERT_NE(member, std::string::npos) << key << "\n" << text.substr(leg, 2000);
  const size_t end = text.find("\"/>", member);
  // The 3 takes in the closing quote, slash and bracket, so the whole element is swapped and the
  // new number may be longer or shorter than the old.
  text.replace(member, end + 3 - member,
               "<m k=\"" + key + "\" v=\"" + std::to_string(value) + "\"/>");
}

int RunJob(const std::string& job, std::string& output) {
  return RunProgramWithInput({QUELVAR_STAGE_DIR "/bin/quelvar", "-e", "-m", "-l", "-s", job}, "",
                             output);
}

}  // namespace qv::test
