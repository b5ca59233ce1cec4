// The 128-bit keys the joined graph is cleaned up by. Both are sums taken
// per 64-bit half, without carry between the halves.
#pragma once

#include "framework/core/CID.h"

namespace qv::run {

// The key of the edge from the later session to the earlier one.
CID EdgeKey(const CID& earlier, const CID& later);
// The two IDs added half by half.
CID AddHalves(const CID& first, const CID& second);

}  // namespace qv::run
