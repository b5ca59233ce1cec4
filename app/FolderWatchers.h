// The watchers of CFolderNotificatorManager, one per watched folder: the
// folder's key (NormalizeWatchPath), the folder as first given, and its
// subscribers in subscription order. A change watcher owns a descriptor in
// the message loop's wait set (at most 48 at a time in the process); a shell
// watcher shares the manager's descriptor, whose changes come back as message
// 0x8004 to the main window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/core/Func.h"
#include "platform/FolderWatch.h"

class CFolderNotificatorManager;

// The key folders are compared by: no trailing "/", and the part below the
// mount point in lower case where the mount's names ignore case.
std::string NormalizeWatchPath(std::string_view path);

class CFolderWatcher {
 public:
  struct Subscriber {
    CWPtr owner;
    CID method;
  };

  // The manager owns its watchers.
  CFolderWatcher(CFolderNotificatorManager& manager, std::string folder)
      : m_Manager(manager), m_StrPath(NormalizeWatchPath(folder)), m_StrFolder(std::move(folder)) {}
  virtual ~CFolderWatcher() = default;
  CFolderWatcher(const CFolderWatcher&) = delete;
  CFolderWatcher& operator=(const CFolderWatcher&) = delete;

  virtual bool StartWatching() = 0;
  virtual bool IsShellWatcher() const = 0;
  virtual bool IsStarted() const = 0;
  virtual bool StopWatching() = 0;

  const std::string& Path() const { return m_StrPath; }
  const std::string& Folder() const { return m_StrFolder; }
  std::vector<Subscriber> m_Subscribers;

 protected:
  CFolderNotificatorManager& m_Manager;

 private:
  std::string m_StrPath;
  std::string m_StrFolder;
};

class CFolderChangeWatcher final : public CFolderWatcher {
 public:
  static constexpr int kMaxHandles = 48;

  CFolderChangeWatcher(CFolderNotificatorManager& manager, std::string folder);
  ~CFolderChangeWatcher() override;

  bool StartWatching() override;
  bool IsShellWatcher() const override { return false; }
  bool IsStarted() const override { return m_Watch.IsOpen(); }
  bool StopWatching() override;

  // The descriptor was signalled: its events are taken and, when they tell
  // of a change, the manager notifies the folder's subscribers.
  void OnSignaled();

  // The descriptors the change watchers of the process hold now.
  static int HandleCount() { return s_nHandles; }

 private:
  qv::FolderWatch m_Watch;
  CSPtr m_spCallback;
  static int s_nHandles;
};

class CShellFolderChangeWatcher final : public CFolderWatcher {
 public:
  using CFolderWatcher::CFolderWatcher;
  ~CShellFolderChangeWatcher() override;

  bool StartWatching() override;
  bool IsShellWatcher() const override { return true; }
  bool IsStarted() const override { return m_bRegistered; }
  bool StopWatching() override;

 private:
  bool m_bRegistered = false;
};
