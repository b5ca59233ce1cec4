/*
 * Keeps running totals of planned copies and deletions; adding and removing share one routine and
 * differ by sign.
 */
#include "engine/job/TreeAccountingStatistics.h"

QV_REGISTER_CLASS(CTreeAccountingStatistics)

void CTreeAccountingStatistics::Count(int32_t kind, uint64_t size, int direction) {
  uint64_t* count = kind == kCopy ? &m_nCopyCount : kind == kDelete ? &m_nDeleteCount : nullptr;
  if (!count) return;
  uint64_t& bytes = kind == kCopy ? m_nCopyBytes : m_nDeleteBytes;
  const uint64_t added = size == kUnknownSize ? 0 : size;
  if (direction > 0) {
    ++*count;
    bytes += added;
  } else {
    // A removal must repeat the kind and size of an earlier add: the totals are unsigned, so going
    // below zero wraps to a huge value.
    --*count;
    bytes -= added;
  }
}

void CTreeAccountingStatistics::AddAction(int32_t kind, uint64_t size) { Count(kind, size, +1); }

void CTreeAccountingStatistics::RemoveAction(int32_t kind, uint64_t size) { Count(kind, size, -1); }

uint64_t CTreeAccountingStatistics::Bytes(int32_t kind) const {
  return kind == kCopy ? m_nCopyBytes : kind == kDelete ? m_nDeleteBytes : 0;
}
