// The options window's filter entries that copy one filter rule, or a whole
// filter list, to the clipboard and paste it back: into another filter or
// list of the same job, of another job, or of another running instance. The
// clipboard holds the XML document of the option nodes under two named
// formats. A paste asks first, reads the clipboard as a document from
// outside, and changes nothing unless it read what its format stands for.
#pragma once

#include "framework/core/DaValue.h"
#include "platform/Com.h"
#include "ui/menus/OptionsWindowItems.h"

class CMenuItemClipboardExportAndImportItem : public CMenuItemOnOptionNode {
  QV_DECLARE_CLASS(CMenuItemClipboardExportAndImportItem, CMenuItemOnOptionNode)
 public:
  enum Format : int { kFilterFormat = 0, kFilterListFormat = 1 };

  // True when the value's document is on the clipboard now.
  static bool WriteToClipboard(int format, const DaValue& value);
  // The object the clipboard's document of the format holds; null without one.
  static DaValue ReadFromClipboard(int format);
  // The byte buffer (CTypeBytebuf) as the format's content, written by the
  // current profile window's page; its failure otherwise, reported.
  static qv::HRESULT SetClipboardData(int format, const CSPtr& data);
  // A new byte buffer with the format's content; a failure without one.
  static qv::HRESULT GetClipboardData(int format, CSPtr& data);
  static bool IsFormatAvailable(int format);
};

class CMenuItemExportFilter : public CMenuItemClipboardExportAndImportItem {
  QV_DECLARE_CLASS(CMenuItemExportFilter, CMenuItemClipboardExportAndImportItem)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

// The rule takes the copied rule's values by name.
class CMenuItemImportFilter : public CMenuItemClipboardExportAndImportItem {
  QV_DECLARE_CLASS(CMenuItemImportFilter, CMenuItemClipboardExportAndImportItem)
 public:
  void PostConstruct() override;
  int IsEnabled() override;
  void ExecuteImpl() override;
};

class CMenuItemExportAllFilters : public CMenuItemClipboardExportAndImportItem {
  QV_DECLARE_CLASS(CMenuItemExportAllFilters, CMenuItemClipboardExportAndImportItem)
 public:
  void PostConstruct() override;
  void ExecuteImpl() override;
};

// The list's rules are replaced by new ones with the copied rules' names and
// values, in the copied order.
class CMenuItemImportAllFilters : public CMenuItemClipboardExportAndImportItem {
  QV_DECLARE_CLASS(CMenuItemImportAllFilters, CMenuItemClipboardExportAndImportItem)
 public:
  void PostConstruct() override;
  int IsEnabled() override;
  void ExecuteImpl() override;
};
