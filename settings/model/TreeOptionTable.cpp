/*
 * Holds the record that gives the option its node class, its hidden type and its default "0".
 */
#include "settings/model/TreeOptionTable.h"

namespace qv {
namespace {

constexpr COptionRecord kTreeOptionRecords[] = {
    {"AlwaysWinner", C_CIntOptionNode, kNodeTypeHidden, NullCID, NullCID, "0", 0},
};

}  // namespace

std::span<const COptionRecord> TreeOptionRecords() { return kTreeOptionRecords; }

}  // namespace qv
