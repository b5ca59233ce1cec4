/*
 * Translates between texts and CID keys, replaces the keys of older stored files and derives a key
 * from a typed value's bytes. StrKeyToID chooses by the length of the text and leaves 32
 * characters to HexStrToID, whereas AbbrToID tries the identifier form first and the name second.
 * Digits are read by ReadLeadingHex, which reports no error, so callers that need strict input
 * must check it beforehand, as CDaString::ToCID does.
 */
#include "framework/values/KeyConversions.h"

#include <algorithm>
#include <array>

#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/Hashing.h"
#include "framework/values/StringConversions.h"
#include "platform/Format.h"
#include "platform/Text.h"

namespace qv {

std::string IDToHexText(const CID& id) { return Hex64(id.Word(0)) + Hex64(id.Word(1)); }

uint64_t ReadLeadingHex(std::string_view text) {
  uint64_t value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      break;
    // "1Fg" gives 0x1F, and a text without leading digits gives 0. Beyond 16 digits the first ones
    // are shifted out.
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return value;
}

}  // namespace qv

CTTPtr<CDaString> IDToStdString(const CID& id) {
  CTTPtr<CDaString> result;
  if (CDaString* string = NewDaString(result))
    string->SetText(qv::IDToHexText(id));
  else
    QV_GENERAL_ERROR("IDToStdString");
  return result;
}

CID HexStrToID(std::string_view text, bool quiet) {
  // 32 ASCII characters, the form every written key has, are read as they are.
  std::string digits;
  // `view` may later point into `digits`, which is therefore declared outside the branch.
  std::string_view view = text;
  if (text.size() != 32 || !std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x80;
      })) {
    // Length counts in UTF-16 units, not bytes: 32 bytes containing "é" are fewer than 32
    // characters and are refused.
    const std::u16string units = qv::Utf8ToUtf16(text);
    if (units.size() != 32) {
      if (!quiet) AddGeneralError("Wrong ID string length");
      return NullCID;
    }
    // Characters outside ASCII are no digits: they end their group.
    digits.assign(32, '?');
    for (size_t i = 0; i < 32; ++i)
      if (units[i] < 0x80) digits[i] = static_cast<char>(units[i]);
    view = digits;
  }
  uint64_t groups[4];
  // Each group stops at its own first non-digit and leaves the others intact: "12G45678" gives
  // 0x12.
  for (size_t g = 0; g < 4; ++g) groups[g] = qv::ReadLeadingHex(view.substr(8 * g, 8));
  // Eight digits fill at most 32 bits, so the halves do not overlap: "00000001" and "00000002"
  // join to 0x0000000100000002.
  return CID::FromWords(groups[0] << 32 | groups[1], groups[2] << 32 | groups[3]);
}

CID StrKeyToID(std::string_view text) {
  const size_t length = qv::Utf16Length(text);
  // Must come before the name test, which would take these five characters as a name.
  if (length == 5 && text == "[CID]") return NullCID;
  if (length >= 5 && length <= 16) return CID(text);
  if (length == 32) return HexStrToID(text, true);
  QV_GENERAL_ERROR("StrKeyToID");
  return NullCID;
}

CID AbbrToID(const DaValue& value) {
  CSPtr text = ObjToDaString(value);
  auto* string = dynamic_cast<CDaString*>(text.Get());
  if (!string) {
    QV_GENERAL_ERROR("AbbrToID");
    return NullCID;
  }
  CID id = string->ToCID();
  if (id.IsNull()) id = CID(string->Text());
  // Any pending error gives the null key, even one raised before this call.
  return HasPendingError() ? NullCID : id;
}

namespace {

struct LegacyKey {
  CID oldId;
  CID replacement;
};

constexpr std::array<LegacyKey, 5> kLegacyKeys{{
    {CID::FromWords(0xF3BDCACCA95444D6, 0xBBF419FDC8367C08), NullCID},
    {CID("m_mSuperTrees"), CID("m_SuperTreesPtr")},
    {CID::FromWords(0x44844EEE0DA2C133, 0xF3FDCD81D9A269AD), CID("C_CSlnDoAssocSync")},
    {CID::FromWords(0x4664B6BDED3E7517, 0x8B2DD5E156894095), CID("C_CSyncTreeDoc")},
    {CID::FromWords(0xDA9B3C73BD964A7A, 0x8BE5733EC202DD1A), CID("C_CDaString")},
}};

}  // namespace

// The first row maps to the null key, so a true answer can come with a null result; callers must
// go by the answer.
bool MapLegacyKeyID(const CID& id, CID& result) {
  result = id;
  for (const LegacyKey& row : kLegacyKeys)
    if (row.oldId == id) {
      result = row.replacement;
      return true;
    }
  return false;
}

CID HWTypeToMD5(CFunc* typedValue) {
  auto* value = dynamic_cast<CHWTypeStd*>(typedValue);
  if (!value) {
    QV_GENERAL_ERROR("HWTypeToMD5");
    return NullCID;
  }
  const void* data = nullptr;
  uint64_t size = 0;
  value->GetHwBuf(data, size);
  qv::MD5State state;
  // An empty view is digested as an empty message, even with a null pointer. A CDaString "ab"
  // contributes the four bytes 61 00 62 00.
  MD5Update(state, data, size);
  qv::MD5Digest digest;
  MD5Final(digest, state);
  return CID(digest);
}
