// Tells the subscribers of a folder that something changed in it or below
// it. One kernel watch serves every watch of the same folder by the same
// user; one thread waits on up to 63 of them beside its wake event. Each is
// watched with its user's rights, so root tells a user of changes only
// where that user may read, and no tree takes more than its share of the
// watches the system gives all of root's programs together.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "platform/FolderWatch.h"
#include "service/EventMonitors.h"

namespace qv {

class FolderWatcher final : public FolderWatches {
 public:
  static constexpr size_t kMaxFolders = 63;
  // The most folders of one tree that are watched; a larger tree is not
  // watched, and says so in the log.
  static constexpr size_t kMaxFoldersPerTree = 8192;

  // 0, or the Win32 code of what the system refused.
  static uint32_t Start(std::unique_ptr<FolderWatcher>& watcher,
                        size_t maxFoldersPerTree = kMaxFoldersPerTree);
  // Ends the thread and releases every subscriber.
  ~FolderWatcher() override;

  // -1 as well for a folder that cannot be watched, one the user cannot
  // read, a tree of more folders than the limit, and a 64th folder.
  int32_t AddWatch(const std::string& path, const std::string& user,
                   std::shared_ptr<FolderSubscriber> subscriber) override;
  // From inside a notice, on the watcher's own thread, it returns at once.
  bool RemoveWatch(int32_t watchId) override;

 private:
  struct Folder {
    std::string path;
    std::string user;
    std::shared_ptr<FolderWatch> watch;
  };
  struct Watch {
    std::shared_ptr<FolderWatch> folder;
    std::shared_ptr<FolderSubscriber> subscriber;
  };

  explicit FolderWatcher(size_t maxFoldersPerTree) : maxFoldersPerTree_(maxFoldersPerTree) {}
  void Run();
  // The handle of the path's folder for the user, opened when it has none;
  // nullptr when it cannot be watched or every handle is in use.
  std::shared_ptr<FolderWatch> FolderFor(const std::string& path, const std::string& user,
                                         const FileIdentity& owner);
  // Logs the trees of the folder that met the limit with folders made later.
  void TellTreesOverLimit(const std::shared_ptr<FolderWatch>& folder);
  int32_t NewId();
  // Tells the watch's subscriber, unless the watch was removed meanwhile.
  void Tell(int32_t watchId, const std::shared_ptr<FolderWatch>& folder);

  const size_t maxFoldersPerTree_;
  std::mutex lock_;
  std::vector<Folder> folders_;  // in the order of the wait
  std::map<int32_t, Watch> watches_;
  int32_t lastId_ = -1;
  int32_t telling_ = -1;  // the watch whose subscriber is being told, or -1
  std::condition_variable told_;
  std::atomic<bool> stopping_{false};
  Event wake_{EventReset::kAuto};
  std::thread thread_;
};

}  // namespace qv
