// Path attributes: an item inside a storage named as a chain of names up to
// the storage's root path attribute, which holds the legs of the location.
#pragma once

#include <cstdint>

#include "attributes/SyncAttributes.h"
#include "attributes/SyncCollections.h"
#include "attributes/SyncPosition.h"

namespace qv {

// {626F4BA6-870B-4BF6-8F8D-F7A5E9331CB2}
inline constexpr InterfaceId IID_ISyncPathAttribute =
    MakeInterfaceId(0x626F4BA6, 0x870B, 0x4BF6, {0x8F, 0x8D, 0xF7, 0xA5, 0xE9, 0x33, 0x1C, 0xB2});
// {7651DD10-169D-4293-AAA9-456979933C26}
inline constexpr InterfaceId IID_ISyncRootPathAttribute =
    MakeInterfaceId(0x7651DD10, 0x169D, 0x4293, {0xAA, 0xA9, 0x45, 0x69, 0x79, 0x93, 0x3C, 0x26});
// {03B0832C-0844-4FD6-B0AE-B15A8F429031}
inline constexpr InterfaceId IID_ISyncPathAttributeData =
    MakeInterfaceId(0x03B0832C, 0x0844, 0x4FD6, {0xB0, 0xAE, 0xB1, 0x5A, 0x8F, 0x42, 0x90, 0x31});

// GetAttrubuteID is the item ID of the path (for a root, the sum of its legs'
// IDs); AssignFrom, Compare and Clone fail with E_FAIL.
class ISyncPathAttribute : public ISyncAttribute {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncPathAttribute;
  using Base = ISyncAttribute;
  virtual HRESULT GetPathSeparator(const char** separator) = 0;
  // Null for a root.
  virtual HRESULT GetParentPath(ISyncPathAttribute** parent) = 0;
  // A string value: the item's name (a root's: its full path text).
  virtual HRESULT GetName(ISyncAttribute** name) = 0;
  // The path below the root, names joined by the separator.
  virtual HRESULT GetNameFromRoot(ISyncAttribute** name) = 0;
  virtual HRESULT GetHumanReadableName(ISyncAttribute** name) = 0;
  virtual HRESULT GetHumanReadableNameFromRoot(ISyncAttribute** name) = 0;

 protected:
  ~ISyncPathAttribute() = default;
};

class ISyncRootPathAttribute : public ISyncPathAttribute {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncRootPathAttribute;
  using Base = ISyncPathAttribute;
  // Appends a leg: its name value made from the text, and its member map (may
  // be null). E_FAIL when the text makes no name value.
  virtual HRESULT AddLeg(const char* text, ISyncAttributeMap* members) = 0;
  virtual HRESULT GetHeadPosition(SyncPosition* position) = 0;
  // The leg at the position (new references; either out may be omitted); the
  // position moves on, to null after the last. E_FAIL for a null position.
  virtual HRESULT GetNext(SyncPosition* position, ISyncAttribute** name,
                          ISyncAttributeMap** members) = 0;
  // The leg's name value from its text; 1 on success, 0 on failure.
  virtual int32_t ConvertToSyncAttribute(const char* text, ISyncAttribute** name) = 0;
  // Builds the storage's full path and display texts from the legs, once;
  // 1 when they stand. Each backend's root class has its own.
  virtual int32_t CreateFullPath() = 0;

 protected:
  ~ISyncRootPathAttribute() = default;
};

// The data block in which an ID-based storage keeps its own identifier of an
// item; owned by the path attribute.
class ISyncPathAttributeData : public IComUnknown {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncPathAttributeData;
  using Base = IComUnknown;
  // Null and 0 for an empty block.
  virtual HRESULT GetData(const uint8_t** bytes, uint64_t* length) = 0;
  // Keeps a copy; a length of 0 leaves the block empty.
  virtual HRESULT SetData(const uint8_t* bytes, uint64_t length) = 0;

 protected:
  ~ISyncPathAttributeData() = default;
};

}  // namespace qv
