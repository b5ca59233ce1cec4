/*
 * Writes an object as a plain, unpacked document and reads one back with DocumentSource::OwnFile
 * as its source; a failed load returns an empty pointer.
 */
#include "settings/documents/SettingsFile.h"

#include "settings/documents/SettingsFormat.h"
#include "settings/documents/XMLFiles.h"
#include "settings/documents/XMLReader.h"

namespace qv {

bool SaveObjectToXmlFile(CFunc* object, const std::string& path) {
  return SaveObjectTreeToFile(path, DaValue::Strong(object), kPlainPacking);
}

CSPtr LoadObjectFromXmlFile(const std::string& path) {
  DaValue value;
  if (!LoadObjectTreeFromFile(path, value, DocumentSource::OwnFile)) return CSPtr();
  return value.GetSPtr();
}

}  // namespace qv
