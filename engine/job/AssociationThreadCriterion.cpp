#include "engine/job/AssociationThreadCriterion.h"

#include <atomic>

QV_REGISTER_CLASS(CAssociationThreadCriterion)

namespace {

std::atomic<uint64_t> g_runCounter{0};

}  // namespace

void CAssociationThreadCriterion::StartNewRun() {
  m_nRunNumber = ++g_runCounter;
  SetGroupKey(CID::FromWords(0, m_nRunNumber));
}
