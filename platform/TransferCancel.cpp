/*
 * Keeps one flag pointer per thread; nested scopes work as a stack, each saving the pointer it
 * replaces and restoring it when destroyed.
 */
#include "platform/TransferCancel.h"

namespace qv {
namespace {

thread_local const std::atomic<int>* t_pCancel = nullptr;

}  // namespace

ScopedTransferCancel::ScopedTransferCancel(const std::atomic<int>* flag) : m_pPrevious(t_pCancel) {
  t_pCancel = flag;
}

ScopedTransferCancel::~ScopedTransferCancel() { t_pCancel = m_pPrevious; }

bool IsTransferCancelled() { return t_pCancel && t_pCancel->load(std::memory_order_relaxed) != 0; }

}  // namespace qv
