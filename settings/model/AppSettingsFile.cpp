/*
 * Loads and saves the application settings as an XML document. Loading reads the bytes,
 * deserialises them into a separate settings object and copies its options into the caller's, so a
 * damaged document never leaves the caller's settings half filled. Saving serialises the settings
 * to a byte buffer first and writes that buffer afterwards. The steps use error scopes of their
 * own, which decide whether a failure is shown to the user or dropped.
 */
#include "settings/model/AppSettingsFile.h"

#include <sys/stat.h>

#include <span>
#include <vector>

#include "framework/errors/ErrorReporting.h"
#include "framework/values/TypeBytebuf.h"
#include "platform/Paths.h"
#include "platform/UserFolders.h"
#include "settings/documents/FileReaderWriter.h"
#include "settings/documents/XMLFiles.h"
#include "settings/documents/XMLReader.h"
#include "settings/documents/XMLWriter.h"

namespace qv {
namespace {

// A null node answers false, so a missing list is not taken for an empty one.
bool HasNoChildren(COptionNode* node) {
  const CUnivList* children = node ? node->GetChildList() : nullptr;
  return node && (!children || children->GetCount() == 0);
}

// Only a file is ever set aside: a folder, link or device of that name is
// left where it is.
bool IsPlainFile(const std::string& path) {
  struct stat info {};
  // lstat looks at the name itself and does not follow a link, so a link to a regular file does
  // not count as a plain file.
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The bytes of the file; errors other than a missing file or folder are shown.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  const ScopedErrorContext reading;
  CTTPtr<CFileReaderWriter> files;
  files.MakeNew();
  const bool read = files->LoadBufFromFile(path, bytes);
  ShowHResultErrorBox(reading.Holder());
  return read;
}

// The settings the document holds; null for a damaged one, whose errors are
// dropped: the defaults serve instead.
CTTPtr<CAppSettings> ReadDocument(const std::vector<uint8_t>& bytes) {
  // Keeps the parser's errors apart from the caller's, so that ReleaseError drops only what arose
  // here.
  ScopedErrorContext parsing;
  CTTPtr<CXMLReader> reader;
  reader.MakeNew();
  reader->SetDocumentSource(DocumentSource::OwnFile);
  DaValue read;
  // A failed read may have left a value behind; it is cleared so that a partly read object is not
  // used.
  if (!reader->Deserialize(ByteSpans{std::span<const uint8_t>(bytes)}, read)) read.SetNull();
  parsing.ReleaseError();
  // A well-formed document can hold some other kind of object. The cast then gives null, and the
  // caller treats the file as damaged.
  return CTTPtr<CAppSettings>(dynamic_cast<CAppSettings*>(read.GetPtr()));
}

}  // namespace

HRESULT AppSettingsFilePath(std::string& path) {
  std::string folder;
  const HRESULT hr = UserDataFolder(folder);
  // The path is assigned only on success; on failure the caller's string stays as it was.
  if (hr == S_OK) path = JoinPath(folder, kAppSettingsFileName);
  return hr;
}

std::string AllUsersAppSettingsFilePath() {
  return JoinPath(JoinPath(AllUsersSettingsFolder(), "_QUELVAR"), kAppSettingsFileName);
}

// The toolbar needs care of its own here: its default entries are put in when nothing could be
// read, and also when the copied settings turn out to have none.
bool LoadAppSettingsFile(CAppSettings& settings, const std::string& path, DamagedFile damaged) {
  std::vector<uint8_t> bytes;
  const bool fileRead = ReadWholeFile(path, bytes);
  const CTTPtr<CAppSettings> read =
      fileRead && !bytes.empty() ? ReadDocument(bytes) : CTTPtr<CAppSettings>();
  // An empty file that was read counts as absent, not damaged. A file that could not be read
  // counts as damaged if a plain file is there, so it too can be set aside before a later save
  // replaces it.
  const bool isDamaged = fileRead ? !bytes.empty() && !read.Peek() : IsPlainFile(path);
  if (isDamaged && damaged == DamagedFile::KeepAside) {
    // Where it was kept is worth nothing to a user who meets the defaults anyway.
    ScopedErrorContext quiet;
    SetDamagedFileAside(path);
    quiet.ReleaseError();
  }
  if (!read.Peek()) {
    settings.SetDefaultToolbarCollection();
    return false;
  }
  settings.CopyOptionsFrom(read.Peek());
  // Checked after the copy, and on both sides: entries in either object are enough to keep the
  // default toolbar from being put in.
  if (HasNoChildren(settings.ToolbarCollection.Peek()) &&
      HasNoChildren(read.Peek()->ToolbarCollection.Peek()))
    settings.SetDefaultToolbarCollection();
  return true;
}

bool SerializeAppSettings(CAppSettings& settings, CSPtr& document) {
  CTTPtr<CXMLWriter> writer;
  writer.MakeNew();
  return writer.Peek() && writer->StandartSerialize(DaValue::Strong(&settings), document);
}

bool WriteAppSettingsFile(const std::string& path, const CSPtr& document) {
  // The document must be the byte buffer that SerializeAppSettings produces. The data pointer
  // belongs to that buffer, which the caller's reference keeps alive during the write.
  auto* bytes = dynamic_cast<CTypeBytebuf*>(document.Get());
  const void* data = nullptr;
  uint64_t size = 0;
  if (bytes) bytes->GetHwBuf(data, size);
  const std::string folder = SplitPath(path).parent;
  // A bare file name has no parent folder, so there is nothing to create. If the folder cannot be
  // made, the failure is reported under the path of the file.
  if (const HRESULT hr = folder.empty() ? S_OK : CreateFolderWithParents(folder); hr != S_OK) {
    ReportFileWriteFailure(path, static_cast<uint32_t>(hr));
    return false;
  }
  CTTPtr<CFileReaderWriter> files;
  files.MakeNew();
  return files->SaveFileWith(path, [&](OutputSink& file) {
    return file.Write(static_cast<const char*>(data), static_cast<size_t>(size));
  });
}

bool SaveAppSettingsFile(CAppSettings& settings, const std::string& path) {
  CSPtr document;
  // The file is touched only after the whole document exists, so a failed serialisation leaves the
  // old file as it is.
  return SerializeAppSettings(settings, document) && WriteAppSettingsFile(path, document);
}

}  // namespace qv
