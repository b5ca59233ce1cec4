// Stand-ins until the conversion unit takes over these entry points.
#include <array>

#include "framework/ErrorReporting.h"
#include "framework/GeneralError.h"
#include "framework/Invoke.h"
#include "framework/Keys.h"
#include "framework/ValueConversions.h"
#include "platform/Text.h"

DaValue DuplicateValue(const DaValue& source) {
  // Weak references and plain values are returned unchanged, so only an object held strongly is
  // asked for a copy.
  if (!source.IsStrong()) return source;
  DaValueList in{M_Copy}, out;
  Invoke(source.GetPtr(), in, out);
  // An error pending from before the call also ends here, with the null value.
  if (HasPendingError()) return DaValue();
  DaValue copy = out.LookupByKey(PR_Def);
  if (copy.IsObject()) return copy;
  // The call succeeded but answered no object; this is reported so that the caller can tell it
  // from copying a null value.
  AddGeneralError("ObjResCopy is null");
  return DaValue();
}

namespace {

// Reading stops at the first character that is not a hexadecimal digit.
uint64_t ReadHexGroup(std::string_view group) {
  uint64_t value = 0;
  for (char c : group) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) break;
    // Each digit shifts the value by four bits: "1F" gives 1, then 1 * 16 + 15 = 31.
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return value;
}

CID KeyFromHexText(std::string_view text) {
  // The text is read as four groups of eight digits, two to a word, the first group being the
  // upper half. "0000000100000002" at the start gives the first word 0x0000000100000002. A bad
  // digit cuts short its own group only.
  const uint64_t low = ReadHexGroup(text.substr(0, 8)) << 32 | ReadHexGroup(text.substr(8, 8));
  const uint64_t high = ReadHexGroup(text.substr(16, 8)) << 32 | ReadHexGroup(text.substr(24, 8));
  return CID::FromWords(low, high);
}

}  // namespace

CID KeyFromStoredText(std::string_view text) {
  const size_t length = qv::Utf16Length(text);
  // The one spelling of the null key that is not an error; any other text of five characters is
  // reported below.
  if (length == 5 && text == "[CID]") return NullCID;
  if (length >= 6 && length <= 16) return CID(text);
  if (length == 32) return KeyFromHexText(text);
  QV_GENERAL_ERROR("StrKeyToID");
  return NullCID;
}

bool MapLegacyKey(const CID& key, CID& current) {
  struct Row {
    CID old;
    CID replacement;
  };
  static const std::array<Row, 5> rows{{
      {CID::FromWords(0xF3BDCACCA95444D6ull, 0xBBF419FDC8367C08ull), NullCID},
      {CID("m_mSuperTrees"), CID("m_SuperTreesPtr")},
      {CID::FromWords(0x44844EEE0DA2C133ull, 0xF3FDCD81D9A269ADull), CID("C_CSlnDoAssocSync")},
      {CID::FromWords(0x4664B6BDED3E7517ull, 0x8B2DD5E156894095ull), CID("C_CSyncTreeDoc")},
      {CID::FromWords(0xDA9B3C73BD964A7Aull, 0x8BE5733EC202DD1Aull), CID("C_CDaString")},
  }};
  // Set even when no row matches, so the caller can use `current` either way.
  current = key;
  for (const Row& row : rows) {
    if (row.old == key) {
      // The first row's replacement is the null key, so callers must go by the returned true and
      // not by whether `current` is null.
      current = row.replacement;
      return true;
    }
  }
  return false;
}
