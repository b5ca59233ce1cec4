/*
 * Folds two IDs into one key, salted where their order matters and plain where it does not.
 */
#include "engine/run/GraphKeys.h"

namespace qv::run {

namespace {

constexpr CID kEdgeSalt("MAKE_N_IN_ONE_2");

}  // namespace

CID EdgeKey(const CID& earlier, const CID& later) {
  return CID::FromWords((earlier.Word(0) ^ kEdgeSalt.Word(0)) + later.Word(0),
                        (earlier.Word(1) ^ kEdgeSalt.Word(1)) + later.Word(1));
}

CID AddHalves(const CID& first, const CID& second) {
  // Addition commutes, so a running sum is the same in whatever order the IDs come.
  return CID::FromWords(first.Word(0) + second.Word(0), first.Word(1) + second.Word(1));
}

}  // namespace qv::run
