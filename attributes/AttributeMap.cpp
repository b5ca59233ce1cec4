/*
 * Makes the plain attribute map, whose operations come from CAttributeMapImpl and the
 * AttributeTree inside it; only creation is added here.
 */
#include "attributes/AttributeFactory.h"
#include "attributes/AttributeMapImpl.h"

namespace qv {
namespace {

class CSyncAttributeMap final : public CAttributeMapImpl<ISyncAttributeMap> {};

}  // namespace

HRESULT CreateAttributeMap(ISyncAttributeMap** map) {
  if (!map) return E_POINTER;
  *map = NewComObject<CSyncAttributeMap>();
  return *map ? S_OK : E_OUTOFMEMORY;
}

}  // namespace qv
