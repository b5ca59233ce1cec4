/*
 * Lists the subfolders of the skins folder once, at construction, and finds a skin's file by
 * trying the configured skin first and "default" second. The stored names also act as a gate: a
 * configured name becomes part of a path only if it is among them. Folders added later are not
 * noticed by an existing object.
 */
#include "settings/model/SkinSupport.h"

#include <algorithm>

#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "platform/FolderListing.h"
#include "platform/PathKind.h"
#include "settings/model/AppSettingsSource.h"

namespace {

constexpr std::string_view kDefaultSkin = "default";

std::string SkinsFolder() { return CThreadGlobals::Instance().BaseFolder() + "/skins"; }

std::string SkinFilePath(std::string_view skin, std::string_view file) {
  return SkinsFolder() + "/" + std::string(skin) + "/" + std::string(file);
}

bool IsPresentFile(const std::string& path) { return qv::KindOfPath(path) == qv::PathKind::File; }

}  // namespace

CSkinSupport::CSkinSupport() {
  const std::string folder = SkinsFolder();
  std::vector<std::string> names;
  // With no names every lookup goes to "default", which is not checked against the list.
  if (qv::Failed(qv::ListFolderNames(folder, names))) return;
  for (std::string& name : names)
    if (qv::KindOfPath(folder + "/" + name) == qv::PathKind::Folder)
      m_lSkinNames.push_back(std::move(name));
}

bool CSkinSupport::IsInstalledSkin(std::string_view name) const {
  return std::find(m_lSkinNames.begin(), m_lSkinNames.end(), name) != m_lSkinNames.end();
}

bool CSkinSupport::GetSkinFilePath(std::string_view file, std::string& path) const {
  path = file;
  CTTPtr<CAppSettings> settings = GetAppSettings(true);
  if (HasPendingError() || !settings.Peek()) return false;
  const COptionNode* option = settings->Skin.Peek();
  const std::string skin = option ? option->ValueText() : std::string();
  // The fallback works file by file: a skin that lacks one file takes just that one from
  // "default".
  if (skin != kDefaultSkin && IsInstalledSkin(skin)) {
    std::string candidate = SkinFilePath(skin, file);
    if (IsPresentFile(candidate)) {
      path = std::move(candidate);
      return true;
    }
  }
  // The path stays set to this one even when the file is missing and the result is false.
  path = SkinFilePath(kDefaultSkin, file);
  return IsPresentFile(path);
}
