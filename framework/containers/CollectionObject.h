// CCollectionObject: the abstract base of the framework's containers (keyed
// map, list, ordered map). Code walks a container by positions while holding a
// walk token on it; while a walk runs, the container refuses changes that
// would take elements from under the walk.
#pragma once

#include <cstdint>

#include "framework/core/FuncWEvents.h"

// An opaque handle on one element; valid until that element is removed.
struct CPositionNode {};
using Position = CPositionNode*;

// The members of a container-derived object travel beside its entries under
// this fixed key (not made from a name).
inline constexpr CID KEY_CONTAINER_MEMBERS(std::array<uint8_t, 16>{
    0xFE, 0x42, 0xF4, 0xF4, 0xEC, 0x2E, 0x71, 0x6C, 0x92, 0x97, 0xC4, 0x0B, 0xF9, 0xD2, 0xFB,
    0xBC});

inline constexpr CID M_GetKeyCount("M_GetKeyCount");
inline constexpr CID M_GetFirstItem("M_GetFirstItem");
inline constexpr CID M_GetLastItem("M_GetLastItem");
inline constexpr CID M_GetNextItem("M_GetNextItem");
inline constexpr CID M_GetPrevItem("M_GetPrevItem");

class CCollectionObject;

// A walk's hold on one container: its walk counter stays raised, and the
// container alive, until the token is released or destroyed.
class CWalkToken {
 public:
  CWalkToken() = default;
  CWalkToken(const CWalkToken&) = delete;
  CWalkToken& operator=(const CWalkToken&) = delete;
  ~CWalkToken() { Release(); }
  void Release();

 private:
  friend class CCollectionObject;
  CSPtr m_pContainer;
  int32_t* m_pCounter = nullptr;
};

// Ends the walk the token holds.
inline void EndContainerIteration(CWalkToken& token) { token.Release(); }

class CCollectionObject : public CFuncWEvents {
 public:
  // No class data of its own: typed pointers to it have no default to make.
  static constexpr const char* ClassName() { return "CCollectionObject"; }
  static constexpr CID ClassKey() { return NullCID; }

  virtual Position GetFirstPosition() const = 0;
  virtual Position GetLastPosition() const = 0;
  // The stored value itself, valid while the element stays.
  virtual const DaValue& GetValueAt(Position position) const = 0;
  virtual const DaValue& GetNextValue(Position& position) const = 0;
  virtual const DaValue& GetPrevValue(Position& position) const = 0;
  virtual int32_t GetCount() const = 0;
  virtual void AddItem(const DaValue& value) = 0;
  virtual void RemoveAtPosition(Position position) = 0;
  // Releases what the token held before, then makes it hold this container.
  int TakeWalkToken(CWalkToken& token);

  int32_t WalkCount() const { return m_nWalks; }

 protected:
  // Raised for the lifetime of the guard: removals refuse to run meanwhile.
  class WalkGuard {
   public:
    explicit WalkGuard(CCollectionObject& container) : m_Container(container) {
      ++container.m_nWalks;
    }
    ~WalkGuard() { m_Container.EndWalk(); }
    WalkGuard(const WalkGuard&) = delete;
    WalkGuard& operator=(const WalkGuard&) = delete;

   private:
    CCollectionObject& m_Container;
  };

  void EndWalk();
  // Sets the object's members from a stored members map (DeserializeChildren
  // under KEY_CONTAINER_MEMBERS); 0 after a general error naming `place`.
  int SetMembersFromMap(const DaValue& members, const char* place);

  int32_t m_nWalks = 0;
};
