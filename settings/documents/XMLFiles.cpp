#include "settings/documents/XMLFiles.h"

#include <span>
#include <vector>

#include "framework/core/FuncPtr.h"
#include "settings/documents/FileReaderWriter.h"
#include "settings/documents/XMLWriter.h"

namespace qv {

bool SaveObjectTreeToFile(const std::string& path, const DaValue& value, int packingType) {
  CTTPtr<CXMLWriter> writer;
  writer.MakeNew();
  CTTPtr<CFileReaderWriter> files;
  files.MakeNew();
  return files->SaveFileWith(
      path, [&](OutputSink& file) { return writer->SerializeToSink(value, file, packingType); });
}

bool LoadObjectTreeFromFile(const std::string& path, DaValue& value, DocumentSource source) {
  value.SetNull();
  CTTPtr<CFileReaderWriter> files;
  files.MakeNew();
  std::vector<uint8_t> bytes;
  if (!files->LoadBufFromFile(path, bytes)) return false;
  CTTPtr<CXMLReader> reader;
  reader.MakeNew();
  reader->SetDocumentSource(source);
  return reader->Deserialize(ByteSpans{std::span<const uint8_t>(bytes)}, value);
}

}  // namespace qv
