// Changes inside folder trees, as the kernel reports them for this machine:
// one descriptor watches one or more trees, a watch on every folder of each
// (folders made or moved in later are added as they come). A change of a
// network file system made on another machine is not seen.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ErrorCodes.h"
#include "platform/Waitable.h"

namespace qv {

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
  // or the system's limit of watches is reached on the way down.
  HRESULT AddTree(const std::string& root);
  void RemoveTree(const std::string& root);
  bool HasTrees() const { return !roots_.empty(); }

  // Reads every waiting event: the roots under which something changed (a
  // file or folder made, written, renamed, deleted or given other
  // attributes), each once, in the order the roots were added. A lost event
  // (the kernel's queue overflowed) counts as a change of every root.
  std::vector<std::string> TakeChanges();

  int WaitFd() const override { return fd_; }
  // The descriptor stays readable until the events are taken.
  bool ClaimSignal() override { return true; }

 private:
  struct Watch {
    std::string path;
    std::vector<std::string> roots;  // the trees the folder belongs to
  };

  // The folder and everything below it for the root; false when the system's
  // limit stopped it or `folder` itself cannot be watched.
  bool WatchTree(const std::string& folder, const std::string& root, int& error);
  bool WatchFolder(const std::string& folder, const std::string& root, int& error);
  void NoteChange(const Watch& watch, std::vector<bool>& changed) const;

  int fd_ = -1;
  std::vector<std::string> roots_;
  std::unordered_map<int, Watch> watches_;
};

}  // namespace qv
