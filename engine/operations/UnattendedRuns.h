// Whether a job's run ends at its first message: nobody answers the job's
// questions or waits for its retries. The job set a command line runs lives
// above the operations: it installs the query when the library loads.
#pragma once

namespace qv {

class IItemJob;

using StopsOnMessagesQuery = bool (*)(IItemJob& job);

// Null: no run ends at its first message. Answers the query installed before.
StopsOnMessagesQuery SetStopsOnMessagesQuery(StopsOnMessagesQuery query);
bool StopsOnMessages(IItemJob& job);

}  // namespace qv
