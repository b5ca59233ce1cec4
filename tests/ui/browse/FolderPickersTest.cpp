// The system folder picker asked for what each kind of location may choose:
// files too for a ZIP archive, whose pick becomes the archive's name, and
// only folders for a local location.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/errors/ErrorReporting.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/browse/BrowseTestSupport.h"
#include "ui/FolderBrowser.h"

namespace qv::test {
namespace {

// Answers `answer` (or cancels when it is empty), noting the flags and the
// folder each pick started at.
class ScopedPicker {
 public:
  // The callback keeps references, so `flags`, `answer` and `starts` must outlive the picker. In
  // return a test can change `answer` between picks without installing it again.
  ScopedPicker(std::vector<int>& flags, std::string& answer, std::vector<std::string>* starts = nullptr) {
    InstallFolderDialog([&flags, &answer, starts](WindowHandle, int flag, std::string& path) {
      flags.push_back(flag);
      // `path` serves both ways: on entry it holds the starting folder, so it is noted before the
      // answer overwrites it.
      if (starts) starts->push_back(path);
      if (answer.empty()) return false;
      path = answer;
      return true;
    });
  }
  ~ScopedPicker() { InstallFolderDialog({}); }
  ScopedPicker(const ScopedPicker&) = delete;
  ScopedPicker& operator=(const ScopedPicker&) = delete;
};

TEST(FolderPickers, AZipArchiveIsPickedWithFilesAndALocalFolderWithFoldersOnly) {
  ScopedErrorContext context;
  ScratchFolder scratch;
  std::filesystem::create_directory(scratch / "pick");
  std::vector<int> flags;
  std::string answer;
  ScopedPicker picker(flags, answer);

  // No set.zip is created on disk; the text alone makes this a ZIP location.
  const ParsedLocation archive((scratch / "set.zip").c_str());
  // The trailing slash has to go before the extension is added: pick/ becomes pick.zip beside the
  // folder, not a name inside it.
  answer = scratch / "pick/";
  std::string text;
  EXPECT_EQ(CreateBrowseDialogForPath(kDialogOwner, archive.device.Peek(), archive.rest.Peek(), text), 1);
  EXPECT_EQ(text, scratch / "pick.zip");

  const ParsedLocation local(scratch.Path().c_str());
  answer = scratch / "pick";
  text.clear();
  EXPECT_EQ(CreateBrowseDialogForPath(kDialogOwner, local.device.Peek(), local.rest.Peek(), text), 1);
  EXPECT_EQ(text, scratch / "pick");

  EXPECT_EQ(flags, (std::vector<int>{kBrowseIncludeFiles, kBrowseOnlyFolders}));
}

TEST(FolderPickers, TheZipPickerTakesOnlyAnExistingItemOtherThanTheStart) {
  ScopedErrorContext context;
  ScratchFolder scratch;
  std::vector<int> flags;
  std::string answer;
  ScopedPicker picker(flags, answer);
  // One pick is not on disk and the other is the starting folder itself. The dialog accepted both,
  // so the 0 comes from the check made after it, and the text must stay as it was.
  for (const std::string& picked : {scratch / "missing.txt", scratch.Path()}) {
    std::string text = scratch.Path();
    answer = picked;
    EXPECT_EQ(BrowseForZipFile(kDialogOwner, text), 0) << picked;
    EXPECT_EQ(text, scratch.Path());
  }
}

TEST(FolderPickers, AFolderNotChosenYetIsPickedFromTheHomeAndACancelChoosesNothing) {
  ScopedErrorContext context;
  ScratchFolder scratch;
  ScopedEnvironment home("HOME", scratch.Path());
  std::vector<int> flags;
  std::vector<std::string> starts;
  std::string answer;
  ScopedPicker picker(flags, answer, &starts);

  std::string text;
  // `answer` is still empty here, so the picker cancels.
  EXPECT_EQ(CreateBrowseDialogForPath(kDialogOwner, nullptr, nullptr, text), 0);
  EXPECT_EQ(text, "");
  // Photos is never created, yet it is accepted, unlike a missing item in the ZIP picker.
  answer = scratch / "Photos";
  EXPECT_EQ(CreateBrowseDialogForPath(kDialogOwner, nullptr, nullptr, text), 1);
  EXPECT_EQ(text, answer);
  // Both picks began at HOME, which points to the scratch folder, so the cancelled one left no
  // other start behind.
  EXPECT_EQ(starts, (std::vector<std::string>{scratch.Path(), scratch.Path()}));
  // Cancelling is an ordinary outcome and must not be reported as an error.
  EXPECT_FALSE(context.HasError());
}

}  // namespace
}  // namespace qv::test
