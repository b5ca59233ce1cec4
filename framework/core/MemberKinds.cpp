/*
 * Gives the registered kinds of members their behaviour: how a field starts, is read and set as a
 * value, and goes to and from text. A descriptor keeps nothing about a single object; each call is
 * handed the object and reaches its field through FieldOf. The kinds that may be secret write
 * their text through StoredFormOf and read it through PlainFormOf and then TakeSecretState. A
 * secret that cannot be opened travels that path as a sealed object in the field, and is written
 * back later exactly as it was read.
 */
#include "framework/core/MemberKinds.h"

#include <limits>
#include <vector>

#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/Encoding.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/SealedSecret.h"
#include "framework/values/SecretText.h"
#include "framework/values/StringObjects.h"
#include "platform/Format.h"

namespace {

// An object already in the field is refilled by the caller rather than replaced; make runs only
// for an empty field.
CSPtr& EnsureObject(CSPtr& field, CSPtr (*make)()) {
  if (!field) field = make();
  return field;
}

// EnsureObject needs a function without parameters, while NewStringObject can also be given a
// text.
CSPtr NewEmptyString() { return NewStringObject(); }

// The stored form of a text member's text: the protected form for secrets;
// a secret that stayed sealed keeps the form it was read in.
int StoredFormOf(const CMemberDescriptor& member, const CSPtr& field, const std::string& plain,
                 std::string& text) {
  // The sealed case has to come first: plain was taken from the field's object, and for a sealed
  // secret that is not the secret itself.
  if (const std::string* sealed = member.IsSecret() ? SealedSecretText(field) : nullptr) {
    text = *sealed;
    return 1;
  }
  if (!member.IsSecret()) {
    text = plain;
    return 1;
  }
  // When protecting fails the answer is 0 with an error, and the plain secret is not put in text
  // instead.
  if (SecretToStoredText(plain, text)) return 1;
  QV_GENERAL_ERROR("CStringMember::ToText");
  return 0;
}

// A secret that cannot be opened keeps its stored text in the field.
StoredSecret PlainFormOf(const CMemberDescriptor& member, const std::string& text,
                         std::string& plain) {
  if (!member.IsSecret()) {
    plain = text;
    return StoredSecret::Taken;
  }
  return SecretFromStoredText(text, plain);
}

// True when the plain form is to be put in the field; a secret that stays
// sealed is put there as it is.
bool TakeSecretState(StoredSecret state, const std::string& text, CSPtr& field) {
  if (state == StoredSecret::Sealed) field = NewSealedSecret(text);
  if (state != StoredSecret::Taken) return false;
  // The callers write into whatever object the field holds. A sealed object left from an earlier
  // read must go first, so that EnsureObject makes a fresh one of the right kind.
  if (SealedSecretText(field)) field.Release();
  return true;
}

}  // namespace

DaValue CValueMember::Get(CFunc* object) const { return FieldOf(object); }

void CValueMember::Set(CFunc* object, const DaValue& value) const {
  DaValue& field = FieldOf(object);
  // The value passed in may be a reference to this very field; there is nothing to assign then.
  if (&field != &value) field = value;
}

DaValue CStrongMember::Get(CFunc* object) const { return DaValue(FieldOf(object)); }

void CStrongMember::Set(CFunc* object, const DaValue& value) const {
  // Anything but a strong reference to an accepted object empties the field instead of leaving the
  // old object there. Setting the null value is therefore the way to clear it.
  FieldOf(object) = value.IsStrong() && AcceptsObject(value.GetPtr()) ? value.GetSPtr() : CSPtr();
}

DaValue CWeakMember::Get(CFunc* object) const { return DaValue(FieldOf(object)); }

void CWeakMember::Set(CFunc* object, const DaValue& value) const {
  // As with the strong kind, a value of another type clears the field; a strong reference is not
  // turned into a weak one.
  FieldOf(object).Assign(value.IsWeak() ? value.GetPtr() : nullptr);
}

DaValue CInt64Member::Get(CFunc* object) const { return DaValue(FieldOf(object)); }

void CInt64Member::Set(CFunc* object, const DaValue& value) const {
  FieldOf(object) = value.GetInt();
}

int CInt64Member::ToText(CFunc* object, std::string& text) const {
  text = qv::Int64ToString(FieldOf(object));
  return 1;
}

int CInt64Member::FromText(CFunc* object, const std::string& text) const {
  FieldOf(object) = qv::ReadInt64(text);
  return 1;
}

DaValue CInt32Member::Get(CFunc* object) const {
  return DaValue(static_cast<int64_t>(FieldOf(object)));
}

void CInt32Member::Set(CFunc* object, const DaValue& value) const {
  // Keeps the low 32 bits. Setting -1 stores 4294967295, which Get and ToText then give as that
  // positive number; a class with a signed field still sees -1.
  FieldOf(object) = static_cast<uint32_t>(value.GetInt());
}

int CInt32Member::ToText(CFunc* object, std::string& text) const {
  text = qv::Int64ToString(FieldOf(object));
  return 1;
}

int CInt32Member::FromText(CFunc* object, const std::string& text) const {
  // The text is read as 64 bits and then cut to 32, so "-1" and "4294967295" fill the field with
  // the same bits.
  FieldOf(object) = static_cast<uint32_t>(qv::ReadInt64(text));
  return 1;
}

DaValue CKeyMember::Get(CFunc* object) const { return DaValue(FieldOf(object)); }

void CKeyMember::Set(CFunc* object, const DaValue& value) const {
  FieldOf(object) = value.GetKey();
}

int CKeyMember::ToText(CFunc* object, std::string& text) const {
  text = FieldOf(object).ToString();
  return 1;
}

int CKeyMember::FromText(CFunc* object, const std::string& text) const {
  FieldOf(object) = StrKeyToID(text);
  return 1;
}

void CStringMember::Initialise(CFunc* object) const {
  // The flag chooses between an empty string object and no object at all, two states that Get
  // tells apart.
  FieldOf(object) = (Flags() & MEMBER_CREATE_EMPTY) ? NewStringObject() : CSPtr();
}

void CStringMember::Set(CFunc* object, const DaValue& value) const {
  std::string text, secret;
  // A string already in protected form must be caught here. The base Set would store it as an
  // ordinary text, and ToText would protect it a second time.
  if (IsSecret() && GetStringObjectText(value, text) && IsProtectedSecretText(text)) {
    if (SecretFromStoredText(text, secret) == StoredSecret::Sealed)
      FieldOf(object) = NewSealedSecret(text);
    else
      FieldOf(object) = NewStringObject(secret);
    return;
  }
  // A plain string, or a member that is not secret, is held as the object that was passed, under
  // the rules of the strong kind.
  CStrongMember::Set(object, value);
}

int CStringMember::ToText(CFunc* object, std::string& text) const {
  std::string plain;
  GetStringObjectText(DaValue(FieldOf(object)), plain);
  return StoredFormOf(*this, FieldOf(object), plain, text);
}

int CStringMember::FromText(CFunc* object, const std::string& text) const {
  std::string plain;
  // On false there is no plain text to write: a sealed secret is already in the field, and in the
  // remaining case the field stays as it was.
  if (!TakeSecretState(PlainFormOf(*this, text, plain), text, FieldOf(object))) return 1;
  SetStringObjectText(EnsureObject(FieldOf(object), NewEmptyString).Get(), plain);
  return 1;
}

void CUtf8StringMember::Initialise(CFunc* object) const {
  FieldOf(object) = (Flags() & MEMBER_CREATE_EMPTY) ? NewUtf8StringObject() : CSPtr();
}

int CUtf8StringMember::ToText(CFunc* object, std::string& text) const {
  std::string plain;
  if (FieldOf(object)) GetUtf8StringObjectText(FieldOf(object).Get(), plain);
  return StoredFormOf(*this, FieldOf(object), plain, text);
}

int CUtf8StringMember::FromText(CFunc* object, const std::string& text) const {
  std::string plain;
  if (!TakeSecretState(PlainFormOf(*this, text, plain), text, FieldOf(object))) return 1;
  SetUtf8StringObjectText(EnsureObject(FieldOf(object), NewUtf8StringObject).Get(), plain);
  return 1;
}

void CUtf8TextMember::Initialise(CFunc* object) const {
  CUtf8Text& field = FieldOf(object);
  // An empty text and no text are different states of the field: Assign leaves a text of length
  // zero, Clear leaves none.
  if (Flags() & MEMBER_CREATE_EMPTY)
    field.Assign({});
  else
    field.Clear();
}

void CUtf8TextMember::Copy(CFunc* source, CFunc* target) const {
  if (!QV_CHECK(source && target)) return;
  const CUtf8Text& from = FieldOf(source);
  // Copying Text() alone would turn a source without text into a target with an empty one.
  if (from.HasText())
    FieldOf(target).Assign(from.Text());
  else
    FieldOf(target).Clear();
}

DaValue CUtf8TextMember::Get(CFunc* object) const { return DaValue(FieldOf(object).AsObject()); }

void CUtf8TextMember::Set(CFunc* object, const DaValue& value) const {
  // Only a strong reference is offered to the field; a weak one or a number arrives as null.
  FieldOf(object).AssignObject(value.IsStrong() ? value.GetPtr() : nullptr);
}

int CUtf8TextMember::ToText(CFunc* object, std::string& text) const {
  text = FieldOf(object).Text();
  return 1;
}

int CUtf8TextMember::FromText(CFunc* object, const std::string& text) const {
  FieldOf(object).Assign(text);
  return 1;
}

void CByteBufferMember::Initialise(CFunc* object) const {
  FieldOf(object) = (Flags() & MEMBER_CREATE_EMPTY) ? NewByteBufferObject() : CSPtr();
}

int CByteBufferMember::ToText(CFunc* object, std::string& text) const {
  std::vector<uint8_t> bytes;
  if (FieldOf(object)) GetByteBufferBytes(FieldOf(object).Get(), bytes);
  // Base64 makes 4 characters of each 3 bytes begun, and the 5 extra places cover the rounding.
  // For 10 bytes the buffer has 13 + 5 = 18 places, and the padded text takes 16.
  std::vector<char> encoded(bytes.size() * 4 / 3 + 5);
  const size_t length =
      Base64EncodeWithAlphabet(qv::kBase64DotSlash, bytes.data(), bytes.size(), encoded.data());
  // The buffer is larger than the text, so the returned length marks where the text ends. A secret
  // buffer is protected as base64 text, not as raw bytes.
  return StoredFormOf(*this, FieldOf(object), std::string(encoded.data(), length), text);
}

int CByteBufferMember::FromText(CFunc* object, const std::string& stored) const {
  std::string text;
  if (!TakeSecretState(PlainFormOf(*this, stored, text), stored, FieldOf(object))) return 1;
  // Sized above what the text can yield, then cut to the decoded length: 16 characters give 12 + 5
  // = 17 places for at most 12 bytes.
  std::vector<uint8_t> bytes(text.size() * 3 / 4 + 5);
  bytes.resize(qv::Base64DecodeWithAlphabet(qv::kBase64DotSlash, text, bytes.data()));
  CFunc* buffer = EnsureObject(FieldOf(object), NewByteBufferObject).Get();
  if (!bytes.empty()) SetByteBufferBytes(buffer, bytes.data(), bytes.size());
  return 1;
}

void CInt32DefaultMember::Initialise(CFunc* object) const {
  FieldOf(object) = static_cast<uint32_t>(m_nDefault);
}

DaValue CInt32DefaultMember::DefaultValue() const {
  // Goes through uint32_t so that the default equals what Get returns for an untouched field. A
  // default of -1 gives 4294967295 in both; widening it directly would give -1 here.
  return DaValue(static_cast<int64_t>(static_cast<uint32_t>(m_nDefault)));
}

DaValue CStringDefaultMember::DefaultValue() const {
  // The string object is kept, so later calls hand out the same one.
  if (!m_pDefault) m_pDefault = NewStringObject(m_StrDefault);
  return DaValue(m_pDefault);
}
