// Changes inside folder trees, as the kernel reports them for this machine:
// one descriptor watches one or more trees, a watch on every folder of each
// (folders made or moved in later are added as they come). A change of a
// network file system made on another machine is not seen.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ErrorCodes.h"
#include "platform/FileIdentity.h"
#include "platform/Waitable.h"

namespace qv {

// How much of a tree is watched.
struct TreeScope {
  // The account the tree is watched for: each folder, also one made later,
  // is watched only when that account may read it, checked with its rights;
  // one it may no longer read is let go. None: the process's own rights.
  std::optional<FileIdentity> owner;
  // The most folders of the tree that are watched; 0: the system's limit alone.
  size_t maxFolders = 0;
};

// AddTree's answer for a tree of more folders than its scope lets be watched.
inline constexpr HRESULT kTreeTooLarge = static_cast<HRESULT>(0x80070718);

class FolderWatch final : public Waitable {
 public:
  FolderWatch() = default;
  ~FolderWatch() override;

  // Takes a descriptor; fails when the user has used up the system's share.
  HRESULT Open();
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Watches the folder and every folder below it, under the root's text as
  // given. Fails, watching nothing of it, when the folder cannot be watched
  // or the system's limit of watches, or the scope's, is reached on the way
  // down (then kTreeTooLarge).
  HRESULT AddTree(const std::string& root, const TreeScope& scope = {});
  void RemoveTree(const std::string& root);
  bool HasTrees() const { return !roots_.empty(); }

  // Reads every waiting event: the roots under which something changed (a
  // file or folder made, written, renamed, deleted or given other
  // attributes), each once, in the order the roots were added. A lost event
  // (the kernel's queue overflowed) counts as a change of every root.
  std::vector<std::string> TakeChanges();
  // The roots that a folder made later found at their scope's limit, each
  // once since the last call: those folders are not watched.
  std::vector<std::string> TakeRootsOverLimit();

  int WaitFd() const override { return fd_; }
  // The descriptor stays readable until the events are taken.
  bool ClaimSignal() override { return true; }

 private:
  struct Watch {
    std::string path;
    std::vector<std::string> roots;  // the trees the folder belongs to
  };
  struct Root {
    std::string path;
    TreeScope scope;
    size_t folders = 0;      // the watches that count it among their trees
    bool overLimit = false;  // a later folder met the limit, not yet told
  };

  Root* FindRoot(const std::string& path);
  // The folder and everything below it for the root; false when a limit
  // stopped it or `folder` itself cannot be watched.
  bool WatchTree(const std::string& folder, Root& root, int& error);
  bool WatchFolder(const std::string& folder, Root& root, int& error);
  // Takes the root from the watch; the watch goes when it has no root left.
  void LeaveWatch(std::unordered_map<int, Watch>::iterator watch, const std::string& root);
  // Lets go of the folder and what lies below it for each tree whose owner
  // may no longer read it.
  void RecheckOwners(const Watch& watch);
  void NoteChange(const Watch& watch, std::vector<bool>& changed) const;

  int fd_ = -1;
  std::vector<Root> roots_;
  std::unordered_map<int, Watch> watches_;
};

}  // namespace qv
