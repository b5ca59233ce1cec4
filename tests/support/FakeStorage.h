// A small backend and root path attribute for the tests: the backend makes
// generic path attributes below its root (with item-ID blocks when asked),
// empty item characteristics located at a path, and answers a family of its own;
// the root joins its legs as "srv:" + legs joined by "/".
#pragma once

#include <string>
#include <type_traits>

#include "attributes/CmnPathAttributes.h"
#include "attributes/ItemCharacteristics.h"
#include "attributes/PathHelpers.h"
#include "attributes/RootPathAttributes.h"
#include "storage/SyncPhysicalSystem.h"
#include "tests/support/NotImplementedStorage.h"

namespace qv::test {

class CTestRoot final : public CSyncRootCmnSystemPathAttribute {
 public:
  bool m_bCannotBuild = false;
  int m_nBuilds = 0;

  int32_t CreateFullPath() override {
    if (m_bBuilt) return 1;
    if (m_bCannotBuild) return 0;
    ++m_nBuilds;
    SyncPosition position = nullptr;
    GetHeadPosition(&position);
    std::string text = "srv:";
    if (!JoinPathLegNames('/', &position, this, text)) return 0;
    return SetFullPath(text, "Server " + text);
  }
};

inline ComPtr<CTestRoot> NewRoot(std::initializer_list<const char*> legs) {
  ComPtr<CTestRoot> root(NewComObject<CTestRoot>());
  for (const char* leg : legs) EXPECT_EQ(root->AddLeg(leg, nullptr), S_OK);
  return root;
}

// Every operation not implemented, except the explicit type once it is set.
template <class Interface>
using NotImplementedSlots = std::conditional_t<std::is_base_of_v<ISyncStorage, Interface>,
                                               CNotImplementedArchiveLayer<ComObject<Interface>>,
                                               CNotImplementedStorage<ComObject<Interface>>>;

template <class Interface>
class FakeSystem : public NotImplementedSlots<Interface> {
 public:
  int32_t m_nExplicitType = -1;  // below 0: GetExplicitType fails

  HRESULT GetExplicitType(int32_t* type) override {
    if (m_nExplicitType < 0 || !type) return E_NOTIMPL;
    *type = m_nExplicitType;
    return S_OK;
  }
};

class CFakeBackend final : public FakeSystem<ISyncPhysicalSystem> {
 public:
  explicit CFakeBackend(int32_t family = 0) : m_nFamily(family) {}

  ComPtr<CTestRoot> m_spRoot = NewRoot({"share"});
  bool m_bFamilyFails = false;
  bool m_bIdPaths = false;
  HRESULT m_hrCreatePath = S_OK;
  HRESULT m_hrCreateItem = S_OK;
  int m_nPathsMade = 0;

  HRESULT GetSimilarType(int32_t* family) override {
    if (m_bFamilyFails || !family) return E_FAIL;
    *family = m_nFamily;
    return S_OK;
  }
  HRESULT CreatePathAttribute(ISyncAttribute* name, ISyncPathAttribute* parent,
                              ISyncPathAttribute** path) override {
    ++m_nPathsMade;
    if (Failed(m_hrCreatePath)) return m_hrCreatePath;
    ISyncPathAttribute* under =
        parent ? parent : static_cast<ISyncRootPathAttribute*>(m_spRoot.Get());
    const int32_t made = m_bIdPaths
                             ? CreateChildPathAttribute<CSyncIDCmnPathAttribute>(under, name, path)
                             : CreateChildPathAttribute(under, name, path);
    return made ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT CreateSynchronizationItem(ISyncPathAttribute* path,
                                    ISyncItemCharacteristics** item) override {
    if (Failed(m_hrCreateItem)) return m_hrCreateItem;
    CSyncFileSystemItemCharacteristics* created = nullptr;
    if (Failed(CSyncFileSystemItemCharacteristics::CreateInstance(&created))) return E_OUTOFMEMORY;
    created->SetLocation(path);
    created->AddRef();
    *item = created;
    return S_OK;
  }

 private:
  int32_t m_nFamily;
};

}  // namespace qv::test
