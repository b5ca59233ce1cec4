// One listing of a folder through the per-item archive layer: the stored
// items of the folder under their native names, in the exact order of their
// names' bytes (case matters), each file's two forms met into one item with
// its special state.
#pragma once

#include <map>
#include <string>

#include "attributes/ItemCharacteristics.h"
#include "platform/ComPtr.h"

namespace qv {

class CPerItemListing {
 public:
  // One stored item of the folder, its name as stored and whether it is a
  // folder; E_FAIL (the label published) when its characteristics fail.
  HRESULT ResolveItem(ISyncItemCharacteristics* stored, const std::string& name, bool folder);

  // The next item with a new reference; none at the end.
  void Next(ISyncItemCharacteristics** item);
  bool Empty() const { return m_Items.empty(); }

 private:
  using Items = std::map<std::string, ComPtr<ISyncItemCharacteristics>>;

  HRESULT Add(const std::string& native, ISyncItemCharacteristics* stored, int32_t state);

  Items m_Items;
  Items::const_iterator m_Position = m_Items.end();
  bool m_bStarted = false;
};

// Whether the candidate is more than 2 seconds newer than the existing item;
// within 2 seconds the existing item stays the winner.
HRESULT CompareByFileTime(ISyncItemCharacteristics* candidate, ISyncItemCharacteristics* existing,
                          bool* candidateWins);

// The per-item characteristics over the stored item, named natively (the
// stored name entry takes the native name when it differs other than in
// case), with the state unless it is 0.
HRESULT CreateSyncItemCharacteristics(const std::string& native, ISyncItemCharacteristics* stored,
                                      int32_t state, ComPtr<ISyncItemCharacteristics>& item);

}  // namespace qv
