// The children lists of the stored folder states, rebuilt at the end of a
// run before the trees write their metadata.
#pragma once

#include "framework/core/CID.h"

class CSyncSuperTreeDoc;
class CUnivMap;

namespace qv {

class DecidedItem;

void UpdateChildrenItemCharacteristicsForTree(DecidedItem& item, CSyncSuperTreeDoc& superTree);
void AddItemToMapAndUpdateChildrenItemCharacteristics(DecidedItem& child, const CID& key,
                                                      CSyncSuperTreeDoc& superTree,
                                                      CUnivMap& children);

}  // namespace qv
