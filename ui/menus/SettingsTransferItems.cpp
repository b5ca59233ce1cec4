/*
 * Moves settings between the running program and XML files for six menu entries. An export asks
 * for a name and has the object written, by ExportDocument or, for a profile, by the runner
 * itself. An import asks for a name, then LoadImport reads the file through LoadSettings and
 * compares the root's class before the entry hands the object on. Errors end in a message box
 * where they occur, so the entries merely stop on a null or false result.
 */
#include "ui/menus/SettingsTransferItems.h"

#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/documents/AdminSettingsMessage.h"
#include "engine/documents/ProfileDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "settings/documents/FileReaderWriter.h"
#include "settings/documents/XMLReader.h"
#include "settings/documents/XMLWriter.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AppSettingsSource.h"
#include "ui/FileNameDialog.h"
#include "ui/menus/ProfileWindowBox.h"

QV_REGISTER_CLASS(CMenuItemExportAppSettings)
QV_REGISTER_CLASS(CMenuItemImportAppSettings)
QV_REGISTER_CLASS(CMenuItemExportProfileSettings)
QV_REGISTER_CLASS(CMenuItemImportProfileSettings)
QV_REGISTER_CLASS(CMenuItemExportAssocSettings)
QV_REGISTER_CLASS(CMenuItemImportAssocSettings)

namespace {

// The toolbar's icons of the entries, three identifiers each (normal, hot, disabled).
enum : int32_t {
  // Each value is the first of its three identifiers, so they step by three: import of the
  // application settings covers 386 to 388 and its export starts at 389. A new icon must not start
  // inside another's range.
  kIconExportAppSettings = 389,
  kIconImportAppSettings = 386,
  kIconExportProfile = 395,
  kIconImportProfile = 392,
  kIconExportJob = 401,
  kIconImportJob = 398,
};

// Maps the root class of a file to the caption key of the entry that imports it, so that messages
// use the menu's own wording.
constexpr std::pair<CID, const char*> kImportKindNames[] = {
    {CAppSettings::ClassKey(), "menu_Import_Settings"},
    {CSyncProfileDoc::ClassKey(), "menu_Import_Profile"},
    {CSlnDoAssocSync::ClassKey(), "menu_Import_Association"},
};

// An entry's caption as a name in a sentence: without its access-key marks
// ("&&" stands for "&") and without the ellipsis that says a dialog follows.
std::string KindNameOfCaption(std::string_view caption) {
  std::string name;
  for (size_t at = 0; at < caption.size(); ++at) {
    // The increment runs only on a '&', which is dropped and the next character kept whatever it
    // is: "&Import" gives "Import" and "A && B" gives "A & B". A lone '&' at the end stops the
    // loop before it reads past the text.
    if (caption[at] == '&' && ++at == caption.size()) break;
    name += caption[at];
  }
  // Stripped after the marks, as sizes count bytes: the single-character ellipsis is longer than
  // one byte in UTF-8, so its own size is used and not 1.
  for (const std::string_view ellipsis : {std::string_view("\u2026"), std::string_view("...")})
    if (name.ends_with(ellipsis)) name.resize(name.size() - ellipsis.size());
  return name;
}

// Shown over the profile window or not at all: without a frame there the text is dropped.
void ShowExclamation(const std::string& text) {
  qv::menus::ShowOnProfileWindow(text, qv::BoxButtons::Ok);
}

// The object's document written as the file; a file that cannot be written
// is shown with the reason, and what was there before stays.
void ExportDocument(CFunc* object, const std::string& path, const char* place) {
  CTTPtr<CXMLWriter> writer;
  writer.MakeNew();
  CSPtr document;
  std::vector<uint8_t> bytes;
  // The whole document is turned into bytes before the file is touched, so a failure here leaves
  // the file as it was.
  if (!writer.Peek() || !writer->StandartSerialize(DaValue::Strong(object), document) ||
      !GetByteBufferBytes(document.Get(), bytes)) {
    QV_GENERAL_ERROR(place);
    return;
  }
  CTTPtr<CFileReaderWriter> files;
  files.MakeNew();
  if (!files.Peek()) {
    QV_GENERAL_ERROR(place);
    return;
  }
  // Must be opened before the save, since it collects the error that the box then explains.
  const ScopedErrorContext writing;
  if (!files->SaveBufToFile(path, bytes)) ShowHResultErrorBox(writing.Holder());
}

}  // namespace

bool CMenuItemFileExportAndImportItem::AskFileName(bool open, std::string& path) {
  qv::FileNameRequest request;
  request.save = !open;
  request.initialName = "*.xml";
  request.extension = ".xml";
  std::string chosen;
  // A cancelled dialog and an empty name are treated alike, and path is then left unchanged.
  if (!qv::AskFileNameInDialog(qv::menus::ProfileFrameWindow(), request, chosen) || chosen.empty())
    return false;
  path = qv::WithDefaultExtension(chosen, request.extension);
  return true;
}

DaValue CMenuItemFileExportAndImportItem::LoadSettings(const std::string& path) {
  constexpr const char* kPlace = "CMenuItemFileExportAndImportItem::LoadSettings";
  std::vector<uint8_t> bytes;
  {
    const ScopedErrorContext reading;
    CTTPtr<CFileReaderWriter> files;
    files.MakeNew();
    if (!files.Peek()) {
      QV_GENERAL_ERROR(kPlace);
      return {};
    }
    const bool read = files->LoadBufFromFile(path, bytes);
    ShowHResultErrorBox(reading.Holder());
    // An empty file counts as unreadable. LoadImport turns the null value into the message about
    // the format, which therefore also follows a read error's box.
    if (!read || bytes.empty()) return {};
  }
  CTTPtr<CXMLReader> reader;
  reader.MakeNew();
  if (!reader.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return {};
  }
  // The file comes from anywhere: it may create data and the documents an
  // import takes only, and its parser's complaints are not the user's business.
  reader->SetDocumentSource(qv::DocumentSource::Import);
  ScopedErrorContext parsing;
  DaValue value;
  // A recorded error discards the value even when the reader returned true, so a partly built
  // object is not passed on.
  if (!reader->Deserialize(qv::ByteSpans{std::span<const uint8_t>(bytes)}, value) ||
      parsing.HasError())
    value = DaValue();
  // Drops the parse error here; the caller learns of the failure from the null value alone.
  parsing.ReleaseError();
  return value;
}

std::string CMenuItemFileExportAndImportItem::GetImportKindName(const CID& classKey) {
  for (const auto& [key, name] : kImportKindNames)
    if (key == classKey) return KindNameOfCaption(GetLocText(CID(name)));
  // A class outside the table is shown by its key's text, so a file with an unexpected root can
  // still be named.
  return classKey.ToString();
}

void CMenuItemFileExportAndImportItem::ShowIncorrectImportType(const CID& found,
                                                               const CID& expected) {
  // The message takes the expected kind first and the found one second, the reverse of this
  // method's parameters.
  ShowExclamation(GetLocText2(CID("IncorrectImportType"), GetImportKindName(expected),
                              GetImportKindName(found)));
}

void CMenuItemFileExportAndImportItem::Describe(const CID& caption, int32_t icon) {
  SetCaptionKey(caption);
  m_UserCommandID = GetClassKey();
  m_nToolbarIconID = icon;
}

CSPtr CMenuItemFileExportAndImportItem::LoadImport(const std::string& path, const CID& expected) {
  const DaValue value = LoadSettings(path);
  CFunc* object = value.GetPtr();
  if (!object) {
    ShowExclamation(GetLocText1(CID("IncorrectFileFormat"), path));
    return {};
  }
  // The match is exact, so a derived class is refused too. Callers static_cast the result on the
  // strength of this test and must pass the key of the class they cast to.
  if (object->GetClassKey() != expected) {
    ShowIncorrectImportType(object->GetClassKey(), expected);
    return {};
  }
  return CSPtr(object);
}

void CMenuItemExportAppSettings::PostConstruct() {
  CMenuItemFileExportAndImportItem::PostConstruct();
  Describe(CID("menu_Export_Settings"), kIconExportAppSettings);
}

void CMenuItemExportAppSettings::ExecuteImpl() {
  constexpr const char* kPlace = "CMenuItemExportAppSettings::ExecuteImpl";
  // A true result ends the command before any dialog opens. The other five entries start with the
  // same check.
  if (qv::ShowAdminSettingsMessage()) return;
  const CTTPtr<CAppSettings> settings = GetAppSettings();
  // Tested before the null check, so that an error already pending is not joined by a general one.
  if (HasPendingError()) return;
  if (!settings.Peek()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  std::string path;
  if (AskFileName(false, path)) ExportDocument(settings.Peek(), path, kPlace);
}

void CMenuItemImportAppSettings::PostConstruct() {
  CMenuItemFileExportAndImportItem::PostConstruct();
  Describe(CID("menu_Import_Settings"), kIconImportAppSettings);
}

void CMenuItemImportAppSettings::ExecuteImpl() {
  if (qv::ShowAdminSettingsMessage()) return;
  const CTTPtr<CAppSettings> settings = GetAppSettings();
  if (!settings.Peek() || HasPendingError()) return;
  std::string path;
  if (!AskFileName(true, path)) return;
  const CSPtr imported = LoadImport(path, CAppSettings::ClassKey());
  // The options are copied into the existing settings object, which stays in place for whoever
  // else refers to it.
  if (imported) settings->CopyOptionsFrom(static_cast<CAppSettings*>(imported.Get()));
}

void CMenuItemExportProfileSettings::PostConstruct() {
  CMenuItemFileExportAndImportItem::PostConstruct();
  Describe(CID("menu_Export_Profile"), kIconExportProfile);
}

void CMenuItemExportProfileSettings::ExecuteImpl() {
  if (qv::ShowAdminSettingsMessage()) return;
  CSlnDoProfileSync* runner = FindProfileRunner();
  if (!runner) return;
  // Holds the runner while the file dialog is open, because it is used again afterwards.
  const CSPtr heldRunner(runner);
  std::string path;
  // The runner writes the profile itself and is given the chosen path; ExportDocument is not
  // involved.
  if (AskFileName(false, path)) runner->SaveProfile(&path);
}

void CMenuItemImportProfileSettings::PostConstruct() {
  CMenuItemFileExportAndImportItem::PostConstruct();
  Describe(CID("menu_Import_Profile"), kIconImportProfile);
}

void CMenuItemImportProfileSettings::ExecuteImpl() {
  if (qv::ShowAdminSettingsMessage()) return;
  CSlnDoProfileSync* runner = FindProfileRunner();
  if (!runner) return;
  const CSPtr heldRunner(runner);
  std::string path;
  if (!AskFileName(true, path)) return;
  const CSPtr imported = LoadImport(path, CSyncProfileDoc::ClassKey());
  if (imported) runner->ImportProfile(static_cast<CSyncProfileDoc*>(imported.Get()));
}

void CMenuItemExportAssocSettings::PostConstruct() {
  CMenuItemFileExportAndImportItem::PostConstruct();
  Describe(CID("menu_Export_Association"), kIconExportJob);
}

void CMenuItemExportAssocSettings::ExecuteImpl() {
  if (qv::ShowAdminSettingsMessage()) return;
  CSlnDoProfileSync* runner = FindProfileRunner();
  if (!runner) return;
  const CSPtr heldRunner(runner);
  std::string path;
  if (!AskFileName(false, path)) return;
  // Asked for after the dialog, so the job exported is the one current when the name was
  // confirmed. Without a job nothing is written.
  const CTTPtr<CSlnDoAssocSync> job = runner->GetActiveAssociationByDefault();
  if (job.Peek()) ExportDocument(job.Peek(), path, "CMenuItemExportAssocSettings::ExecuteImpl");
}

void CMenuItemImportAssocSettings::PostConstruct() {
  CMenuItemFileExportAndImportItem::PostConstruct();
  Describe(CID("menu_Import_Association"), kIconImportJob);
}

void CMenuItemImportAssocSettings::ExecuteImpl() {
  if (qv::ShowAdminSettingsMessage()) return;
  CSlnDoProfileSync* runner = FindProfileRunner();
  if (!runner) return;
  const CSPtr heldRunner(runner);
  std::string path;
  // The question comes only after a file was chosen, and the file is read only after a yes.
  if (!AskFileName(true, path) ||
      !qv::menus::ProfileWindowUserSaysYes(GetLocText(CID("import_job_message"))))
    return;
  const CSPtr imported = LoadImport(path, CSlnDoAssocSync::ClassKey());
  if (imported) runner->OverwriteAssociation(static_cast<CSlnDoAssocSync*>(imported.Get()));
}
