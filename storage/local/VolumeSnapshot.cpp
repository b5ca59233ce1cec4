/*
 * Refuses every snapshot request, clearing the caller's pointer when one is given.
 */
#include "storage/local/VolumeSnapshot.h"

namespace qv {

HRESULT CreateVolumeSnapshot(IVolumeSnapshot** snapshot) {
  if (snapshot) *snapshot = nullptr;
  return E_NOTIMPL;
}

}  // namespace qv
