/*
 * Forwards requests for localised texts and the culture to two installable functions, answering
 * the key's name or an empty text while none is set.
 */
#include "framework/values/LocalizedText.h"

#include <atomic>

namespace qv {
namespace {

std::atomic<LocalizedTextSource> g_source{nullptr};
std::atomic<NonEnglishCultureSource> g_cultureSource{nullptr};

}  // namespace

void SetLocalizedTextSource(LocalizedTextSource source) { g_source = source; }

std::string LocalizedText(const CID& key) {
  // Loaded once, so a concurrent change cannot fall between test and call.
  const LocalizedTextSource source = g_source.load();
  return source ? source(key) : key.ToString();
}

void SetNonEnglishCultureSource(NonEnglishCultureSource source) { g_cultureSource = source; }

std::string NonEnglishCulture() {
  const NonEnglishCultureSource source = g_cultureSource.load();
  return source ? source() : std::string();
}

}  // namespace qv
