/*
 * Maps a file name to the PNG for its extension, asking the cheapest source first: the map in
 * memory, then the cache folder, then the icon theme, which writes a new file. Answers go into
 * m_TypeMap, so later questions about a type skip the disk and the theme.
 * GetImagePathForSpecifiedFile reaches the shared object through the global object map.
 */
#include "ui/AssociationIcons.h"

#include <sys/stat.h>

#include "framework/core/Globals.h"
#include "framework/errors/GeneralError.h"
#include "platform/PrivateFiles.h"
#include "platform/UserFolders.h"

QV_REGISTER_CLASS(CAssociationIcons)

namespace {

// An extension that names a path, climbs out or carries control characters
// would turn the cache file name into another file.
bool IsSafeExtension(std::string_view extension) {
  if (extension.find("..") != std::string_view::npos) return false;
  for (const char c : extension) {
    // Without the cast, bytes from 0x80 up, as in UTF-8 names, could count as negative and be
    // taken for control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

void CAssociationIcons::PostConstruct() {
  CStdFunc::PostConstruct();
  m_pTheme = std::make_unique<qv::TypeIconTheme>();
  m_bIconLookup = m_pTheme->Usable();
  m_StrColorDepth = std::to_string(qv::DisplayColorDepth());
  if (m_bIconLookup) m_UnknownIconFile = m_pTheme->UnknownIconFile();
  m_StrCacheFolder = qv::TypeIconFolder();
}

namespace qv {

std::string TypeIconFolder() {
  std::string temporary;
  return UserTempFolder(temporary) == S_OK ? temporary + "/CachedImages/" : std::string();
}

}  // namespace qv

bool CAssociationIcons::GetImagePath(std::string_view fileName, std::string& path) {
  // Only the part after the last dot counts: "a.tar.gz" gives "gz". Its case is kept, so "TXT" and
  // "txt" are separate types here.
  const size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || m_StrCacheFolder.empty()) return false;
  const std::string extension(fileName.substr(dot + 1));
  if (!IsSafeExtension(extension)) return false;
  // With a colour depth of 24, "notes.txt" leads to "24txt.png"; another depth gets files of its
  // own.
  const std::string cacheFile = m_StrCacheFolder + m_StrColorDepth + extension + ".png";
  if (const auto known = m_TypeMap.find(extension); known != m_TypeMap.end()) {
    if (known->second) path = cacheFile;
    return known->second;
  }
  // Set before the outcome is known, so a caller must go by the result and not by a filled path.
  path = cacheFile;
  if (IsRegularFile(cacheFile)) {
    m_TypeMap[extension] = true;
    return true;
  }
  if (!m_bIconLookup) {
    m_TypeMap[extension] = false;
    return false;
  }
  const std::string iconFile = m_pTheme->IconFileOf(extension);
  // The theme has no icon now: asked again next time.
  if (iconFile.empty()) return false;
  // A type without an icon of its own gets no image.
  if (iconFile == m_UnknownIconFile) {
    m_TypeMap[extension] = false;
    return false;
  }
  const bool made = qv::MakePrivateFolderWithParents(m_StrCacheFolder) >= 0 && m_pTheme->WritePng(extension, cacheFile);
  // A failed write is remembered too, and this object does not try that type again.
  m_TypeMap[extension] = made;
  return made;
}

bool GetImagePathForSpecifiedFile(std::string_view fileName, std::string& path) {
  const DaValue held = GetGlobalObject(CAssociationIcons::ClassKey(), CAssociationIcons::ClassKey());
  auto* icons = dynamic_cast<CAssociationIcons*>(held.GetPtr());
  if (!icons) {
    QV_GENERAL_ERROR("GetImagePathForSpecifiedFile");
    return false;
  }
  return icons->GetImagePath(fileName, path);
}
