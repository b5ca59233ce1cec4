/*
 * Works on backends purely through their interfaces: compares the families of two, fetches an item
 * under a size limit where that is possible, and rebuilds a foreign path below a local base by
 * recursion.
 */
#include "storage/BackendHelpers.h"

#include "framework/errors/Assert.h"
#include "platform/ComPtr.h"

namespace qv {

bool IsSameSimilarType(ISyncPhysicalSystem* first, ISyncPhysicalSystem* second) {
  int32_t one = 0, other = 0;
  if (!first || !second || Failed(first->GetSimilarType(&one)) ||
      Failed(second->GetSimilarType(&other))) {
    AssertFailed(__FILE__, __LINE__);
    return false;
  }
  return one == other;
}

HRESULT GetItemAsListed(ISyncPhysicalSystem* source, ISyncPathAttribute* location,
                        const char* localFile, ISyncItemCharacteristics* listed) {
  const ComPtr<ISyncListedItemSource> bounded = QueryAs<ISyncListedItemSource>(source);
  ComPtr<ISyncAttribute> size;
  // The limit needs both a source with the listed-item interface and a size attribute that can be
  // read. If either is missing, or listed is null, number stays null and the plain GetItem runs.
  const ComPtr<ISyncNumberAttribute> number =
      bounded && listed && Succeeded(listed->GetSize(size.Out()))
          ? QueryAs<ISyncNumberAttribute>(size)
          : nullptr;
  uint64_t bytes = 0;
  if (number && Succeeded(number->Get(&bytes)))
    return bounded->GetListedItem(location, localFile, bytes);
  return source->GetItem(location, localFile);
}

HRESULT CreateStubPathLeg(ISyncPhysicalSystem* backend, ISyncPathAttribute* base,
                          ISyncPathAttribute* foreign, ISyncPathAttribute** created) {
  if (!foreign || QueryAs<ISyncRootPathAttribute>(foreign)) return S_FALSE;
  if (!backend || !created) return QV_STORAGE_GENERAL_ERROR("CreateStubPathLeg");
  ISyncPathAttribute* foreignParent = nullptr;
  if (const HRESULT got = foreign->GetParentPath(&foreignParent); Failed(got)) return got;
  const auto heldForeignParent = ComPtr<ISyncPathAttribute>::Adopt(foreignParent);
  ISyncPathAttribute* parent = nullptr;
  // The recursion climbs to the foreign root before anything is made, so names are created from
  // the top down: for root/a/b it makes base/a, then base/a/b. S_FALSE means the parent was the
  // root, and base takes its place.
  const HRESULT stub = CreateStubPathLeg(backend, base, foreignParent, &parent);
  if (stub != S_OK && stub != S_FALSE) return stub;
  const auto heldParent = stub == S_FALSE ? ComPtr<ISyncPathAttribute>(base)
                                          : ComPtr<ISyncPathAttribute>::Adopt(parent);
  ISyncAttribute* name = nullptr;
  if (Failed(foreign->GetName(&name))) return QV_STORAGE_GENERAL_ERROR("CreateStubPathLeg");
  const auto heldName = ComPtr<ISyncAttribute>::Adopt(name);
  return backend->CreatePathAttribute(name, heldParent.Get(), created);
}

}  // namespace qv
