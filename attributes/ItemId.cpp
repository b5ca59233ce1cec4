/*
 * Turns an item's name into a 128-bit ID by hashing its UTF-16 text and mixing the digest with two
 * constant keys; it keeps no state.
 */
#include "attributes/ItemId.h"

#include <bit>
#include <string>

#include "framework/values/Hashing.h"
#include "platform/Text.h"

namespace qv {
namespace {

constexpr CID kMixFirst("MAKE_N_IN_ONE_2");
constexpr CID kMixSecond("MAKE_FROM_UINT64");

}  // namespace

HRESULT AttributeIDFromName(const char* name, CID* id, bool foldCase) {
  if (!name || !id) return E_POINTER;
  std::u16string units = Utf8ToUtf16(name);
  // Only A to Z fold: "README" and "readme" share an ID, "É" and "é" do not.
  if (foldCase)
    for (char16_t& unit : units)
      if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
  MD5Digest digest;
  MD5(units.data(), units.size() * sizeof(char16_t), digest);
  const auto halves = std::bit_cast<std::array<uint64_t, 2>>(digest);
  *id = CID::FromWords((halves[0] ^ kMixFirst.Word(0)) + (kMixSecond.Word(0) + 14),
                       (halves[1] ^ kMixFirst.Word(1)) + (kMixSecond.Word(1) ^ 14));
  return S_OK;
}

}  // namespace qv
