// The file name dialog drawn by the page's picker, over a page that answers
// from a script: what it shows, which names it takes, and that replacing a
// file is asked first.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "framework/values/StringObjects.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScratchFolder.h"
#include "ui/FileNameDialog.h"
#include "ui/PageFolderPicker.h"
#include "ui/PageMessageBox.h"

namespace qv::test {
namespace {

// One answer of the page: the picker's JSON, or a message box's button.
struct PageAnswer {
  std::string picker;  // empty for a box's answer
  // Sent back as the message box's integer result; the cases below use 1 for Yes and 2 for No.
  int button = 0;
};

// Answers from the script and keeps the folder and name each picker call
// showed, and the texts of the questions.
struct AnsweringPage {
  // Both page functions come through here and are told apart by name. Argument 0 is the question's
  // text for a message box and the folder for the picker, whose argument 3 is the name field. With
  // fewer arguments, at() throws and the test fails.
  ScriptCallOutcome operator()(std::string_view function, const std::vector<DaValue>& arguments) {
    ScriptCallOutcome outcome;
    // A script that has run out answers "{}", which is a cancel, so a dialog that keeps asking
    // still ends. The folder case relies on it: three answers, but four pickers shown.
    const PageAnswer answer = answers.empty() ? PageAnswer{"{}", 0} : answers.front();
    if (!answers.empty()) answers.pop_front();
    std::string first;
    GetStringObjectText(arguments.at(0), first);
    if (function == kShimMessageBox) {
      questions.push_back(first);
      outcome.result = DaValue(answer.button);
      return outcome;
    }
    std::string name;
    GetStringObjectText(arguments.at(3), name);
    shown.push_back(first + " | " + name);
    outcome.result = DaValue(NewStringObject(answer.picker));
    return outcome;
  }

  std::deque<PageAnswer> answers;
  std::vector<std::string> shown;
  std::vector<std::string> questions;
};

// The path goes into the JSON unescaped, so it must hold no quote or backslash.
PageAnswer Choose(const std::string& path) { return {"{\"choose\":\"" + path + "\"}", 0}; }
PageAnswer Open(const std::string& path) { return {"{\"open\":\"" + path + "\"}", 0}; }
PageAnswer Button(int button) { return {"", button}; }

TEST(FileNameDialog, ThePickerTakesAPlainNameGivesItTheExtensionAndAsksBeforeReplacing) {
  const ScratchFolder home;
  // The request below names no folder, and the cases expect the first picker in HOME, so HOME has
  // to be the scratch folder.
  const ScopedEnvironment homeVariable("HOME", home.Path());
  WriteFile(home / "kept.xml", "old");
  const std::string sub = home / "sub";
  std::filesystem::create_directory(sub);

  struct Case {
    const char* what;
    bool save;
    std::vector<PageAnswer> answers;
    bool chosen;
    std::string path;
    std::vector<std::string> shown;
    // How many replace questions were asked; their wording is not compared.
    size_t questions;
  };
  const std::string start = home.Path() + " | *.xml";
  const Case cases[] = {
      {"a cancel", true, {{"{}", 0}}, false, "", {start}, 0},
      {"a new name without extension", true, {Choose(home / "new")}, true, home / "new.xml",
       {start}, 0},
      {"the pattern is shown again, then a name with its own extension", true,
       {Choose(home / "*.xml"), Choose(home / "notes.txt")}, true, home / "notes.txt",
       {start, start}, 0},
      {"replacing asked: No shows the dialog again, Yes takes it", true,
       {Choose(home / "kept"), Button(2), Choose(home / "kept.xml"), Button(1)}, true,
       home / "kept.xml", {start, home.Path() + " | kept"}, 2},
      {"a folder is opened, a relative path ignored", true,
       {Open(sub), Choose("relative.xml"), Choose(sub)}, false, "",
       {start, sub + " | *.xml", sub + " | *.xml", sub + " | *.xml"}, 0},
      {"an open takes only an existing file and asks nothing", false,
       {Choose(home / "missing"), Choose(home / "kept")}, true, home / "kept.xml",
       {start, home.Path() + " | missing"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AnsweringPage page;
    page.answers.assign(c.answers.begin(), c.answers.end());
    FileNameRequest request;
    request.save = c.save;
    // A pattern instead of a name: choosing it as it stands must show the picker again, not make a
    // file called "*.xml".
    request.initialName = "*.xml";
    request.extension = ".xml";
    std::string path = "ignored";
    // Passed by reference, so that the calls are recorded in this page and not in a copy.
    EXPECT_EQ(PickFileNameInPage(std::ref(page), request, path), c.chosen);
    // After a cancel the path is left unchecked; only the return value counts.
    if (c.chosen) {
      EXPECT_EQ(path, c.path);
    }
    EXPECT_EQ(page.shown, c.shown);
    EXPECT_EQ(page.questions.size(), c.questions);
  }
  // Holds although one case answered Yes to replacing this very file.
  EXPECT_EQ(ReadFile(home / "kept.xml"), "old") << "the dialog itself writes nothing";
}

TEST(FileNameDialog, TheExtensionJoinsOnlyANameWithoutOne) {
  // Only a dot inside the last part of the path counts: the one in "/a.d/b" belongs to the folder,
  // and the one that starts ".hidden" begins no extension, so both names get ".xml".
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b", "/a/b.xml"},         {"/a/b.txt", "/a/b.txt"}, {"/a.d/b", "/a.d/b.xml"},
      {"/a/.hidden", "/a/.hidden.xml"}, {"b", "b.xml"},
  };
  for (const auto& [typed, named] : cases) EXPECT_EQ(WithDefaultExtension(typed, ".xml"), named);
}

}  // namespace
}  // namespace qv::test
