/*
 * Keeps one process-wide query pointer; while it is null, StopsOnMessages answers false without
 * looking at the job.
 */
#include "engine/operations/UnattendedRuns.h"

namespace qv {
namespace {

StopsOnMessagesQuery g_query = nullptr;

}  // namespace

StopsOnMessagesQuery SetStopsOnMessagesQuery(StopsOnMessagesQuery query) {
  const StopsOnMessagesQuery previous = g_query;
  g_query = query;
  return previous;
}

bool StopsOnMessages(IItemJob& job) { return g_query && g_query(job); }

}  // namespace qv
