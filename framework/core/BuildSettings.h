// What the build fixes about the product: the brand table, the build's brand
// word, and the addresses of the product site and the update service. The
// values come from CMake cache variables (QUELVAR_BRAND and its kin).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace qv {

struct BrandRow {
  std::string_view word;
  std::string_view title;
  std::string_view siteWord;
};

inline constexpr size_t kBrandRowCount = 3;

// A row whose word is empty matches no build.
const std::array<BrandRow, kBrandRowCount>& BrandTable();
std::string_view BuildBrandWord();

// The home address of the product site, "{site}" standing for the site word.
std::string_view SiteAddressPattern();
// The base address of the update service, "{site}" as above; ends with "/".
std::string_view UpdateServicePattern();

}  // namespace qv
