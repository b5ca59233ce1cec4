// The children lists of the stored folder states, rebuilt at the end of a
// run before the trees write their metadata.
#pragma once

#include "framework/core/CID.h"

class CSlnDoItemSync;
class CSyncSuperTreeDoc;
class CUnivMap;

namespace qv {

void UpdateChildrenItemCharacteristicsForTree(CSlnDoItemSync& item, CSyncSuperTreeDoc& superTree);
void AddItemToMapAndUpdateChildrenItemCharacteristics(CSlnDoItemSync& child, const CID& key,
                                                      CSyncSuperTreeDoc& superTree,
                                                      CUnivMap& children);

}  // namespace qv
