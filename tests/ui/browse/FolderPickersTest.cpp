// The system folder picker asked for what each kind of location may choose:
// files too for a ZIP archive, whose pick becomes the archive's name, and
// only folders for a local location.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/errors/ErrorReporting.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/browse/BrowseTestSupport.h"
#include "ui/FolderBrowser.h"

namespace qv::test {
namespace {

class ScopedPicker {
 public:
  ScopedPicker(std::vector<int>& flags, std::string& answer) {
    InstallFolderDialog([&flags, &answer](WindowHandle, int flag, std::string& path) {
      flags.push_back(flag);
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

  const ParsedLocation archive((scratch / "set.zip").c_str());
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
  for (const std::string& picked : {scratch / "missing.txt", scratch.Path()}) {
    std::string text = scratch.Path();
    answer = picked;
    EXPECT_EQ(BrowseForZipFile(kDialogOwner, text), 0) << picked;
    EXPECT_EQ(text, scratch.Path());
  }
}

}  // namespace
}  // namespace qv::test
