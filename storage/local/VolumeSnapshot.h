// Copies of locked files out of a volume snapshot. This system has no snapshot
// service: CreateVolumeSnapshot answers E_NOTIMPL and sessions open without
// one. The interface stays, so a snapshot provider (and the tests' fake) can
// stand in where a copy finds its source unreadable.
#pragma once

#include <string>

#include "platform/Com.h"

namespace qv {

// {ABE1B3DD-7785-489B-9490-8E47C605C371}, also the ID under which a drive
// publishes its snapshot object in its attribute map.
inline constexpr InterfaceId IID_IVolumeSnapshot =
    MakeInterfaceId(0xABE1B3DD, 0x7785, 0x489B, {0x94, 0x90, 0x8E, 0x47, 0xC6, 0x05, 0xC3, 0x71});

// A failing step writes its constant step label into `step` when given.
class IVolumeSnapshot : public IComUnknown {
 public:
  static constexpr const InterfaceId& kIid = IID_IVolumeSnapshot;
  using Base = IComUnknown;
  virtual HRESULT InitializeSnapshot(const char* filePath, const char** step) = 0;
  virtual int32_t IsInitialized() = 0;
  virtual HRESULT DeleteSnapshot(const char** step) = 0;
  virtual HRESULT CopySnapshotFile(const char* source, const char* target, const char** step) = 0;

 protected:
  ~IVolumeSnapshot() = default;
};

// E_NOTIMPL (0x80004001) and no object: no snapshot service here.
HRESULT CreateVolumeSnapshot(IVolumeSnapshot** snapshot);

}  // namespace qv
