/*
 * Saves an object tree to a file in plain packing and loads one back as an owning pointer.
 */
#include "settings/SettingsFile.h"

#include "settings/SettingsFormat.h"
#include "settings/XMLFiles.h"
#include "settings/XMLReader.h"

namespace qv {

bool SaveObjectToXmlFile(CFunc* object, const std::string& path) {
  return SaveObjectTreeToFile(path, DaValue::Strong(object), kPlainPacking);
}

CSPtr LoadObjectFromXmlFile(const std::string& path) {
  DaValue value;
  // A failed load gives an empty pointer.
  if (!LoadObjectTreeFromFile(path, value, DocumentSource::OwnFile)) return CSPtr();
  return value.GetSPtr();
}

}  // namespace qv
