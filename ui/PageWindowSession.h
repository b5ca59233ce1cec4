// The page windows of the running application: one loopback page session
// over the skin folders, whose pages are routed to their windows.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ui/PageWindowHost.h"

namespace qv {

class PageWindowSession final : public PageWindowHost {
 public:
  using FolderSource = std::function<std::vector<std::string>()>;

  PageWindowSession() = default;
  // Starts listening when the first window comes, over the folders the
  // source names then.
  explicit PageWindowSession(FolderSource folders) : m_FolderSource(std::move(folders)) {}
  ~PageWindowSession() override;

  // Serves the files of the first folder that holds them (the chosen skin,
  // then the default one); false when nothing can listen.
  bool Start(std::vector<std::string> skinFolders);
  CPageSession* Session() { return static_cast<CPageSession*>(m_spSession.Get()); }

  std::string AddWindow(PageWindowEvents& events) override;
  void RemoveWindow(const std::string& window) override;
  HRESULT OpenWindow(const std::string& window, const std::string& pagePath,
                     const std::optional<PagePlacement>& placement) override;
  bool IsLoaded(const std::string& window) const override;
  ScriptCallOutcome CallScript(const std::string& window, std::string_view function,
                               const std::vector<DaValue>& arguments, bool own) override;
  void NotifyScript(const std::string& window, std::string_view function,
                    const std::vector<DaValue>& arguments) override;
  std::optional<PagePlacement> ReportedPlacement(const std::string& window) const override;
  std::optional<int> ReportedSplitterPosition(const std::string& window) const override;
  std::string NewestLoadedWindow() const override;

  // The file's name inside the skin folder that holds it; empty for a path
  // outside them or one that climbs out.
  std::string PageOf(const std::string& pagePath) const;

 private:
  PageWindowEvents* EventsOf(const std::string& window) const;

  FolderSource m_FolderSource;
  CSPtr m_spSession;
  std::vector<std::string> m_SkinFolders;
  std::map<std::string, PageWindowEvents*, std::less<>> m_Windows;
};

// The folders the pages' files come from: the chosen skin's, then
// "default", then the file-type icons the message rows show.
std::vector<std::string> ApplicationSkinFolders();

}  // namespace qv
