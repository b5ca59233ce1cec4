// What the extension offers for a folder and what an entry starts, apart from
// any one file manager: one folder in, its entries out; an entry in, the
// launcher's argument vector out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::ludmoor {

struct FolderEntry {
  std::string word;  // the launcher's command word, followed by the folder
  std::string name;  // "Ludmoor::<word>", the entry's identity in the menu
  std::string label;
  std::string tip;
  std::string icon;  // a name of the hicolor icon theme
};

// The launcher takes the folder as one word of a command line that the
// application splits again at spaces and double quotes: a folder holding a
// double quote or a control character, or that is not valid UTF-8, cannot
// reach it unchanged.
bool CanPassFolder(std::string_view folder);

// A folder with a "_QUELVAR" folder inside belongs to a job: "Synchronize" and
// "Run ..."; any other folder gets the backup entry, "Add new synchronization
// job" and "Run ...", in that order. None for a folder that cannot be passed.
std::vector<FolderEntry> FolderEntries(std::string_view folder);

// {launcher, word, folder}; empty when the folder cannot be passed.
std::vector<std::string> LauncherArguments(std::string_view launcher, const FolderEntry& entry,
                                           std::string_view folder);

}  // namespace qv::ludmoor
