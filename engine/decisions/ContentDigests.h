// Where the sizes and times of an item's copies cannot tell, the content
// decides: the copies whose content is read before the item's states are
// compared.
#pragma once

namespace qv {

class DecidedItem;

// Starts the reads the item's comparison needs: first of each file whose
// time a change right after the last run may have kept, where the last run
// kept its digest; then of each two copies whose sizes and times agree
// without proof that they hold one version (either changed since the last
// run, or both are new). A folder that leads a one-way job holds no state of
// its own to tell, so only the others' changes count. True while reads run:
// the item's copies come back prepared, and the analysis goes on then.
bool ReadContentWhereTimesCannotTell(DecidedItem& item);

}  // namespace qv
