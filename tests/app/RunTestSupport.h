// What the command-line run tests of a local folder against a server folder
// share: the files of a folder as a map, the names two maps differ in, trees
// of aged files, and the job's run.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "InstanceTestSupport.h"
#include "tests/support/FolderContents.h"

namespace qv::test {

using Contents = FolderContents;

// The names whose contents differ (~) or that only one side holds (+ got, - expected).
std::string Differences(const Contents& got, const Contents& expected);

// Writes the file (and its folders) and dates it `age` back.
void WriteAged(const std::string& path, const std::string& bytes, std::chrono::seconds age);

// `perFolder` files of varied sizes in each of `folders` ("" is the root), two
// hours old; every other name ends in `oddEnding` before ".txt".
Contents WriteTree(const std::string& root, const std::vector<const char*>& folders,
                   int perFolder, const std::string& oddEnding = {});

// Twelve files of about 2 MB: a run killed once three of them are placed is
// still uploading, and the run after it has nine to finish.
Contents WriteBigFiles(const std::string& root);

// True once `count` of WriteBigFiles' names stand in `folder`: a run that
// uploads them is under way and not yet done.
bool BigFilesPlaced(const std::string& folder, size_t count);

// Every file of `left` is one of `expected`, whole.
void ExpectOnlyWholeFiles(const Contents& left, const Contents& expected);

// The files and folders of the rclone folder `folder` ("remote:path"), its
// state folder left out, read by rclone apart from the client: the names
// from one listing, the bytes from one copy into `scratch` (emptied first).
Contents RcloneContentsOf(const std::string& folder, const std::string& scratch);

// Makes the job between `local` and the server folder at `address`, and gives
// the server leg (of class `legClass`) in the saved profile below
// `configFolder` its login and sealed password, as the location wizard puts
// them there; `edit` may change more of the profile's text after the leg's
// start before it is written back.
void MakeServerJob(const std::string& configFolder, const std::string& job,
                   const std::string& local, const std::string& address,
                   const std::string& legClass, const std::string& login,
                   const std::string& password,
                   const std::function<void(std::string& text, size_t leg)>& edit = {});

// The same with the leg's members of `plain` as given and those of `secret`
// sealed.
void MakeLegJob(const std::string& configFolder, const std::string& job,
                const std::string& local, const std::string& address,
                const std::string& legClass,
                const std::vector<std::pair<std::string, std::string>>& plain,
                const std::vector<std::pair<std::string, std::string>>& secret,
                const std::function<void(std::string& text, size_t leg)>& edit = {});

// Gives the member `key` of the leg that starts at `leg` in the profile's
// text the number `value`.
void SetLegNumber(std::string& text, size_t leg, const std::string& key, int value);

// Runs "quelvar -e -m -l -s <job>" to its end; its exit status.
int RunJob(const std::string& job, std::string& output);

// A scratch home as a system task runs a job in, without a display, with an
// empty folder "local" for the job's first folder.
struct CommandLineRunHome {
  CommandLineRunHome();
  // The job of `local` and the folder of `location`, made as the job window
  // makes it.
  void MakeJob(const std::string& job, const std::string& location) const;

  ScratchInstanceHome home;
  std::string local = home / "local";
};

}  // namespace qv::test
