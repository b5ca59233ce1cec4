// The folder documents watch their folders through the application's folder
// watcher, installed here when the library loads.
#include "app/FolderNotificatorManager.h"
#include "engine/documents/FolderWatching.h"
#include "framework/core/Globals.h"

namespace {

class ManagerWatching final : public qv::IFolderWatching {
 public:
  bool Subscribe(CFunc* owner, const CID& method, const std::string& folder) override {
    CFolderNotificatorManager* manager = ObtainGlobalObject<CFolderNotificatorManager>();
    return manager && manager->Subscribe(owner, method, folder);
  }
  void Unsubscribe(CFunc* owner, const CID& method, const std::string& folder) override {
    if (CFolderNotificatorManager* manager = FindGlobalObject<CFolderNotificatorManager>())
      manager->Unsubscribe(owner, method, folder);
  }
};

ManagerWatching g_watching;
const bool g_folderWatchingInstalled = (qv::SetFolderWatching(&g_watching), true);

}  // namespace
