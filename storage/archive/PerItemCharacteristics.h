// The characteristics of one file listed through the per-item archive layer:
// the stored file's own characteristics (the archive or the plain file) seen
// under the native name. The item ID comes from the native name, so a file
// has the same ID in both forms; everything else is the stored file's.
#pragma once

#include <string>

#include "attributes/ItemCharacteristics.h"
#include "platform/ComObject.h"
#include "platform/ComPtr.h"

namespace qv {

// The special storage state of a file, a number entry of its characteristics
// (absent means kOnlyArchive).
inline constexpr CID kStorageSpecialState("StorageSpecialState");

namespace special_state {
inline constexpr int32_t kOnlyArchive = 0;
inline constexpr int32_t kOnlyPlain = 1;
inline constexpr int32_t kPlainNewer = 2;
inline constexpr int32_t kArchiveNewer = 3;
}  // namespace special_state

class CSyncStorageArchivePerItemCharacteristics final : public ComObject<ISyncItemCharacteristics> {
 public:
  CSyncStorageArchivePerItemCharacteristics(ISyncItemCharacteristics* stored, std::string native)
      : m_spStored(stored), m_StrNativeName(std::move(native)) {}

  HRESULT GetCount(int32_t* count) override;
  HRESULT GetHeadPosition(SyncPosition* position) override;
  HRESULT GetTailPosition(SyncPosition* position) override;
  HRESULT GetNext(SyncPosition* position, IComUnknown** element) override;
  HRESULT GetPrev(SyncPosition* position, IComUnknown** element) override;
  HRESULT RemoveElementByPosition(SyncPosition position) override;
  HRESULT RemoveAll() override;
  HRESULT GetNextAssoc(SyncPosition* position, CID* id, ISyncAttribute** value) override;
  HRESULT GetElement(const CID& id, ISyncAttribute** value) override;
  HRESULT SetElement(const CID& id, ISyncAttribute* value) override;
  HRESULT RemoveElementByKey(const CID& id) override;
  HRESULT GetAttrubuteID(CID* id) override;
  HRESULT GetSimilarType(int32_t* type) override;
  HRESULT GetLocation(ISyncPathAttribute** location) override;
  HRESULT GetSize(ISyncAttribute** size) override;
  HRESULT GetLastModificationTime(ISyncAttribute** time) override;
  HRESULT IsCollection(int32_t* collection) override;
  HRESULT Assign(ISyncItemCharacteristics* other) override;

  const std::string& NativeName() const { return m_StrNativeName; }

 private:
  ComPtr<ISyncItemCharacteristics> m_spStored;
  std::string m_StrNativeName;
  CID m_ItemId = NullCID;
};

// The state entry of the characteristics; kOnlyArchive when there is none.
int32_t ReadSpecialState(ISyncItemCharacteristics* item);
// Sets the state entry (a number) into the characteristics.
HRESULT SetConflictState(ISyncItemCharacteristics* item, int32_t state);

}  // namespace qv
