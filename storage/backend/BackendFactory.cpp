/*
 * Maps storage type codes to creator functions and makes backends through them. Installing and
 * looking up share one code check, which guards the table's index.
 */
#include "storage/backend/BackendFactory.h"

#include <array>
#include <utility>

namespace qv {
namespace {

constexpr uint32_t kLastTypeCode = LastStorageType();

// Zero-initialised before any static constructor installs a row.
constinit std::array<BackendCreator, kLastTypeCode + 1> g_Creators{};

}  // namespace

bool IsFactoryTypeCode(uint32_t code) {
  return code >= 1 && code <= kLastTypeCode && StorageOfType(static_cast<int32_t>(code));
}

bool SetBackendCreator(uint32_t code, BackendCreator create) {
  if (!IsFactoryTypeCode(code)) return false;
  g_Creators[code] = create;
  return true;
}

BackendCreator GetBackendCreator(uint32_t code) {
  return IsFactoryTypeCode(code) ? g_Creators[code] : nullptr;
}

HRESULT CreatePhysicalSystemByExplicitType(uint32_t code, ISyncPhysicalSystem** system) {
  if (!system) return E_POINTER;
  // The caller's pointer is already null when the old object is released, so it never refers to a
  // released one.
  if (ISyncPhysicalSystem* held = std::exchange(*system, nullptr)) held->Release();
  const BackendCreator create = GetBackendCreator(code);
  if (!create) return E_NOTIMPL;
  ISyncPhysicalSystem* created = nullptr;
  if (const HRESULT made = create(&created); Failed(made)) {
    // A creator that fails but still hands back an object has that reference released here.
    if (created) created->Release();
    return made;
  }
  *system = created;
  return S_OK;
}

}  // namespace qv
