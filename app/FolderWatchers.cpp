/*
 * Makes the key that folders are compared by, and starts and stops the two kinds of watcher. A
 * change watcher opens its own descriptor and counts it in s_nHandles, which the whole process
 * shares; its signal leads to the manager's Notify. A shell watcher only asks the manager to add
 * or drop its folder and remembers whether that worked.
 */
#include "app/FolderWatchers.h"

#include "app/FolderNotificatorManager.h"
#include "framework/core/FuncCallback.h"
#include "framework/threads/MessageLoop.h"
#include "platform/MountTable.h"
#include "platform/Text.h"

int CFolderChangeWatcher::s_nHandles = 0;

std::string NormalizeWatchPath(std::string_view path) {
  std::string key(path);
  while (key.size() > 1 && key.ends_with('/')) key.pop_back();
  std::vector<qv::MountEntry> table;
  if (qv::ReadMountTable(table) != qv::S_OK) return key;
  const std::vector<qv::MountEntry> mounts = qv::UserMounts(table);
  const qv::MountEntry* mount = qv::MountHoldingPath(mounts, key);
  if (!mount || !qv::IsCaseInsensitiveFileSystem(mount->fileSystem)) return key;
  // For a mount at "/mnt/usb" that ignores case, below is 8 and "/mnt/usb/Photos" becomes
  // "/mnt/usb/photos"; the mount point keeps its case.
  const size_t below = mount->mountPoint.size();
  return key.substr(0, below) + qv::AsciiLower(std::string_view(key).substr(below));
}

CFolderChangeWatcher::CFolderChangeWatcher(CFolderNotificatorManager& manager, std::string folder)
    : CFolderWatcher(manager, std::move(folder)),
      m_spCallback(NewFuncCallback<&CFolderChangeWatcher::OnSignaled>(this)) {}

CFolderChangeWatcher::~CFolderChangeWatcher() {
  // Stopped first, so the loop has let go of the callback before it is released.
  StopWatching();
  ReleaseFuncCallback(m_spCallback);
}

bool CFolderChangeWatcher::StartWatching() {
  if (m_Watch.IsOpen()) return false;
  if (m_Watch.Open() != qv::S_OK) return false;
  // Registration comes last, so a failure of any part needs only the close below. With 48
  // descriptors held, the next watcher is refused.
  if (m_Watch.AddTree(Folder()) == qv::S_OK && s_nHandles < kMaxHandles &&
      RegisterWin32Object(m_Watch, m_spCallback.Get())) {
    ++s_nHandles;
    return true;
  }
  m_Watch.Close();
  return false;
}

bool CFolderChangeWatcher::StopWatching() {
  if (!m_Watch.IsOpen() || s_nHandles <= 0 || !UnregisterWin32Object(m_Watch)) return false;
  --s_nHandles;
  m_Watch.Close();
  return true;
}

void CFolderChangeWatcher::OnSignaled() {
  if (m_Watch.TakeChanges().empty()) return;
  // A copy: notifying may end this watcher.
  const std::string path = Path();
  m_Manager.Notify(path, false);
}

// Stopped here because the base destructor could no longer reach this class's StopWatching.
CShellFolderChangeWatcher::~CShellFolderChangeWatcher() { StopWatching(); }

bool CShellFolderChangeWatcher::StartWatching() {
  if (m_bRegistered) return false;
  m_bRegistered = m_Manager.WatchShellFolder(Folder());
  return m_bRegistered;
}

bool CShellFolderChangeWatcher::StopWatching() {
  if (!m_bRegistered) return false;
  // Cleared before the manager is called, so a repeated stop returns at once.
  m_bRegistered = false;
  m_Manager.UnwatchShellFolder(Folder());
  return true;
}
