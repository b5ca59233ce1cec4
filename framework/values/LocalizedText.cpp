#include "framework/values/LocalizedText.h"

#include <atomic>

namespace qv {
namespace {

std::atomic<LocalizedTextSource> g_source{nullptr};

}  // namespace

void SetLocalizedTextSource(LocalizedTextSource source) { g_source = source; }

std::string LocalizedText(const CID& key) {
  const LocalizedTextSource source = g_source.load();
  return source ? source(key) : key.ToString();
}

}  // namespace qv
