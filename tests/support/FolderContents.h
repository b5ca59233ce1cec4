// What a folder holds, as a map the checks compare: a file's bytes, or
// kFolderEntry for a folder, by path below the folder. The job's own
// "_QUELVAR" folder is left out.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace qv::test {

using FolderContents = std::map<std::string, std::string>;

// The job's own folder in each folder of a job.
inline constexpr char kStateFolder[] = "_QUELVAR";

// A folder's entry in a FolderContents.
inline constexpr const char* kFolderEntry = "<dir>";

// Every entry below the folder but the job's own folder and the names
// `ignored` holds for.
FolderContents ContentsOf(const std::string& folder,
                          const std::function<bool(const std::string& name)>& ignored = {});

}  // namespace qv::test
