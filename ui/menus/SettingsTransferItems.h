// The File menu's export and import entries: the application settings, the
// whole profile or the current job (the selected one, else the first) to or
// from an XML file the user names. A file is read as a document from outside
// and taken only when its root is of the entry's kind; nothing changes before
// that check has passed.
#pragma once

#include <string>

#include "framework/core/DaValue.h"
#include "ui/menus/MenuItemDescrBase.h"

class CMenuItemFileExportAndImportItem : public CMenuItemDescrBase {
  QV_DECLARE_CLASS(CMenuItemFileExportAndImportItem, CMenuItemDescrBase)
 public:
  // The file dialog, starting at "*.xml"; a chosen name without an extension
  // gets ".xml". True with `path` the chosen file.
  static bool AskFileName(bool open, std::string& path);
  // The file's object; the null value when it cannot be read or parsed. A
  // read error is shown, a parser's is not.
  static DaValue LoadSettings(const std::string& path);
  // The name of the kind an import of that root class takes.
  static std::string GetImportKindName(const CID& classKey);
  static void ShowIncorrectImportType(const CID& found, const CID& expected);

 protected:
  void Describe(const CID& caption, int32_t icon);
  // The import's object when its root is of the class; null after the
  // message that says why not.
  static CSPtr LoadImport(const std::string& path, const CID& expected);
};

class CMenuItemExportAppSettings : public CMenuItemFileExportAndImportItem {
  QV_DECLARE_CLASS(CMenuItemExportAppSettings, CMenuItemFileExportAndImportItem)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

class CMenuItemImportAppSettings : public CMenuItemFileExportAndImportItem {
  QV_DECLARE_CLASS(CMenuItemImportAppSettings, CMenuItemFileExportAndImportItem)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

class CMenuItemExportProfileSettings : public CMenuItemFileExportAndImportItem {
  QV_DECLARE_CLASS(CMenuItemExportProfileSettings, CMenuItemFileExportAndImportItem)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

// Stops the running jobs and takes the file's jobs in their place.
class CMenuItemImportProfileSettings : public CMenuItemFileExportAndImportItem {
  QV_DECLARE_CLASS(CMenuItemImportProfileSettings, CMenuItemFileExportAndImportItem)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

class CMenuItemExportAssocSettings : public CMenuItemFileExportAndImportItem {
  QV_DECLARE_CLASS(CMenuItemExportAssocSettings, CMenuItemFileExportAndImportItem)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

// Replaces the current job by the file's, once the user has agreed in the
// profile window; without that window nothing is imported.
class CMenuItemImportAssocSettings : public CMenuItemFileExportAndImportItem {
  QV_DECLARE_CLASS(CMenuItemImportAssocSettings, CMenuItemFileExportAndImportItem)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};
