/*
 * Turns a folder path into menu entries, and a chosen entry into the launcher's argument vector.
 * Paths that cannot be passed are refused first; then a look at the disk decides which of the
 * fixed commands are offered. Nothing is remembered between calls, so a folder that has since
 * joined a job gets its new entries at the next call.
 */
#include "extension/FolderEntries.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/Paths.h"
#include "platform/Text.h"

namespace qv::ludmoor {
namespace {

constexpr std::string_view kProductTitle = "Ombrix Sync";
constexpr std::string_view kMetadataFolderName = "_QUELVAR";

struct Command {
  std::string_view word;
  std::string_view label;
  std::string_view tip;
  std::string_view icon;
  bool endsWithProductTitle = false;
};

constexpr Command kAddJob{"add_folder", "Add new synchronization job", "ShellAddNewJob menu item",
                          "quelvar-add-job"};
constexpr Command kBackup{"backup_tbx", "Backup to OmbrixCloud storage",
                          "ShellAddOmbrixCloudJob menu item", "quelvar-backup"};
constexpr Command kSynchronize{"sync_folder", "Synchronize", "ShellSynchronizeJob menu item",
                               "quelvar-synchronize"};
constexpr Command kRun{"open_folder", "Run ", "ShellOpenSynchronize menu item", "quelvar-run",
                       true};

// The label of kRun ends in a space because the product title is added right after it.
FolderEntry EntryOf(const Command& command) {
  std::string label(command.label);
  if (command.endsWithProductTitle) label += kProductTitle;
  return {std::string(command.word), "Ludmoor::" + std::string(command.word), std::move(label),
          std::string(command.tip), std::string(command.icon)};
}

// stat follows links, so a link to a folder counts too; a plain file of that name, or a failing
// stat, does not.
bool IsSynchronised(std::string_view folder) {
  struct stat info;
  const std::string metadata = JoinPath(folder, kMetadataFolderName);
  return stat(metadata.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool CanPassFolder(std::string_view folder) {
  const auto unpassable = [](char c) {
    // As a signed char, the bytes of non-ASCII UTF-8 letters would be negative and pass for
    // control characters.
    const auto byte = static_cast<unsigned char>(c);
    return c == '"' || byte < 0x20 || byte == 0x7f;
  };
  return !folder.empty() && std::none_of(folder.begin(), folder.end(), unpassable) &&
         IsValidUtf8(folder);
}

std::vector<FolderEntry> FolderEntries(std::string_view folder) {
  if (!CanPassFolder(folder)) return {};
  if (IsSynchronised(folder)) return {EntryOf(kSynchronize), EntryOf(kRun)};
  return {EntryOf(kBackup), EntryOf(kAddJob), EntryOf(kRun)};
}

std::vector<std::string> LauncherArguments(std::string_view launcher, const FolderEntry& entry,
                                           std::string_view folder) {
  // The folder comes separately from the entry, so it is checked again here.
  if (launcher.empty() || !CanPassFolder(folder)) return {};
  return {std::string(launcher), entry.word, std::string(folder)};
}

}  // namespace qv::ludmoor
