// A small backend and root path attribute for the tests: the backend makes
// generic path attributes below its root and answers a family of its own;
// the root joins its legs as "srv:" + legs joined by "/".
#pragma once

#include <string>

#include "storage/SyncPhysicalSystem.h"
#include "storage/values/CmnPathAttributes.h"
#include "storage/values/PathHelpers.h"
#include "storage/values/RootPathAttributes.h"

namespace qv::test {

// A root whose path building can be made to fail and can be counted. The inherited leg list
// supplies the names, and CreateFullPath turns them into the path texts.
class CTestRoot final : public CSyncRootCmnSystemPathAttribute {
 public:
  // Makes CreateFullPath fail, but only while no path is built, because the built state is tested
  // first.
  bool m_bCannotBuild = false;
  // Counts the builds that were started, including one that then fails while joining. A call
  // answered from the built state or refused by the switch above isn't counted, so a test can tell
  // reuse from rebuilding.
  int m_nBuilds = 0;

  int32_t CreateFullPath() override {
    // An existing path is reused and the legs aren't read again.
    if (m_bBuilt) return 1;
    if (m_bCannotBuild) return 0;
    ++m_nBuilds;
    SyncPosition position = nullptr;
    // Puts the position at the first leg, from where the joining walks on.
    GetHeadPosition(&position);
    std::string text = "srv:";
    if (!JoinPathLegNames('/', &position, this, text)) return 0;
    // Legs "share" and "docs" give "srv:share/docs" and, as the second text, "Server
    // srv:share/docs".
    return SetFullPath(text, "Server " + text);
  }
};

// Adds the legs in the order given, without attributes. A leg that can't be added fails the
// running test but doesn't stop it, so the root still comes back, one leg short.
inline ComPtr<CTestRoot> NewRoot(std::initializer_list<const char*> legs) {
  ComPtr<CTestRoot> root(NewComObject<CTestRoot>());
  for (const char* leg : legs) EXPECT_EQ(root->AddLeg(leg, nullptr), S_OK);
  return root;
}

// Every operation not implemented, except the explicit type once it is set.
template <class Interface>
class FakeSystem : public ComObject<Interface> {
 public:
  int32_t m_nExplicitType = -1;  // below 0: GetExplicitType fails

  HRESULT GetExplicitType(int32_t* type) override {
    // A negative type or a null pointer gets the same E_NOTIMPL as the other operations, and
    // nothing is written.
    if (m_nExplicitType < 0 || !type) return E_NOTIMPL;
    *type = m_nExplicitType;
    return S_OK;
  }
  // The refusing methods here and below don't touch their out parameters, so a caller must look at
  // the result before reading them.
  HRESULT GetSimilarType(int32_t*) override { return E_NOTIMPL; }
  HRESULT CreatePathAttribute(ISyncAttribute*, ISyncPathAttribute*, ISyncPathAttribute**) override {
    return E_NOTIMPL;
  }
  HRESULT AddLegToPathDefinition(const char*, ISyncAttributeMap*) override { return E_NOTIMPL; }
  HRESULT OpenSession(ISyncItemCharacteristics**, ISyncAttribute**) override { return E_NOTIMPL; }
  HRESULT IsSessionOpened(int32_t*) override { return E_NOTIMPL; }
  HRESULT CloseSession(int32_t) override { return E_NOTIMPL; }
  HRESULT GetSpecialPath(int32_t, ISyncPathAttribute**) override { return E_NOTIMPL; }
  HRESULT GetPathID(ISyncPathAttribute*, ISyncAttribute**) override { return E_NOTIMPL; }
  HRESULT GetHumanReadablePath(ISyncPathAttribute*, ISyncAttribute**) override { return E_NOTIMPL; }
  HRESULT CreateVersionPolicy(int32_t, ISyncAttributeMap*, ISyncVersionPolicy**) override {
    return E_NOTIMPL;
  }
  HRESULT ReadItem(ISyncPathAttribute*, ISyncBuffer*) override { return E_NOTIMPL; }
  HRESULT WriteItem(ISyncPathAttribute*, ISyncBuffer*) override { return E_NOTIMPL; }
  HRESULT GetItem(ISyncPathAttribute*, const char*) override { return E_NOTIMPL; }
  HRESULT PutItem(const char*, ISyncPathAttribute*) override { return E_NOTIMPL; }
  HRESULT CopyItem(ISyncPathAttribute*, ISyncPhysicalSystem*, ISyncPathAttribute*,
                   ISyncItemCharacteristics*, ISyncItemCharacteristics**) override {
    return E_NOTIMPL;
  }
  HRESULT MoveItem(ISyncPathAttribute*, ISyncPathAttribute*) override { return E_NOTIMPL; }
  HRESULT CreateCollection(ISyncPhysicalSystem*, ISyncPathAttribute*,
                           ISyncItemCharacteristics**) override {
    return E_NOTIMPL;
  }
  HRESULT DeleteItem(ISyncPathAttribute*, ISyncVersionPolicy*) override { return E_NOTIMPL; }
  HRESULT DeleteCollection(ISyncPathAttribute*) override { return E_NOTIMPL; }
  HRESULT FindFirstItem(ISyncPathAttribute*, SyncFindHandle*, ISyncItemCharacteristics**) override {
    return E_NOTIMPL;
  }
  HRESULT FindNextItem(SyncFindHandle*, ISyncItemCharacteristics**) override { return E_NOTIMPL; }
  HRESULT FindCloseItem(SyncFindHandle) override { return E_NOTIMPL; }
  HRESULT GetItemCharacteristics(ISyncPathAttribute*, ISyncItemCharacteristics**) override {
    return E_NOTIMPL;
  }
  HRESULT CreateSynchronizationItem(ISyncPathAttribute*, ISyncItemCharacteristics**) override {
    return E_NOTIMPL;
  }
};

// Overrides just the two operations that path tests need, the family query and the making of
// paths. The rest stays refused by the base class.
class CFakeBackend final : public FakeSystem<ISyncPhysicalSystem> {
 public:
  explicit CFakeBackend(int32_t family = 0) : m_nFamily(family) {}

  // A root of its own for each backend, with the single leg "share". It is the parent for paths
  // that are made without one.
  ComPtr<CTestRoot> m_spRoot = NewRoot({"share"});
  // Turns the family query into an E_FAIL, which differs from the E_NOTIMPL of a backend that has
  // no such query.
  bool m_bFamilyFails = false;
  // Counts the calls and not the successes, since it goes up before the path is made.
  int m_nPathsMade = 0;

  HRESULT GetSimilarType(int32_t* family) override {
    if (m_bFamilyFails || !family) return E_FAIL;
    *family = m_nFamily;
    return S_OK;
  }
  HRESULT CreatePathAttribute(ISyncAttribute* name, ISyncPathAttribute* parent,
                              ISyncPathAttribute** path) override {
    ++m_nPathsMade;
    // A null parent means directly below the backend's root. The cast goes through the root
    // interface, which converts to the ISyncPathAttribute pointer that the other branch has.
    ISyncPathAttribute* under =
        parent ? parent : static_cast<ISyncRootPathAttribute*>(m_spRoot.Get());
    // A failure is reported as E_OUTOFMEMORY whatever its reason, so tests can't tell causes apart
    // by this code.
    return CreateChildPathAttribute(under, name, path) ? S_OK : E_OUTOFMEMORY;
  }

 private:
  // Set once by the constructor and 0 by default.
  int32_t m_nFamily;
};

}  // namespace qv::test
