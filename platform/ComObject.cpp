/*
 * Counts module locks in one atomic that all threads share; the relaxed order keeps the count
 * exact but orders no other memory.
 */
#include "platform/ComObject.h"

namespace qv {
namespace {

std::atomic<uint32_t> g_moduleLocks{0};

}  // namespace

void LockModule() { g_moduleLocks.fetch_add(1, std::memory_order_relaxed); }
void UnlockModule() { g_moduleLocks.fetch_sub(1, std::memory_order_relaxed); }
uint32_t ModuleLockCount() { return g_moduleLocks.load(std::memory_order_relaxed); }

}  // namespace qv
