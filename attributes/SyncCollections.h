// The two containers of the storage layer: the attribute map (values by
// attribute ID, in ID order) and the object list (COM objects in order). Both
// hold strong references to their elements.
#pragma once

#include <cstdint>

#include "attributes/SyncAttributes.h"
#include "attributes/SyncPosition.h"
#include "framework/core/CID.h"
#include "platform/Com.h"

namespace qv {

// {594B4C84-1233-4B48-A895-5E7F414AA672}
inline constexpr InterfaceId IID_ISyncCollection =
    MakeInterfaceId(0x594B4C84, 0x1233, 0x4B48, {0xA8, 0x95, 0x5E, 0x7F, 0x41, 0x4A, 0xA6, 0x72});
// {E78325D5-0073-4F5C-9AFF-CD9DA4B8C449}
inline constexpr InterfaceId IID_ISyncAttributeMap =
    MakeInterfaceId(0xE78325D5, 0x0073, 0x4F5C, {0x9A, 0xFF, 0xCD, 0x9D, 0xA4, 0xB8, 0xC4, 0x49});
// {92AFD333-4598-4C71-8104-2812FCB9D9C1}
inline constexpr InterfaceId IID_ISyncObjectList =
    MakeInterfaceId(0x92AFD333, 0x4598, 0x4C71, {0x81, 0x04, 0x28, 0x12, 0xFC, 0xB9, 0xD9, 0xC1});

class ISyncCollection : public IComUnknown {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncCollection;
  using Base = IComUnknown;
  virtual HRESULT GetCount(int32_t* count) = 0;
  // The first (the map's smallest ID) and the last element; null when empty.
  virtual HRESULT GetHeadPosition(SyncPosition* position) = 0;
  virtual HRESULT GetTailPosition(SyncPosition* position) = 0;
  // The element at the position (a new reference); the position moves on, to
  // null past the end. E_FAIL for a null position.
  virtual HRESULT GetNext(SyncPosition* position, IComUnknown** element) = 0;
  virtual HRESULT GetPrev(SyncPosition* position, IComUnknown** element) = 0;
  virtual HRESULT RemoveElementByPosition(SyncPosition position) = 0;
  virtual HRESULT RemoveAll() = 0;

 protected:
  ~ISyncCollection() = default;
};

// Ordered by ID as a 128-bit little-endian number: the four 32-bit words from
// the last (bytes 12 to 15) to the first.
class ISyncAttributeMap : public ISyncCollection {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncAttributeMap;
  using Base = ISyncCollection;
  virtual HRESULT GetNextAssoc(SyncPosition* position, CID* id, ISyncAttribute** value) = 0;
  // The value with the ID (a new reference), null when there is none; S_OK both ways.
  virtual HRESULT GetElement(const CID& id, ISyncAttribute** value) = 0;
  // Replaces the value under the ID, or inserts it; E_FAIL for a null value.
  virtual HRESULT SetElement(const CID& id, ISyncAttribute* value) = 0;
  // E_FAIL when the ID is absent.
  virtual HRESULT RemoveElementByKey(const CID& id) = 0;

 protected:
  ~ISyncAttributeMap() = default;
};

class ISyncObjectList : public ISyncCollection {
 public:
  static constexpr const InterfaceId& kIid = IID_ISyncObjectList;
  using Base = ISyncCollection;
  virtual HRESULT AddHead(IComUnknown* object) = 0;
  virtual HRESULT AddTail(IComUnknown* object) = 0;
  // E_FAIL for a null position.
  virtual HRESULT SetAt(SyncPosition position, IComUnknown* object) = 0;
  // Looks for the object by identity (both sides asked for IUnknown), after the
  // given position or from the head when it is null; the position becomes the
  // node found, or null. Always S_OK.
  virtual HRESULT Find(IComUnknown* object, SyncPosition* position) = 0;

 protected:
  ~ISyncObjectList() = default;
};

}  // namespace qv
