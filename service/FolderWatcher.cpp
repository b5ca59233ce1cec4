/*
 * Turns changes in watched folders into calls on subscribers, made from one thread of its own.
 * Adding a watch finds or opens the handle for its path and user and files the subscriber under a
 * new id; Run waits on a copy of the handles and tells the ids that share the one that changed.
 * lock_ guards folders_, watches_, lastId_ and telling_, and is not held while a subscriber is
 * called. wake_ is set after folders_ or stopping_ changes, so that the thread looks at them
 * again.
 */
#include "service/FolderWatcher.h"

#include <algorithm>
#include <system_error>

#include "platform/ErrorCodes.h"
#include "platform/FileIdentity.h"
#include "platform/WaitSet.h"
#include "service/ServiceLog.h"
#include "service/UserAccess.h"

namespace qv {

uint32_t FolderWatcher::Start(std::unique_ptr<FolderWatcher>& watcher, size_t maxFoldersPerTree) {
  try {
    std::unique_ptr<FolderWatcher> made(new FolderWatcher(maxFoldersPerTree));
    // The thread keeps a raw pointer, which stays valid because moving the unique_ptr into watcher
    // does not move the object.
    made->thread_ = std::thread([raw = made.get()] { raw->Run(); });
    watcher = std::move(made);
    return 0;
  } catch (const std::system_error& error) {
    return Win32ErrorFromErrno(error.code().value());
  } catch (const std::bad_alloc&) {
    return 8;
  }
}

FolderWatcher::~FolderWatcher() {
  stopping_ = true;
  wake_.Set();
  // Not joinable when Start could not create the thread and drops the half-made object.
  if (thread_.joinable()) thread_.join();
}

// Counts on from the last id given and skips those in use, so a freed id does not come back before
// the count wraps from INT32_MAX to 0. After 4, with 5 in use, comes 6. -1 is kept for failure.
// Call with lock_ held.
int32_t FolderWatcher::NewId() {
  int32_t candidate = lastId_;
  do {
    candidate = candidate == INT32_MAX ? 0 : candidate + 1;
    if (candidate == -1) candidate = 0;
    if (!watches_.contains(candidate)) return lastId_ = candidate;
  } while (candidate != lastId_);
  return -1;
}

std::shared_ptr<FolderWatch> FolderWatcher::FolderFor(const std::string& path,
                                                     const std::string& user,
                                                     const FileIdentity& owner) {
  for (const Folder& folder : folders_)
    if (folder.path == path && folder.user == user) return folder.watch;
  // Only a new pair of path and user needs a free place: with 63 folders open, another watch of
  // one of them still succeeds above.
  if (folders_.size() >= kMaxFolders) return nullptr;
  auto watch = std::make_shared<FolderWatch>();
  if (watch->Open() != S_OK) return nullptr;
  const HRESULT added = watch->AddTree(path, {owner, maxFoldersPerTree_});
  if (added == kTreeTooLarge)
    WriteServiceLog(LogType::kError,
                    "The folder \"%s\" is not watched for user %s: it holds more than %zu folders",
                    path.c_str(), user.c_str(), maxFoldersPerTree_);
  if (added != S_OK) return nullptr;
  folders_.push_back({path, user, watch});
  wake_.Set();
  return watch;
}

int32_t FolderWatcher::AddWatch(const std::string& path, const std::string& user,
                                std::shared_ptr<FolderSubscriber> subscriber) {
  // Root sees every folder: a user learns of changes only where they may look.
  uint32_t uid = 0;
  FileIdentity owner;
  if (!ParseUid(user, uid) || !LookUpFileIdentity(uid, owner)) return -1;
  std::lock_guard hold(lock_);
  const int32_t id = NewId();
  if (id == -1) return -1;
  auto folder = FolderFor(path, user, owner);
  if (!folder) return -1;
  watches_[id] = {std::move(folder), std::move(subscriber)};
  return id;
}

void FolderWatcher::TellTreesOverLimit(const std::shared_ptr<FolderWatch>& folder) {
  std::string user;
  {
    // The lock covers only the copying of the name; the log is written without it, so other
    // threads need not wait for that.
    std::lock_guard hold(lock_);
    for (const Folder& watched : folders_)
      if (watched.watch == folder) user = watched.user;
  }
  for (const std::string& root : folder->TakeRootsOverLimit())
    WriteServiceLog(LogType::kError,
                    "The folder \"%s\" watched for user %s holds more than %zu folders now: "
                    "those made since are not watched",
                    root.c_str(), user.c_str(), maxFoldersPerTree_);
}

bool FolderWatcher::RemoveWatch(int32_t watchId) {
  Watch removed;  // released after the lock
  std::unique_lock hold(lock_);
  const auto watch = watches_.find(watchId);
  if (watch == watches_.end()) return false;
  removed = std::move(watch->second);
  watches_.erase(watch);
  // The entry is erased by now, so a match means another watch on the same handle. The handle
  // leaves folders_ together with its last watch.
  const bool shared = std::any_of(watches_.begin(), watches_.end(), [&](const auto& other) {
    return other.second.folder == removed.folder;
  });
  if (!shared) {
    std::erase_if(folders_, [&](const Folder& folder) { return folder.watch == removed.folder; });
    wake_.Set();
  }
  // The watcher's own thread is the one telling: waiting would never end.
  if (std::this_thread::get_id() != thread_.get_id())
    told_.wait(hold, [&] { return telling_ != watchId; });
  return true;
}

void FolderWatcher::Tell(int32_t watchId, const std::shared_ptr<FolderWatch>& folder) {
  std::shared_ptr<FolderSubscriber> subscriber;
  {
    std::lock_guard hold(lock_);
    const auto watch = watches_.find(watchId);
    // The ids were gathered under an earlier hold of the lock. Since then the watch may have gone,
    // or its id may have passed to a watch of another folder.
    if (watch == watches_.end() || watch->second.folder != folder) return;
    subscriber = watch->second.subscriber;
    // Set under the same hold as the lookup, so a RemoveWatch on another thread either removes the
    // watch before this point or sees telling_ and waits until the call is over.
    telling_ = watchId;
  }
  // Outside the lock: the subscriber may take its own locks, and a thread
  // holding those may be adding or removing a watch.
  subscriber->OnFolderChanged(watchId);
  {
    std::lock_guard hold(lock_);
    telling_ = -1;
  }
  told_.notify_all();
}

void FolderWatcher::Run() {
  while (!stopping_) {
    // The thread's own copy: a folder removed meanwhile stays open until
    // the wait is set up again.
    std::vector<std::shared_ptr<FolderWatch>> waited;
    {
      std::lock_guard hold(lock_);
      for (const Folder& folder : folders_) waited.push_back(folder.watch);
    }
    WaitSet waits(&wake_);
    // Added in the order of waited, because woken.index is used as an index into it.
    for (const auto& watch : waited) waits.Add(*watch);
    for (;;) {
      const WaitResult woken = waits.Wait();
      // Any other status leads back to the outer loop, which checks stopping_ and copies the
      // folders anew.
      if (woken.status != WaitStatus::kSignalled) break;
      const auto& folder = waited[woken.index];
      const bool changed = !folder->TakeChanges().empty();
      TellTreesOverLimit(folder);
      if (!changed) continue;
      std::vector<int32_t> told;
      {
        std::lock_guard hold(lock_);
        // Gathered first and told later: Tell takes lock_ itself, and a subscriber may add or
        // remove watches, which must not happen in the middle of this iteration.
        for (const auto& [id, watch] : watches_)
          if (watch.folder == folder) told.push_back(id);
      }
      // The last watch was removed while the change was being read, so the wait is set up again
      // without this handle.
      if (told.empty()) break;
      for (const int32_t id : told) Tell(id, folder);
    }
  }
}

}  // namespace qv
