/*
 * Moves filter rules between option nodes and the system clipboard as serialised documents. An
 * export finds the rule or list from the node the menu was opened on, serialises it and puts the
 * bytes under the format's name. An import asks the user, finds its target, reads the clipboard
 * back into an object, checks what it got and only then changes the target and tells the options
 * window. The static clipboard methods of the base class do the transport for all four entries;
 * both directions need a profile frame window.
 */
#include "ui/menus/FilterClipboardItems.h"

#include <span>
#include <string_view>
#include <vector>

#include "engine/documents/AdminSettingsMessage.h"
#include "engine/solution/WindowOpener.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "framework/values/TypeBytebuf.h"
#include "platform/Clipboard.h"
#include "settings/documents/XMLReader.h"
#include "settings/documents/XMLWriter.h"
#include "settings/localisation/LocText.h"
#include "settings/options/FileMaskNode.h"
#include "settings/options/OptionRecord.h"
#include "ui/PageClipboard.h"
#include "ui/menus/ProfileWindowBox.h"
#include "ui/options/OptionKeys.h"

QV_REGISTER_CLASS(CMenuItemExportFilter)
QV_REGISTER_CLASS(CMenuItemImportFilter)
QV_REGISTER_CLASS(CMenuItemExportAllFilters)
QV_REGISTER_CLASS(CMenuItemImportAllFilters)

namespace {

// An index outside the table gives an empty name, which the callers treat as an unavailable
// format, so a wrong number never reads past the array.
std::string_view FormatName(int format) {
  return format >= 0 && format < static_cast<int>(std::size(qv::kClipboardFormatNames))
             ? qv::kClipboardFormatNames[format]
             : std::string_view();
}

// The filter rule of the entry whose child the menu was opened for.
COptionNodePtr SenderRule(const COptionNodePtr& sender, const char* place) {
  // Climbs from the sender to its parent entry and from there to the entry's rule. A null at any
  // step carries through to the single test below, which reports the error under the caller's
  // name; callers therefore just return on null.
  const COptionNodePtr entry = sender.Peek() ? sender.Peek()->GetParent() : COptionNodePtr();
  const COptionNodePtr rule = entry.Peek() ? GetFileMaskNode(entry.Peek()) : COptionNodePtr();
  if (!rule.Peek()) QV_GENERAL_ERROR(place);
  return rule;
}

COptionNodePtr SenderList(const COptionNodePtr& sender, const char* place) {
  const COptionNodePtr list = GetCollectionFiltersFromMoreNode(sender.Peek());
  if (!list.Peek()) QV_GENERAL_ERROR(place);
  return list;
}

bool UserAgrees(const char* question) {
  // Any answer other than Yes counts as a refusal.
  return qv::menus::ShowApplicationBox(GetLocText(CID(question)), qv::BoxButtons::YesNo) ==
         qv::BoxAnswer::Yes;
}

// Tells the options window, while it is open, that the node changed.
void TellOptionsWindow(const CID& method, COptionNode* node) {
  // With no window open there is nobody to tell, and the changed node stands as it is.
  const DaValue window = LookupGlobalObject(C_COptionHandle);
  if (CFunc* handle = window.GetPtr()) InvokeDef(handle, method, DaValue(CSPtr(node)));
}

}  // namespace

bool CMenuItemClipboardExportAndImportItem::WriteToClipboard(int format, const DaValue& value) {
  constexpr const char* kPlace = "CMenuItemClipboardExportAndImportItem::WriteToClipboard";
  CTTPtr<CXMLWriter> writer;
  writer.MakeNew();
  CSPtr document;
  if (!writer.Peek() || !writer->StandartSerialize(value, document)) {
    QV_GENERAL_ERROR(kPlace);
    return false;
  }
  // Serialising comes first, so a value that cannot be written leaves the clipboard's present
  // content alone.
  return qv::Succeeded(SetClipboardData(format, document));
}

DaValue CMenuItemClipboardExportAndImportItem::ReadFromClipboard(int format) {
  CTTPtr<CXMLReader> reader;
  reader.MakeNew();
  if (!reader.Peek()) {
    QV_GENERAL_ERROR("CMenuItemClipboardExportAndImportItem::ReadFromClipboard");
    return {};
  }
  CSPtr data;
  if (qv::Failed(GetClipboardData(format, data))) return {};
  // What another program left may name any class: it is a document from outside.
  reader->SetDocumentSource(qv::DocumentSource::Outside);
  DaValue value;
  // An error left pending discards the value even if the reader reports success, so a partly read
  // object never reaches an import.
  if (!reader->Deserialize(DaValue(data), value) || HasPendingError()) return {};
  return value;
}

qv::HRESULT CMenuItemClipboardExportAndImportItem::SetClipboardData(int format,
                                                                   const CSPtr& data) {
  constexpr const char* kPlace = "CMenuItemClipboardExportAndImportItem::SetClipboardData";
  std::vector<uint8_t> bytes;
  const qv::WindowHandle owner = qv::menus::ProfileFrameWindow();
  // An empty buffer is refused like a missing one, as are an unknown format and the lack of a
  // profile window to own the clipboard data.
  if (!data || owner == qv::kNoWindow || !GetByteBufferBytes(data.Get(), bytes) || bytes.empty() ||
      FormatName(format).empty()) {
    QV_GENERAL_ERROR(kPlace);
    return qv::E_FAIL;
  }
  const qv::HRESULT hr = qv::CopyToClipboardInFrontPage(owner, FormatName(format), bytes);
  if (qv::Failed(hr)) AddHResultError(static_cast<uint32_t>(hr));
  return hr;
}

qv::HRESULT CMenuItemClipboardExportAndImportItem::GetClipboardData(int format, CSPtr& data) {
  constexpr const char* kPlace = "CMenuItemClipboardExportAndImportItem::GetClipboardData";
  // Having nothing of this format on the clipboard is an ordinary case and fails without an error
  // report; the failures further down are reported.
  if (!IsFormatAvailable(format)) return qv::E_FAIL;
  std::vector<uint8_t> bytes;
  CTTPtr<CTypeBytebuf> buffer;
  buffer.MakeNew();
  if (qv::menus::ProfileFrameWindow() == qv::kNoWindow || !buffer.Peek() ||
      !qv::ReadClipboardFormat(FormatName(format), bytes) ||
      !SetByteBufferBytes(buffer.Peek(), bytes.data(), bytes.size())) {
    QV_GENERAL_ERROR(kPlace);
    return qv::E_FAIL;
  }
  // Set only on full success; on each failure the caller's pointer stays as it was.
  data = CSPtr(buffer.Peek());
  return qv::S_OK;
}

bool CMenuItemClipboardExportAndImportItem::IsFormatAvailable(int format) {
  return !FormatName(format).empty() && qv::HasClipboardFormat(FormatName(format));
}

void CMenuItemExportFilter::PostConstruct() {
  CMenuItemClipboardExportAndImportItem::PostConstruct();
  Describe(CID("menu_export_filter"));
}

void CMenuItemExportFilter::ExecuteImpl() {
  constexpr const char* kPlace = "CMenuItemExportFilter::ExecuteImpl";
  if (qv::ShowAdminSettingsMessage()) return;
  const COptionNodePtr rule = SenderRule(m_SenderNodePtr, kPlace);
  // A missing rule was already reported by SenderRule, so this adds an error just for a failed
  // write.
  if (rule.Peek() && !WriteToClipboard(kFilterFormat, DaValue(CSPtr(rule.Peek()))))
    QV_GENERAL_ERROR(kPlace);
}

void CMenuItemImportFilter::PostConstruct() {
  CMenuItemClipboardExportAndImportItem::PostConstruct();
  Describe(CID("menu_import_filter"));
}

// Asks the clipboard at each call, so the entry follows what was copied last, including by another
// program.
int CMenuItemImportFilter::IsEnabled() { return IsFormatAvailable(kFilterFormat) ? 1 : 0; }

void CMenuItemImportFilter::ExecuteImpl() {
  constexpr const char* kPlace = "CMenuItemImportFilter::ExecuteImpl";
  // The order matters: when the administrator's message is shown, the user is not asked a question
  // whose answer would have no effect.
  if (qv::ShowAdminSettingsMessage() || !UserAgrees("import_filter_message")) return;
  const COptionNodePtr rule = SenderRule(m_SenderNodePtr, kPlace);
  if (!rule.Peek()) return;
  const DaValue pasted = ReadFromClipboard(kFilterFormat);
  // Null covers both an empty clipboard and an unreadable document, and ends the paste quietly. A
  // value that is not null but holds no object, such as a plain number, is reported below.
  if (!pasted.IsNotNull()) return;
  if (!pasted.GetPtr()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // A rule of another kind is no filter rule: nothing to take.
  auto* source = dynamic_cast<COptionNode*>(pasted.GetPtr());
  // The key must match exactly; being an option node is not enough for a single rule.
  if (!source || source->GetClassKey() != C_CFilterOptionNode) return;
  // Values are copied into the existing node instead of replacing it, so the rule keeps its place
  // in the list and others may go on referring to it.
  rule.Peek()->CopyValuesByName(source);
  TellOptionsWindow(M_UpdateNode, rule.Peek());
}

void CMenuItemExportAllFilters::PostConstruct() {
  CMenuItemClipboardExportAndImportItem::PostConstruct();
  Describe(CID("menu_export_all_filters"));
}

void CMenuItemExportAllFilters::ExecuteImpl() {
  constexpr const char* kPlace = "CMenuItemExportAllFilters::ExecuteImpl";
  if (qv::ShowAdminSettingsMessage()) return;
  const COptionNodePtr list = SenderList(m_SenderNodePtr, kPlace);
  if (list.Peek() && !WriteToClipboard(kFilterListFormat, DaValue(CSPtr(list.Peek()))))
    QV_GENERAL_ERROR(kPlace);
}

void CMenuItemImportAllFilters::PostConstruct() {
  CMenuItemClipboardExportAndImportItem::PostConstruct();
  Describe(CID("menu_import_all_filters"));
}

// Lists have a format of their own, so a copied single rule does not enable this entry.
int CMenuItemImportAllFilters::IsEnabled() { return IsFormatAvailable(kFilterListFormat) ? 1 : 0; }

void CMenuItemImportAllFilters::ExecuteImpl() {
  constexpr const char* kPlace = "CMenuItemImportAllFilters::ExecuteImpl";
  if (qv::ShowAdminSettingsMessage() || !UserAgrees("import_all_filter_message")) return;
  const COptionNodePtr list = SenderList(m_SenderNodePtr, kPlace);
  if (!list.Peek()) return;
  const DaValue pasted = ReadFromClipboard(kFilterListFormat);
  if (!pasted.IsNotNull()) return;
  if (!pasted.GetPtr()) {
    QV_GENERAL_ERROR(kPlace);
    return;
  }
  // Only a pasted list of option nodes replaces the list: damaged or
  // foreign content never empties it.
  auto* source = dynamic_cast<COptionNode*>(pasted.GetPtr());
  if (!source) return;
  // This is the point of no return: target, clipboard content and node type have all been checked
  // above, and nothing below restores the old rules.
  if (list.Peek()->GetChildList()) list.Peek()->RemoveAllChildNodes();
  // A list of 5 rules that receives 2 ends up with those 2, and a copied list without rules leaves
  // it empty. Null children and entries that cannot be created are skipped, and the rest still go
  // in.
  for (const COptionNodePtr& copied : source->ChildNodes()) {
    if (!copied.Peek()) continue;
    const COptionNodePtr entry = list.Peek()->AddNewChild(nullptr, nullptr);
    if (!entry.Peek()) continue;
    // A rule copied without a name leaves the new entry with whatever name it was created with.
    if (const std::string name = copied.Peek()->NameText(); !name.empty()) entry.Peek()->SetName(name);
    entry.Peek()->CopyValuesByName(copied.Peek());
  }
  // Sent once, after the last rule is in, so the window does not redraw from a half-filled list.
  TellOptionsWindow(M_UpdateFilters, list.Peek());
}
