/*
 * Mixes the leg kind, and for text legs the MD5 digest of the lower-cased text, with fixed salts
 * into one key. TextLegIdentity builds on LegKindIdentity, so a change there alters both sorts of
 * key.
 */
#include "storage/locations/LegIdentity.h"

#include "framework/errors/ErrorReporting.h"
#include "framework/values/KeyConversions.h"
#include "platform/Text.h"

namespace qv {
namespace {

constexpr CID kKindSalt("MAKE_FROM_UINT64");
constexpr CID kTextSalt("MAKE_N_IN_ONE_2");

}  // namespace

CID LegKindIdentity(int32_t legKind) {
  const uint64_t kind = static_cast<uint64_t>(static_cast<int64_t>(legKind));
  return CID::FromWords(kind + kKindSalt.Word(0), kind ^ kKindSalt.Word(1));
}

CID TextLegIdentity(int32_t legKind, std::string_view text) {
  const CID kindPart = LegKindIdentity(legKind);
  const CTTPtr<CDaString> lowered = NewDaStringFromText(AsciiLower(text));
  const CID digest = HWTypeToMD5(lowered.Peek());
  if (HasPendingError()) return NullCID;
  // The kind's words are added to the salted digest, so the same text under kinds 23 and 24 gives
  // two different keys.
  return CID::FromWords(kindPart.Word(0) + (digest.Word(0) ^ kTextSalt.Word(0)),
                        kindPart.Word(1) + (digest.Word(1) ^ kTextSalt.Word(1)));
}

}  // namespace qv
