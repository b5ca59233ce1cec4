// The backend factory: a storage's explicit type code makes its backend. The
// backend classes live in the layers above; each installs its creator into the
// table of its descriptor's type when the library loads (QV_REGISTER_BACKEND),
// and a code whose class has not been installed answers E_NOTIMPL as a code
// without a backend does.
#pragma once

#include <cstdint>

#include "attributes/StorageDescriptors.h"
#include "platform/ComObject.h"
#include "platform/ComPtr.h"
#include "storage/SyncPhysicalSystem.h"

namespace qv {

// A backend class's CreateInstance: the new object's storage interface with
// one reference; null and the failure otherwise.
using BackendCreator = HRESULT (*)(ISyncPhysicalSystem** created);

// The codes that name a backend the factory makes: the types of the
// descriptors of kinds that open. Code 0, the per-item archive, is made only
// through its own creator.
bool IsFactoryTypeCode(uint32_t code);

// Installs the creator of a code's class; false for a code the factory does
// not make.
bool SetBackendCreator(uint32_t code, BackendCreator create);
inline bool SetBackendCreator(const StorageDescriptor& kind, BackendCreator create) {
  return SetBackendCreator(static_cast<uint32_t>(kind.type), create);
}
// The installed creator, null when none.
BackendCreator GetBackendCreator(uint32_t code);

// Releases what `system` holds and sets it to null first; then makes the
// backend of the code. E_NOTIMPL for a code without an installed class; a
// failed creation leaves `system` null.
HRESULT CreatePhysicalSystemByExplicitType(uint32_t code, ISyncPhysicalSystem** system);

// The creation every backend class shares: allocate and construct (a
// construction that runs out of memory gives E_OUTOFMEMORY and, its members
// unwound, nothing allocated), then the class's FinalConstruct; when that
// fails the object is destroyed and its failure returned.
template <class Backend>
HRESULT CreateBackendInstance(ISyncPhysicalSystem** created) {
  if (!created) return E_POINTER;
  *created = nullptr;
  ComPtr<Backend> object(NewComObject<Backend>());
  if (!object) return E_OUTOFMEMORY;
  if (const HRESULT constructed = object->FinalConstruct(); Failed(constructed)) return constructed;
  *created = static_cast<ISyncPhysicalSystem*>(object.Detach());
  return S_OK;
}

}  // namespace qv

// Installs Class (an unqualified name, with FinalConstruct) as the backend of
// the kind (its descriptor, or a bare type code), at namespace scope in the
// class's source.
#define QV_REGISTER_BACKEND(kind, Class)                             \
  static const bool QV_BACKEND_REGISTERED_##Class [[maybe_unused]] = \
      ::qv::SetBackendCreator(kind, &::qv::CreateBackendInstance<Class>)
