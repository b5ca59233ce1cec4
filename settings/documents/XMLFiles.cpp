/*
 * Saves a value tree as a file and loads it back, each call making its own helper objects, so that
 * calls share no state here. When saving, the file writer supplies a sink and the XML writer fills
 * it. Loading takes in all the bytes before parsing, and ReadObjectTree tells a file that was not
 * read from one whose content was refused. LoadOwnFile needs that difference to decide when a file
 * is moved out of the way.
 */
#include "settings/documents/XMLFiles.h"

#include <sys/stat.h>

#include <span>
#include <vector>

#include "framework/core/FuncPtr.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/StdError.h"
#include "platform/SetAside.h"
#include "settings/documents/FileReaderWriter.h"
#include "settings/documents/XMLWriter.h"
#include "settings/localisation/LocText.h"

namespace qv {

bool SaveObjectTreeToFile(const std::string& path, const DaValue& value, int packingType) {
  CTTPtr<CXMLWriter> writer;
  writer.MakeNew();
  CTTPtr<CFileReaderWriter> files;
  files.MakeNew();
  return files->SaveFileWith(
      path, [&](OutputSink& file) { return writer->SerializeToSink(value, file, packingType); });
}

namespace {

enum class FileReading { NotRead, Read, Refused };

FileReading ReadObjectTree(const std::string& path, DaValue& value, DocumentSource source) {
  value.SetNull();
  CTTPtr<CFileReaderWriter> files;
  files.MakeNew();
  std::vector<uint8_t> bytes;
  if (!files->LoadBufFromFile(path, bytes)) return FileReading::NotRead;
  CTTPtr<CXMLReader> reader;
  reader.MakeNew();
  // The source has to be set before parsing: a new reader starts as Outside, which would refuse
  // classes that an own file may hold.
  reader->SetDocumentSource(source);
  return reader->Deserialize(ByteSpans{std::span<const uint8_t>(bytes)}, value)
             ? FileReading::Read
             : FileReading::Refused;
}

}  // namespace

bool LoadObjectTreeFromFile(const std::string& path, DaValue& value, DocumentSource source) {
  return ReadObjectTree(path, value, source) == FileReading::Read;
}

bool LoadOwnFile(const std::string& path, DaValue& value) {
  switch (ReadObjectTree(path, value, DocumentSource::OwnFile)) {
    case FileReading::Read:
      return true;
    case FileReading::Refused:
      SetDamagedFileAside(path);
      return false;
    case FileReading::NotRead:
      // There but unreadable, it would be replaced by the next save all the same.
      if (struct stat info{}; lstat(path.c_str(), &info) == 0) SetDamagedFileAside(path);
      return false;
  }
  return false;
}

void SetDamagedFileAside(const std::string& path) {
  std::string keptAs;
  // Any result but S_OK, other success codes included, is reported as a failure. The message about
  // the damaged file needs the kept name, so it is left out then.
  if (const HRESULT hr = SetFileAside(path, "damaged", keptAs); hr != S_OK) {
    ReportFileWriteFailure(path, static_cast<uint32_t>(hr));
    return;
  }
  DaValueList attributes;
  attributes.AddPair(EATTR_SEVERITY, kSeverityFileAccess);
  AddErrorWithText(attributes, EATTR_MSG_TXT,
                   GetLocText2(CID("msg_err_file_damaged"), path, keptAs));
}

}  // namespace qv
