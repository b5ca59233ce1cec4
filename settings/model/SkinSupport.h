// CSkinSupport: the installed skins (one folder each below "skins" in the
// application folder) and the lookup of a skin's files, with the skin
// "default" as the fallback.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/core/StdFunc.h"

class CSkinSupport : public CStdFunc {
  QV_DECLARE_CLASS(CSkinSupport, CStdFunc)
 public:
  // Reads the skins folder; no folder gives no skins.
  CSkinSupport();

  // The path of `file` in the skin the application settings name, or else in
  // "default", and whether a file is there. A skin name that is not one of the
  // installed skins counts as "default": the name comes from a settings file
  // and must never lead out of the skins folder. Without settings, or with an
  // error pending, the result is false and the path is `file` itself.
  bool GetSkinFilePath(std::string_view file, std::string& path) const;

  // In the order the folder listing handed them out.
  const std::vector<std::string>& SkinNames() const { return m_lSkinNames; }
  bool IsInstalledSkin(std::string_view name) const;

 private:
  std::vector<std::string> m_lSkinNames;
};
