/*
 * Reads the names of path attributes as plain text and joins them into full paths. The two name
 * getters share one routine and report failures as storage errors; the joining functions return
 * false instead. Nothing is kept between calls.
 */
#include "attributes/PathHelpers.h"

#include "attributes/AttributeHelpers.h"
#include "attributes/SyncErrors.h"
#include "platform/ComPtr.h"

namespace qv {
namespace {

using NameOf = HRESULT (ISyncPathAttribute::*)(ISyncAttribute**);

// The caller passes its own name and line, so an error report points to the public function and
// not to this shared one. The text is borrowed from the path's name value and must not be freed.
HRESULT TextOfName(ISyncPathAttribute* path, NameOf nameOf, const char** text, const char* place,
                   int line) {
  if (!path || !text) return ReportGeneralErrorAt(place, line);
  ISyncAttribute* name = nullptr;
  if (Failed((path->*nameOf)(&name)) || !name) return ReportGeneralErrorAt(place, line);
  // The path holds the name, so its text outlives this reference.
  const auto held = ComPtr<ISyncAttribute>::Adopt(name);
  const ComPtr<ISyncStringAttribute> string = QueryAs<ISyncStringAttribute>(held);
  if (!string || Failed(string->GetText(text))) return ReportGeneralErrorAt(place, line);
  return S_OK;
}

}  // namespace

HRESULT GetNameFromPath(ISyncPathAttribute* path, const char** name) {
  return TextOfName(path, &ISyncPathAttribute::GetName, name, "GetNameFromPath", __LINE__);
}

HRESULT GetHumanReadableNameFromPath(ISyncPathAttribute* path, const char** name) {
  return TextOfName(path, &ISyncPathAttribute::GetHumanReadableName, name,
                    "GetHumanReadableNameFromPath", __LINE__);
}

// Appends the legs from the position onward to the text: "/" with legs "a" and "b" becomes "/a/b"
// for the separator '/'. On failure the text is unchanged, but the position may have moved.
bool JoinPathLegNames(char separator, SyncPosition* position, ISyncRootPathAttribute* root,
                      std::string& text) {
  if (!position || !root) return false;
  std::string joined = text;
  while (*position) {
    ISyncAttribute* name = nullptr;
    if (Failed(root->GetNext(position, &name, nullptr))) return false;
    std::string leg;
    const HRESULT read = GetStringAttributeText(name, leg);
    // Released before the result is checked, so that the failing return drops the reference too.
    if (name) name->Release();
    if (Failed(read)) return false;
    joined += leg;
    // GetNext has already moved the position, so non-null means that another leg follows and the
    // last one gets no separator.
    if (*position) joined += separator;
  }
  text = std::move(joined);
  return true;
}

// Compares object identity, not content: two objects that name the same item are different here.
bool IsSamePathObject(ISyncPathAttribute* path, ISyncPathAttribute* other) {
  return QueryAs<IComUnknown>(path) == QueryAs<IComUnknown>(other);
}

bool FullPathBelowBase(const std::string& base, ISyncPathAttribute* path, std::string& full) {
  ComPtr<ISyncAttribute> fromRoot;
  std::string below;
  if (!path || Failed(path->GetNameFromRoot(fromRoot.Out())) ||
      Failed(GetStringAttributeText(fromRoot.Get(), below)))
    return false;
  // The root base already ends in the separator: "/" and "a/b" give "/a/b", while "/srv" and "a/b"
  // give "/srv/a/b".
  full = base == "/" ? "/" + below : base + "/" + below;
  return true;
}

bool MakeHumanReadablePathBelowBase(const std::string& readableBase, ISyncPathAttribute* path,
                                    ComPtr<ISyncAttribute>& value) {
  ComPtr<ISyncAttribute> fromRoot;
  std::string below;
  if (!path || Failed(path->GetHumanReadableNameFromRoot(fromRoot.Out())) ||
      Failed(GetStringAttributeText(fromRoot.Get(), below)))
    return false;
  return Succeeded(
      MakeStringAttribute(CID(below.c_str()), (readableBase + "/" + below).c_str(), value));
}

}  // namespace qv
