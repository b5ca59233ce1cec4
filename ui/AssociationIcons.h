// CAssociationIcons: the icon of each file type as a PNG file for the pages,
// made once per type in "CachedImages" below the user's temporary folder and
// reused by later runs. The application-wide object is "C_CAssociationIcons".
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "framework/core/StdFunc.h"
#include "platform/TypeIcons.h"

class CAssociationIcons : public CStdFunc {
  QV_DECLARE_CLASS(CAssociationIcons, CStdFunc)
 public:
  void PostConstruct() override;

  // The PNG of the file's type and whether there is one. The extension comes
  // from item names, remote ones too: one that could lead out of the cache
  // folder gets no image.
  bool GetImagePath(std::string_view fileName, std::string& path);

  // Icons can be looked up (else only images made earlier are found).
  bool m_bIconLookup = false;
  std::string m_StrColorDepth;
  // Ends with "/"; empty when there is no temporary folder, and then there
  // are no images at all.
  std::string m_StrCacheFolder;
  std::string m_UnknownIconFile;
  // Extension -> whether its image is in the cache folder.
  std::map<std::string, bool> m_TypeMap;

 private:
  std::unique_ptr<qv::TypeIconTheme> m_pTheme;
};

// The application-wide object's answer, made on first use.
bool GetImagePathForSpecifiedFile(std::string_view fileName, std::string& path);

namespace qv {

// The folder the images are made in, ending with "/"; empty without a
// temporary folder. The page host serves its files to the pages.
std::string TypeIconFolder();

}  // namespace qv
