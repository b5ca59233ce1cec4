// Whether a tree of item states would be stored as another one was: the same
// records with the same members and children, each at the same sessions
// before and after its last change. Only the sessions of the last check may
// differ. A run that finds every state of a folder as the last run stored it
// has nothing to write back.
#pragma once

#include <functional>

class CSyncItemBaseCharacteristics;

namespace qv {

// True for a child record (of the parent record given) whose state no
// decision ever reads: it counts on neither side.
using StoredRecordFilter =
    std::function<bool(CSyncItemBaseCharacteristics& record, CSyncItemBaseCharacteristics& parent)>;

// Walks both trees side by side, as the state document's writer walks one:
// the members each record stores (by their stored text), its location's
// sessions and its children by key; a child the writer leaves out (a lost
// state) is left out here too. Any other difference, or a record the
// writer would refuse, answers false.
bool IsStoredAlike(CSyncItemBaseCharacteristics& now, CSyncItemBaseCharacteristics& stored,
                   const StoredRecordFilter& passOver);

}  // namespace qv
