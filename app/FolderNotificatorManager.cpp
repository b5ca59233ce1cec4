/*
 * Keeps one watcher for each folder key, made at the folder's first subscription and removed with
 * its last. The drive that holds the folder decides the kind of watcher. A watcher with its own
 * descriptor calls Notify straight from its signal, while the shell watchers share m_ShellWatch,
 * whose changes are first posted as messages. Stopping a shell watcher calls back into this
 * object, so the order in which watchers are unlisted, stopped and closed matters.
 */
#include "app/FolderNotificatorManager.h"

#include <algorithm>

#include "app/DeviceManager.h"
#include "app/MainWindowMessages.h"
#include "framework/core/Globals.h"
#include "framework/threads/MessageLoop.h"

QV_REGISTER_CLASS(CFolderNotificatorManager)
QV_REGISTER_METHOD(CFolderNotificatorManager, OnWin32ObjectSignaled)

CFolderNotificatorManager::~CFolderNotificatorManager() { RemoveAllWatchers(); }

void CFolderNotificatorManager::UnregisterObjectID() {
  // Done before the base class unregisters the object; the destructor's own call then finds the
  // list empty.
  RemoveAllWatchers();
  CStdFunc::UnregisterObjectID();
}

void CFolderNotificatorManager::RemoveAllWatchers() {
  while (!m_Watchers.empty()) RemoveWatcher(m_Watchers.back().get());
}

bool CFolderNotificatorManager::Subscribe(CFunc* owner, const CID& method,
                                          const std::string& folder) {
  if (folder.empty()) return false;
  CFolderWatcher* watcher = FindWatcher(folder);
  if (!watcher) watcher = CreateWatcher(folder);
  if (!watcher) return false;
  // A subscriber is recorded only on a watcher that runs. One that fails to start is removed again
  // below, so a later Subscribe makes a fresh one instead of finding it.
  if (watcher->IsStarted() || watcher->StartWatching()) {
    // Duplicates are not filtered: an owner that subscribes the same method twice is called twice
    // and has to unsubscribe twice, as Unsubscribe erases only the first match.
    watcher->m_Subscribers.push_back({CWPtr(owner), method});
    return true;
  }
  RemoveWatcher(watcher);
  return false;
}

int CFolderNotificatorManager::Unsubscribe(CFunc* owner, const CID& method,
                                           const std::string& folder) {
  if (folder.empty()) return 0;
  CFolderWatcher* watcher = FindWatcher(folder);
  if (!watcher) return 0;
  auto& subscribers = watcher->m_Subscribers;
  const auto found = std::find_if(subscribers.begin(), subscribers.end(), [&](const auto& entry) {
    return entry.owner.Get() == owner && entry.method == method;
  });
  if (found == subscribers.end()) return 0;
  subscribers.erase(found);
  if (subscribers.empty()) return RemoveWatcher(watcher) ? 1 : 0;
  return 1;
}

int CFolderNotificatorManager::Notify(const std::string& folder, bool fromShell) {
  const CFolderWatcher* watcher = FindWatcher(folder);
  // The flag must match the watcher's kind, so a shell message does not reach subscribers of a
  // watcher that has its own descriptor, nor the other way round.
  if (!watcher || !watcher->IsStarted() || watcher->IsShellWatcher() != fromShell) return 0;
  // A copy: a subscriber may unsubscribe, and so end the watcher.
  const std::vector<CFolderWatcher::Subscriber> subscribers = watcher->m_Subscribers;
  // Holds the manager through the calls, in case a subscriber releases it.
  const CSPtr self(this);
  int called = 0;
  for (const CFolderWatcher::Subscriber& subscriber : subscribers) {
    // The owner is held for the length of its call. A dead owner is skipped and not counted: with
    // three subscribers and one of them gone, the answer is 2.
    const CSPtr owner = subscriber.owner.Lock();
    if (!IsAliveObject(owner.Get())) continue;
    InvokeNoParams(owner.Get(), subscriber.method);
    ++called;
  }
  return called;
}

CFolderWatcher* CFolderNotificatorManager::FindWatcher(const std::string& folder) const {
  const std::string key = NormalizeWatchPath(folder);
  const auto found = std::find_if(m_Watchers.begin(), m_Watchers.end(),
                                  [&](const auto& watcher) { return watcher->Path() == key; });
  return found != m_Watchers.end() ? found->get() : nullptr;
}

CFolderWatcher* CFolderNotificatorManager::CreateWatcher(const std::string& folder) {
  CDeviceManager* devices = FindGlobalObject<CDeviceManager>();
  if (!devices) return nullptr;
  const qv::DriveRecord* drive = devices->FindDrive(qv::MountOfPath(*devices, folder));
  if (!drive) return nullptr;
  // Removable drives go the shell way whatever their origin, fixed ones only when they arrived
  // later. Drives of other kinds get a descriptor of their own.
  const bool shellWay =
      drive->kind == qv::DriveKind::Removable ||
      (drive->kind == qv::DriveKind::Fixed && drive->origin == qv::DriveOrigin::Arrival);
  if (shellWay)
    m_Watchers.push_back(std::make_unique<CShellFolderChangeWatcher>(*this, folder));
  else
    m_Watchers.push_back(std::make_unique<CFolderChangeWatcher>(*this, folder));
  // The pointer outlives later growth of the list, because the vector moves only the owning
  // pointers and not the watchers.
  return m_Watchers.back().get();
}

bool CFolderNotificatorManager::RemoveWatcher(CFolderWatcher* watcher) {
  const auto found = std::find_if(m_Watchers.begin(), m_Watchers.end(),
                                  [&](const auto& held) { return held.get() == watcher; });
  if (found == m_Watchers.end()) return false;
  // Out of the list before it is deleted: deleting stops it, which may call back.
  std::unique_ptr<CFolderWatcher> removed = std::move(*found);
  m_Watchers.erase(found);
  return true;
}

bool CFolderNotificatorManager::WatchShellFolder(const std::string& folder) {
  // The shared descriptor is opened and registered with the first shell folder; later folders only
  // add their tree.
  if (!m_ShellWatch.IsOpen()) {
    if (m_ShellWatch.Open() != qv::S_OK) return false;
    if (!RegisterWin32Object(m_ShellWatch, this)) {
      m_ShellWatch.Close();
      return false;
    }
  }
  if (m_ShellWatch.AddTree(folder) == qv::S_OK) return true;
  // Clears what the failed add may have left, and closes the descriptor again if this folder was
  // to be its first.
  UnwatchShellFolder(folder);
  return false;
}

void CFolderNotificatorManager::UnwatchShellFolder(const std::string& folder) {
  if (!m_ShellWatch.IsOpen()) return;
  m_ShellWatch.RemoveTree(folder);
  // Other shell folders still use the descriptor, so it closes only with the last tree. It leaves
  // the wait set first, so that the loop does not wait on a closed one.
  if (m_ShellWatch.HasTrees()) return;
  UnregisterWin32Object(m_ShellWatch);
  m_ShellWatch.Close();
}

void CFolderNotificatorManager::MOnWin32ObjectSignaled(DaValueList&, DaValueList&) {
  // No subscriber is called from here; each changed folder goes out as a posted message of its
  // own.
  for (std::string& folder : m_ShellWatch.TakeChanges())
    qv::PostShellNotification(qv::kFolderNotifyMessage, 0, std::move(folder));
}
