// CFolderNotificatorManager: the application-wide watcher of folders, the
// global object "C_CFolderNotificatorManager". It keeps one watcher per
// watched folder and calls the folder's subscribers when something inside it
// changes. Folders on removable mounts, and on mounts attached while the
// application runs, are watched the shell way: through the manager's one
// shared descriptor, whose changes reach the main window as message 0x8004
// naming the watched folder. The others get a descriptor of their own.
// User-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/FolderWatchers.h"
#include "framework/core/StdFunc.h"

class CFolderNotificatorManager : public CStdFunc {
  QV_DECLARE_CLASS(CFolderNotificatorManager, CStdFunc)
 public:
  ~CFolderNotificatorManager() override;
  // Deletes every watcher.
  void UnregisterObjectID() override;

  // True when the owner's method will be called on changes in the folder.
  bool Subscribe(CFunc* owner, const CID& method, const std::string& folder);
  // 1 when the subscription was removed (a watcher left without subscribers
  // goes: then the answer is whether it could be removed); 0 when there was
  // none.
  int Unsubscribe(CFunc* owner, const CID& method, const std::string& folder);
  // Calls the subscribers of the folder's watcher when it is started and is
  // of the kind the flag names; the number called.
  int Notify(const std::string& folder, bool fromShell);

  // A watcher of the kind the folder's mount asks for, appended; null when
  // the folder is on no recorded mount.
  CFolderWatcher* CreateWatcher(const std::string& folder);
  bool RemoveWatcher(CFolderWatcher* watcher);
  CFolderWatcher* FindWatcher(const std::string& folder) const;
  size_t WatcherCount() const { return m_Watchers.size(); }

  // The shared descriptor of the shell watchers.
  bool WatchShellFolder(const std::string& folder);
  void UnwatchShellFolder(const std::string& folder);
  // Its changes become message 0x8004, one per watched folder.
  void MOnWin32ObjectSignaled(DaValueList& in, DaValueList& out);

 private:
  void RemoveAllWatchers();

  std::vector<std::unique_ptr<CFolderWatcher>> m_Watchers;
  qv::FolderWatch m_ShellWatch;
};
