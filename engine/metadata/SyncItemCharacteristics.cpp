/*
 * Keeps an item's state as a map of attributes under their keys, which is either the storage's own
 * item or a plain map filled from a stored record. Getters and setters go through that map, and
 * the missing and lost marks are attributes in it too. AssignCharacteristics takes over a storage
 * item; Deserialize makes a plain map and fills it member by member through DeserializeFormMember
 * and AddCharacteristic. Several methods ask whether the map is still a storage item, since such
 * an item knows its location while a plain map does not.
 */
#include "engine/metadata/SyncItemCharacteristics.h"

#include <cctype>

#include "attributes/AttributeFactory.h"
#include "attributes/AttributeHelpers.h"
#include "engine/metadata/CompareCharacteristics.h"
#include "framework/core/Serialization.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "platform/Format.h"
#include "settings/documents/SerializableClasses.h"

QV_REGISTER_CLASS(CSyncItemCharacteristics)
QV_REGISTER_SERIALIZABLE_CLASS(CSyncItemCharacteristics)
QV_REGISTER_METHOD(CSyncItemCharacteristics, ToString)

namespace {

// A signed decimal as strtoll reads one: blanks and a sign first, then digits
// up to the first other character; no digits give 0.
int64_t LeadingDecimal(const std::string& text) {
  // For "  -12x" the blanks are skipped, the sign is noted, the digits build 1 and then 12, and
  // the x ends the loop, giving -12. One sign is taken at most, so "+-5" gives 0. The casts to
  // unsigned char are needed because isspace and isdigit are undefined for negative char values.
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  const bool negative = at < text.size() && text[at] == '-';
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
  uint64_t value = 0;
  for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at)
    value = value * 10 + static_cast<uint64_t>(text[at] - '0');
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

// The number reading is tried first and shown as signed, so a value with all 64 bits set appears
// as -1. Text is put in quotes, which tells the text "5" from the number 5; "?" stands for an
// attribute that gives neither.
std::string AttributeText(qv::ISyncAttribute* attribute) {
  uint64_t number = 0;
  if (const auto value = qv::QueryAs<qv::ISyncNumberAttribute>(attribute);
      value && qv::Succeeded(value->Get(&number)))
    return qv::Int64ToString(static_cast<int64_t>(number));
  std::string text;
  if (qv::Succeeded(qv::GetStringAttributeText(attribute, text))) return "\"" + text + "\"";
  return "?";
}

}  // namespace

// Keeps a map that is already there, so a storage item taken over earlier is not displaced.
bool CSyncItemCharacteristics::EnsureAttributeMap() {
  if (m_spAttributeMap) return true;
  qv::ISyncAttributeMap* created = nullptr;
  if (qv::Failed(qv::CreateAttributeMap(&created))) return false;
  m_spAttributeMap = qv::ComPtr<qv::ISyncAttributeMap>(created);
  return true;
}

// A null attribute means removal, which SetFiletimes uses to drop the change stamp. The map is
// created first if needed, so setters work on a state that has none yet.
bool CSyncItemCharacteristics::AddSpecifiedCharacteristicToMap(const CID& key,
                                                               qv::ISyncAttribute* attribute) {
  if (!EnsureAttributeMap()) {
    QV_GENERAL_ERROR("CSyncItemCharacteristics::AddSpecifiedCharacteristicToMap");
    return false;
  }
  return qv::Succeeded(attribute ? m_spAttributeMap->SetElement(key, attribute)
                                 : m_spAttributeMap->RemoveElementByKey(key));
}

// Puts a new attribute object under the key, whether or not one was there; ReplaceNumber instead
// writes into an existing one.
bool CSyncItemCharacteristics::SetNumberAttribute(const CID& key, uint64_t value) {
  qv::ComPtr<qv::ISyncAttribute> number;
  return qv::Succeeded(qv::MakeNumberAttribute(key, value, number)) &&
         AddSpecifiedCharacteristicToMap(key, number.Get());
}

// Accepts an integer, a string object or a ready attribute, tried in that order. Anything else, or
// a failure to store it, is reported and returns false.
bool CSyncItemCharacteristics::AddCharacteristic(const CID& key, const DaValue& value) {
  bool added = false;
  if (value.IsInteger()) {
    added = SetNumberAttribute(key, static_cast<uint64_t>(value.GetInt()));
  } else if (std::string text; value.IsObject() && GetStringObjectText(value, text)) {
    qv::ComPtr<qv::ISyncAttribute> string;
    added = qv::Succeeded(qv::MakeStringAttribute(key, text.c_str(), string)) &&
            AddSpecifiedCharacteristicToMap(key, string.Get());
  } else if (const auto attribute = qv::QueryAs<qv::ISyncAttribute>(value.GetCom())) {
    added = AddSpecifiedCharacteristicToMap(key, attribute.Get());
  }
  if (!added) QV_GENERAL_ERROR("CSyncItemCharacteristics::AddCharacteristic");
  return added;
}

// A state without a map is an error and is reported, but a key that is absent or holds no number
// is a normal answer and returns false quietly.
bool CSyncItemCharacteristics::GetAttributeByID(const CID& key, uint64_t& value) {
  if (!m_spAttributeMap) {
    QV_GENERAL_ERROR("CSyncItemCharacteristics::GetAttributeByID");
    return false;
  }
  qv::ComPtr<qv::ISyncAttribute> found;
  if (qv::Failed(m_spAttributeMap->GetElement(key, found.Out())) || !found) return false;
  const auto number = qv::QueryAs<qv::ISyncNumberAttribute>(found);
  return number && qv::Succeeded(number->Get(&value));
}

uint64_t CSyncItemCharacteristics::NumberOr(const CID& key, uint64_t fallback) {
  uint64_t value = fallback;
  return GetAttributeByID(key, value) ? value : fallback;
}

// Fails when the key is absent or holds no number and adds nothing then, so the caller can decide
// whether the attribute should come into being.
bool CSyncItemCharacteristics::ReplaceNumber(const CID& key, uint64_t value) {
  qv::ComPtr<qv::ISyncNumberAttribute> number;
  return qv::Succeeded(qv::GetAttributeFromMap(m_spAttributeMap.Get(), key, number)) && number &&
         qv::Succeeded(number->Set(value));
}

// The mark is an ordinary number in the map, which is how it survives storage: Serialize writes 1
// under this key, and reading it back through AddCharacteristic makes IsMissing true again.
void CSyncItemCharacteristics::SetMissing() { SetNumberAttribute(kKeyMissing, 1); }
void CSyncItemCharacteristics::SetLost() { SetNumberAttribute(kKeyLost, 1); }

// The map is tested first because GetAttributeByID reports an error without one; a state with no
// map counts as neither missing nor lost.
bool CSyncItemCharacteristics::IsMissing() {
  return m_spAttributeMap && NumberOr(kKeyMissing, 0) != 0;
}
bool CSyncItemCharacteristics::IsLost() { return m_spAttributeMap && NumberOr(kKeyLost, 0) != 0; }

// A missing state still has its own location while its map is a storage item. Without such an item
// the name has to come from a copy in another tree.
bool CSyncItemCharacteristics::HasOwnLocation() {
  return !IsMissing() || qv::QueryAs<qv::ISyncItemCharacteristics>(m_spAttributeMap);
}

// A recorded special storage state makes the size count as unknown even when the map holds one.
bool CSyncItemCharacteristics::IsSizeKnown() {
  return !HasStorageSpecialState() && GetFileSize() != -1;
}

// The mask leaves 16 or 0: attributes 0x30 give 16, 0x80 gives 0. With no attributes recorded the
// state counts as a file.
uint32_t CSyncItemCharacteristics::GetCanHaveChildrenState() {
  return GetFileAttributesWin32() & kAttributeDirectory;
}

uint32_t CSyncItemCharacteristics::GetFileAttributesWin32() {
  return static_cast<uint32_t>(NumberOr(qv::kItemAttributes, 0));
}

bool CSyncItemCharacteristics::CreateCharacteristics(qv::ISyncItemCharacteristics* item) {
  if (!item) {
    QV_GENERAL_ERROR("CSyncItemCharacteristics::CreateCharacteristics");
    return false;
  }
  return AssignCharacteristics(item);
}

// The item itself becomes the map, without copying, so later changes to this state are made on
// that item. Whatever the earlier map held, marks included, is let go.
bool CSyncItemCharacteristics::AssignCharacteristics(qv::ISyncItemCharacteristics* item) {
  if (!item) {
    QV_GENERAL_ERROR("CSyncItemCharacteristics::AssignCharacteristics");
    return false;
  }
  m_spAttributeMap = qv::ComPtr<qv::ISyncAttributeMap>(item);
  return true;
}

// Works only while the map is a storage item; for a plain map an error is reported.
bool CSyncItemCharacteristics::GetLocationForRealItem(
    qv::ComPtr<qv::ISyncPathAttribute>& location) {
  const auto item = qv::QueryAs<qv::ISyncItemCharacteristics>(m_spAttributeMap);
  if (!item) {
    QV_GENERAL_ERROR("CSyncItemCharacteristics::GetLocationForRealItem");
    return false;
  }
  location.Reset();
  return qv::Succeeded(item->GetLocation(location.Out()));
}

// Takes the name from the location, not from the file name attribute, so a missing item gets one
// as well: GetItemLocation then builds the location from a copy's name.
bool CSyncItemCharacteristics::GetHumanReadableName(ITreeItem* item, std::string& name) {
  qv::ComPtr<qv::ISyncPathAttribute> location;
  qv::ComPtr<qv::ISyncAttribute> display;
  return GetItemLocation(item, location) && location &&
         qv::Succeeded(location->GetHumanReadableName(display.Out())) &&
         qv::Succeeded(qv::GetStringAttributeText(display.Get(), name));
}

// A state that already is a storage item hands out that same item, not a copy, and uses neither
// `storage` nor `location`, though both must be given. Otherwise a new item is created at
// `location` and this state's attributes are laid over it.
bool CSyncItemCharacteristics::CreateMixedDataCharacteristics(
    qv::ISyncPhysicalSystem* storage, qv::ISyncPathAttribute* location,
    qv::ComPtr<qv::ISyncItemCharacteristics>& out) {
  const auto fail = [] {
    QV_GENERAL_ERROR("CSyncItemCharacteristics::CreateMixedDataCharacteristics");
    return false;
  };
  if (!m_spAttributeMap || !storage || !location) return fail();
  out.Reset();
  if (auto own = qv::QueryAs<qv::ISyncItemCharacteristics>(m_spAttributeMap)) {
    out = std::move(own);
    return true;
  }
  qv::ComPtr<qv::ISyncItemCharacteristics> created;
  const qv::HRESULT made = storage->CreateSynchronizationItem(location, created.Out());
  if (qv::Failed(made)) {
    AddHResultError(static_cast<uint32_t>(made));
    return false;
  }
  if (!created) return fail();
  qv::SyncPosition at = nullptr;
  m_spAttributeMap->GetHeadPosition(&at);
  while (at) {
    CID key;
    qv::ComPtr<qv::ISyncAttribute> attribute, clone;
    if (qv::Failed(m_spAttributeMap->GetNextAssoc(&at, &key, attribute.Out())) || !attribute)
      return fail();
    // Cloning keeps the new item and this state from sharing attribute objects, which
    // ReplaceNumber changes in place. Where no clone can be had, the key is removed so that the
    // new item does not show its own value as if it were this state's.
    attribute->Clone(clone.Out());
    if (!clone) {
      created->RemoveElementByKey(key);
    } else if (qv::Failed(created->SetElement(key, clone.Get()))) {
      return fail();
    }
  }
  // Handed over only when complete: a failure in the loop leaves `out` empty, not half filled.
  out = std::move(created);
  return true;
}

// Unreadable stored times fail the merge, but a current state without readable times returns true
// unchanged, as it has nothing to adjust.
bool CSyncItemCharacteristics::ModifyCharacteristicsByMetaData(CSyncItemBaseCharacteristics* stored,
                                                               int64_t tolerance) {
  if (!HasStoredState(stored, "CSyncItemCharacteristics::ModifyCharacteristicsByMetaData"))
    return false;
  qv::StateTimes storedTimes, current;
  if (!qv::ReadStoredTimes(*stored, storedTimes)) return false;
  if (!qv::ReadStoredTimes(*this, current) || !m_spAttributeMap) return true;
  qv::AdoptStoredFiletimes(storedTimes, current, tolerance);
  ReplaceNumber(qv::kItemLastWrite, current.lastWrite);
  ReplaceNumber(qv::kItemTimeBias, static_cast<uint64_t>(current.biasSeconds));
  // A second write time is added only when it says something: if the attribute is absent and the
  // time is 0, the map stays without it.
  if (!ReplaceNumber(qv::kItemAltLastWrite, current.altLastWrite) && current.altLastWrite != 0)
    SetNumberAttribute(qv::kItemAltLastWrite, current.altLastWrite);
  return true;
}

void CSyncItemCharacteristics::SetFiletimes(uint64_t lastWrite, uint64_t altLastWrite) {
  // The times of a file copied in: the stamp and the content of the one before it go.
  AddSpecifiedCharacteristicToMap(qv::kItemChangeStamp, nullptr);
  ForgetContent();
  SetNumberAttribute(qv::kItemLastWrite, lastWrite);
  SetNumberAttribute(qv::kItemAltLastWrite, altLastWrite);
  // Replaces the whole attribute word, so a former folder becomes a file: 0x80 has no directory
  // bit. The children map is not dropped, but CountDescendants then ignores it.
  SetNumberAttribute(qv::kItemAttributes, kAttributeNormal);
}

// Other attribute bits are lost as well: 0x21 becomes 0x10, not 0x31.
void CSyncItemCharacteristics::MakeFolder() {
  SetNumberAttribute(qv::kItemAttributes, kAttributeDirectory);
}

// A missing state is reduced to its mark and the base's members, even if its map holds more. Its
// name is therefore not in the record.
int CSyncItemCharacteristics::Serialize(CObjectVisitor& visitor) {
  if (!m_spAttributeMap) {
    QV_GENERAL_ERROR("CSyncItemCharacteristics::Serialize");
    return 0;
  }
  if (IsMissing()) {
    if (!visitor.Visit(DaValue(1), DaValue(kKeyMissing), this)) return 0;
    return SerializeBaseMembers(visitor);
  }
  // Each attribute goes out as an object under its own key; the first one that cannot be read or
  // written ends the record with 0.
  qv::SyncPosition at = nullptr;
  m_spAttributeMap->GetHeadPosition(&at);
  while (at) {
    CID key;
    qv::ComPtr<qv::ISyncAttribute> attribute;
    if (qv::Failed(m_spAttributeMap->GetNextAssoc(&at, &key, attribute.Out())) || !attribute ||
        !visitor.Visit(DaValue(static_cast<qv::IComUnknown*>(attribute.Get())), DaValue(key),
                       this)) {
      QV_GENERAL_ERROR("CSyncItemCharacteristics::SerializeSpecifiedMap");
      return 0;
    }
  }
  return SerializeBaseMembers(visitor);
}

// Members whose value is a key belong to the base, which has had its turn by now, so one arriving
// here is refused.
int CSyncItemCharacteristics::DeserializeFormMember(CReadingContext&, const DaValue& value,
                                                    const DaValue& key) {
  if (value.IsKey() || !key.IsKey()) return 0;
  if (AddCharacteristic(key.GetKey(), value)) return 1;
  QV_GENERAL_ERROR("CSyncItemCharacteristics::DeserializeChildren");
  return 0;
}

// The file name is the one member taken as text; another key is read as a number, so "1024" gives
// 1024 and text without leading digits gives 0. Success is judged by whether an attribute came
// out.
int CSyncItemCharacteristics::ReadSmartMemberFromString(const CID& key, const std::string& text) {
  qv::ComPtr<qv::ISyncAttribute> attribute;
  if (key == qv::kItemFileName)
    qv::MakeStringAttribute(key, text.c_str(), attribute);
  else
    qv::MakeNumberAttribute(key, static_cast<uint64_t>(LeadingDecimal(text)), attribute);
  if (attribute && AddSpecifiedCharacteristicToMap(key, attribute.Get())) return 1;
  QV_GENERAL_ERROR("CSyncItemCharacteristics::ReadSmartMemberFromString");
  return 0;
}

// The map is made before reading so that a record with no members of this form still ends up with
// an empty one; Serialize and GetAttributeByID treat a state without a map as an error.
int CSyncItemCharacteristics::Deserialize(CReadingContext& context) {
  if (!EnsureAttributeMap()) QV_GENERAL_ERROR("CSyncItemCharacteristics::Deserialize");
  return CSyncItemBaseCharacteristics::Deserialize(context);
}

// Gathers one " key=value" piece per attribute, in the map's order. If the walk fails partway, the
// pieces gathered so far are still shown, and a state without a map adds none.
void CSyncItemCharacteristics::MToString(DaValueList& in, DaValueList& out) {
  std::string attributes;
  qv::SyncPosition at = nullptr;
  if (m_spAttributeMap) m_spAttributeMap->GetHeadPosition(&at);
  while (at) {
    CID key;
    qv::ComPtr<qv::ISyncAttribute> attribute;
    if (qv::Failed(m_spAttributeMap->GetNextAssoc(&at, &key, attribute.Out()))) break;
    attributes += " " + key.ToString() + "=" + AttributeText(attribute.Get());
  }
  ToStringWithChildren(in, out, attributes);
}
