/*
 * Numbers job runs from one atomic counter shared by the whole process.
 */
#include "engine/job/AssociationThreadCriterion.h"

#include <atomic>

#include "platform/DurableBatch.h"

QV_REGISTER_CLASS(CAssociationThreadCriterion)

static_assert(CAssociationThreadCriterion::kRunAhead == 2 * qv::DurableBatch::kLargestGroup,
              "a job's worker keeps one group of copies flushing while it writes the next");

namespace {

std::atomic<uint64_t> g_runCounter{0};

}  // namespace

void CAssociationThreadCriterion::StartNewRun() {
  // Incrementing before reading gives the first run 1, so 0 means no run has started.
  m_nRunNumber = ++g_runCounter;
  SetGroupKey(CID::FromWords(0, m_nRunNumber));
}
