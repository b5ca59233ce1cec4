/*
 * Splits the brand rows set by the build into a table at compile time and hands out that table
 * with the other build texts.
 */
#include "framework/core/BuildSettings.h"

namespace qv {
namespace {

// "word|title|site word"; missing parts stay empty.
constexpr BrandRow ParseRow(std::string_view row) {
  BrandRow parsed;
  std::string_view* parts[] = {&parsed.word, &parsed.title, &parsed.siteWord};
  for (std::string_view* part : parts) {
    const size_t bar = row.find('|');
    *part = row.substr(0, bar);
    // Without the npos test, npos + 1 would wrap to 0 and "a|b" would get b as its site word too.
    row = bar == std::string_view::npos ? std::string_view() : row.substr(bar + 1);
  }
  return parsed;
}

constexpr std::array<BrandRow, kBrandRowCount> kBrandTable = {
    ParseRow(QUELVAR_BRAND_ROW_1), ParseRow(QUELVAR_BRAND_ROW_2), ParseRow(QUELVAR_BRAND_ROW_3)};

}  // namespace

const std::array<BrandRow, kBrandRowCount>& BrandTable() { return kBrandTable; }

std::string_view BuildBrandWord() { return QUELVAR_BRAND; }

std::string_view SiteAddressPattern() { return QUELVAR_SITE_ADDRESS; }

std::string_view UpdateServicePattern() { return QUELVAR_UPDATE_ADDRESS; }

}  // namespace qv
