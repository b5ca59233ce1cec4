/*
 * Turns a parent path and a name value into an item ID and into names counted from the root. A
 * name from the root is found by recursion: the shared helper asks the parent for its own name,
 * adds "/" and the name value, and stops where the parent is the root.
 */
#include "attributes/CmnPathAttributes.h"

#include <string>

#include "attributes/AttributeHelpers.h"
#include "attributes/ItemId.h"
#include "attributes/SyncErrors.h"

namespace qv {
namespace {

using FromRootText = HRESULT (ISyncPathAttribute::*)(ISyncAttribute**);

// The steps of both names from the root, with the parent's own form of them.
HRESULT JoinFromRoot(ISyncPathAttribute* parent, ISyncAttribute* name, ISyncAttribute** result,
                     FromRootText parentText, const char* place, int line) {
  // The public function passes in its place and line, so the published error points there and not
  // to this shared helper.
  if (!parent || !name || !result) return ReportGeneralErrorAt(place, line);
  std::string text;
  // The root adds no text and no slash: "a.txt" below it stays "a.txt", while below "docs/new" it
  // becomes "docs/new/a.txt".
  if (!QueryAs<ISyncRootPathAttribute>(parent)) {
    ISyncAttribute* prefix = nullptr;
    if (Failed((parent->*parentText)(&prefix))) return ReportGeneralErrorAt(place, line);
    const HRESULT read = GetStringAttributeText(prefix, text);
    // The text is copied by now, so the reference goes back before the result is tested and a
    // failed read leaks nothing.
    if (prefix) prefix->Release();
    if (Failed(read)) return ReportGeneralErrorAt(place, line);
    text += '/';
  }
  std::string own;
  if (Failed(GetStringAttributeText(name, own))) return ReportGeneralErrorAt(place, line);
  text += own;
  ComPtr<ISyncAttribute> joined;
  // The ID comes from the whole joined text, so equal names in different folders get different
  // IDs.
  if (Failed(MakeStringAttribute(CID(text), text.c_str(), joined)))
    return ReportGeneralErrorAt(place, line);
  *result = joined.Detach();
  return S_OK;
}

}  // namespace

HRESULT GetAttrubuteID_ForPath(ISyncAttribute* name, CID* id, bool foldCase) {
  std::string text;
  if (!name || !id || Failed(GetStringAttributeText(name, text)))
    return QV_STORAGE_GENERAL_ERROR("GetAttrubuteID_ForPath");
  return AttributeIDFromName(text.c_str(), id, foldCase);
}

HRESULT GetNameFromRoot_ForPath(ISyncPathAttribute* parent, ISyncAttribute* name,
                                ISyncAttribute** result) {
  return JoinFromRoot(parent, name, result, &ISyncPathAttribute::GetNameFromRoot,
                      "GetNameFromRoot_ForPath", __LINE__);
}

HRESULT GetHumanReadableNameFromRoot_ForPath(ISyncPathAttribute* parent, ISyncAttribute* name,
                                             ISyncAttribute** result) {
  return JoinFromRoot(parent, name, result, &ISyncPathAttribute::GetHumanReadableNameFromRoot,
                      "GetHumanReadableNameFromRoot_ForPath", __LINE__);
}

template <class... Extra>
HRESULT CCmnPathAttribute<Extra...>::GetHumanReadableName(ISyncAttribute** name) {
  const ComPtr<ISyncStringAttribute> string = QueryAs<ISyncStringAttribute>(m_spName.Get());
  if (!name || !string) return E_FAIL;
  *name = string.Get();
  (*name)->AddRef();
  return S_OK;
}

// GetHumanReadableName has its body in this file alone, so a new argument list needs its
// instantiation here and its extern declaration in the header.
template class CCmnPathAttribute<>;
template class CCmnPathAttribute<ISyncPathAttributeData>;

int32_t AddFileSystemPath(ISyncPathAttribute* parent, const char* name, ISyncPathAttribute** path,
                          bool foldCase) {
  ComPtr<ISyncAttribute> value;
  // The null test must stay first, since CID(name) already reads the text.
  if (!name || Failed(MakeStringAttribute(CID(name), name, value)) ||
      !CreateChildPathAttribute(parent, value.Get(), path, foldCase)) {
    QV_STORAGE_GENERAL_ERROR("AddFileSystemPath");
    return 0;
  }
  return 1;
}

}  // namespace qv
