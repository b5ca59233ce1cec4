// Whether a job's run ends at its first message: nobody answers the job's
// questions or waits for its retries. The job set a command line runs lives
// above the operations: it installs the query when the library loads.
#pragma once

class CSlnDoAssocSync;

namespace qv {

using StopsOnMessagesQuery = bool (*)(CSlnDoAssocSync& job);

// Null: no run ends at its first message. Answers the query installed before.
StopsOnMessagesQuery SetStopsOnMessagesQuery(StopsOnMessagesQuery query);
bool StopsOnMessages(CSlnDoAssocSync& job);

}  // namespace qv
