/*
 * Holds the recorded state of one file-system item and moves it between three shapes: the
 * attribute map a storage hands over, the serialized record, and a new storage item filled from
 * the state. A state enters through CreateCharacteristics or through the reading of a record. Its
 * times may then be merged with those of the last run by ModifyCharacteristicsByMetaData, and
 * CreateMixedDataCharacteristics writes the result out to a storage. The second class adds a byte
 * ID to the same steps: its overrides run the base step first and then handle the ID.
 */
#include "engine/metadata/FileSystemCharacteristics.h"

#include "attributes/AttributeFactory.h"
#include "attributes/AttributeHelpers.h"
#include "engine/metadata/CompareCharacteristics.h"
#include "framework/core/MemberKinds.h"
#include "framework/core/Serialization.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "settings/documents/SerializableClasses.h"

// The alternative time, the bias and the change stamp are registered as not stored because
// Serialize writes them by hand under the storage layer's keys and DeserializeFormMember reads
// them back. The file name is registered as "m_spFilename", which differs from the member's own
// name.
QV_REGISTER_CLASS(CFileSystemSimilarCharacteristics)
QV_REGISTER_SERIALIZABLE_CLASS(CFileSystemSimilarCharacteristics)
QV_REGISTER_METHOD(CFileSystemSimilarCharacteristics, ToString)
QV_REGISTER_MEMBER(CFileSystemSimilarCharacteristics, m_bMissing, CInt32Member, 0)
QV_REGISTER_MEMBER_AS(CFileSystemSimilarCharacteristics, m_Filename, "m_spFilename",
                      CUtf8TextMember, 0)
QV_REGISTER_MEMBER(CFileSystemSimilarCharacteristics, m_nFileSize, CInt64Member, 0)
QV_REGISTER_MEMBER(CFileSystemSimilarCharacteristics, m_nFileAttributesWin32, CInt32Member, 0)
QV_REGISTER_MEMBER(CFileSystemSimilarCharacteristics, m_nFiletimeLastWrite, CInt64Member, 0)
QV_REGISTER_MEMBER(CFileSystemSimilarCharacteristics, m_nAltFiletimeLastWrite, CInt64Member,
                   MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CFileSystemSimilarCharacteristics, m_nDaFiletimeBiasSec, CInt64Member,
                   MEMBER_NOT_STORED)
QV_REGISTER_MEMBER(CFileSystemSimilarCharacteristics, m_nChangeStamp, CInt64Member,
                   MEMBER_NOT_STORED)

QV_REGISTER_CLASS(CFileSystemIDSimilarCharacteristics)
QV_REGISTER_SERIALIZABLE_CLASS(CFileSystemIDSimilarCharacteristics)
QV_REGISTER_MEMBER(CFileSystemIDSimilarCharacteristics, m_spItemID, CByteBufferMember, 0)

namespace {

// The number under the key; false when it is absent or no number.
bool ReadNumber(qv::ISyncAttributeMap* map, const CID& key, uint64_t& value) {
  qv::ComPtr<qv::ISyncNumberAttribute> number;
  return qv::Succeeded(qv::GetAttributeFromMap(map, key, number)) && number &&
         qv::Succeeded(number->Get(&value));
}

// Makes the attribute under the key and stores it in the map under that same key. The map is used
// without a null check, so the caller tests it beforehand.
bool SetNumber(qv::ISyncAttributeMap* map, const CID& key, uint64_t value) {
  qv::ComPtr<qv::ISyncAttribute> number;
  return qv::Succeeded(qv::MakeNumberAttribute(key, value, number)) &&
         qv::Succeeded(map->SetElement(key, number.Get()));
}

}  // namespace

// A missing state is written as its missing mark and the base members alone, with no name, size or
// times. A present state goes through the generic writer, followed by the optional values that
// writer leaves out.
int CFileSystemSimilarCharacteristics::Serialize(CObjectVisitor& visitor) {
  if (IsMissing()) {
    if (!visitor.Visit(DaValue(1), DaValue(kKeyMissing), this)) {
      QV_GENERAL_ERROR("CFileSystemSimilarCharacteristics::Serialize");
      return 0;
    }
    return SerializeBaseMembers(visitor);
  }
  // A writer that fails here has failed the document already; the record's
  // result is that of its location and children.
  CStdFunc::Serialize(visitor);
  // Zero stands for no alternative time, so the key is then left out of the record; the bias and
  // the change stamp below follow the same rule.
  if (m_nAltFiletimeLastWrite != 0)
    visitor.Visit(DaValue(m_nAltFiletimeLastWrite), DaValue(qv::kItemAltLastWrite), nullptr);
  // Stored under the storage layer's key for the bias, not the member's name.
  if (m_nDaFiletimeBiasSec != 0)
    visitor.Visit(DaValue(m_nDaFiletimeBiasSec), DaValue(qv::kItemTimeBias), nullptr);
  // Under the storage layer's key, and only where the file system gives one.
  if (m_nChangeStamp != 0)
    visitor.Visit(DaValue(m_nChangeStamp), DaValue(qv::kItemChangeStamp), nullptr);
  return SerializeBaseMembers(visitor);
}

// The reading half of Serialize: the keys written there by hand are matched here, and any other
// key goes to the generic reader. A further value written by hand in Serialize needs its own
// branch here.
int CFileSystemSimilarCharacteristics::DeserializeFormMember(CReadingContext& context,
                                                             const DaValue& value,
                                                             const DaValue& key) {
  if (key.IsKeyEqual(DaValue(qv::kItemAltLastWrite))) {
    m_nAltFiletimeLastWrite = value.GetInt();
    return 1;
  }
  if (key.IsKeyEqual(DaValue(qv::kItemTimeBias))) {
    m_nDaFiletimeBiasSec = value.GetInt();
    return 1;
  }
  if (key.IsKeyEqual(DaValue(qv::kItemChangeStamp))) {
    m_nChangeStamp = value.GetInt();
    return 1;
  }
  return CStdFunc::DeserializeChildren(context, value, key);
}

// Marks the state present before filling it, since AssignCharacteristics does not touch that mark.
// The mark stays set when the filling fails, so the result has to be checked.
bool CFileSystemSimilarCharacteristics::CreateCharacteristics(qv::ISyncItemCharacteristics* item) {
  if (!item) {
    QV_GENERAL_ERROR("CFileSystemSimilarCharacteristics::CreateCharacteristics");
    return false;
  }
  m_bMissing = kPresent;
  return AssignCharacteristics(item);
}

// Name, size, attributes and last-write time are required, and the first one that cannot be read
// ends the method with an error. The members read before it keep their new values.
bool CFileSystemSimilarCharacteristics::AssignCharacteristics(qv::ISyncItemCharacteristics* item) {
  const auto fail = [] {
    QV_GENERAL_ERROR("CFileSystemSimilarCharacteristics::AssignCharacteristics");
    return false;
  };
  // Cleared before the first check, so that a failure further on does not leave the name of an
  // earlier item in the state.
  m_Filename.Clear();
  if (!item) return fail();
  qv::ComPtr<qv::ISyncStringAttribute> name;
  const char* text = nullptr;
  if (qv::Failed(qv::GetAttributeFromMap(item, qv::kItemFileName, name)) || !name ||
      qv::Failed(name->GetText(&text)))
    return fail();
  m_Filename.Assign(text ? text : "");
  uint64_t number = 0;
  if (!ReadNumber(item, qv::kItemFileSize, number)) return fail();
  m_nFileSize = static_cast<int64_t>(number);
  if (!ReadNumber(item, qv::kItemAttributes, number)) return fail();
  m_nFileAttributesWin32 = static_cast<uint32_t>(number);
  if (!ReadNumber(item, qv::kItemLastWrite, number)) return fail();
  m_nFiletimeLastWrite = static_cast<int64_t>(number);
  // This value and the two after it are optional. Each is set to zero when the storage does not
  // give it, so that filling a used state again does not carry over the previous file's value.
  m_nAltFiletimeLastWrite =
      ReadNumber(item, qv::kItemAltLastWrite, number) ? static_cast<int64_t>(number) : 0;
  m_nDaFiletimeBiasSec =
      ReadNumber(item, qv::kItemTimeBias, number) ? static_cast<int64_t>(number) : 0;
  m_nChangeStamp =
      ReadNumber(item, qv::kItemChangeStamp, number) ? static_cast<int64_t>(number) : 0;
  return true;
}

// Has the storage create an item for the location and copies this state into it. The change stamp
// is not passed on. The new item reaches the caller only once every attribute is set; a refusal by
// the storage is reported with its own result code, other failures as a general error.
bool CFileSystemSimilarCharacteristics::CreateMixedDataCharacteristics(
    qv::ISyncPhysicalSystem* storage, qv::ISyncPathAttribute* location,
    qv::ComPtr<qv::ISyncItemCharacteristics>& out) {
  const auto fail = [] {
    QV_GENERAL_ERROR("CFileSystemSimilarCharacteristics::CreateMixedDataCharacteristics");
    return false;
  };
  if (!storage || !location) return fail();
  out.Reset();
  qv::ComPtr<qv::ISyncItemCharacteristics> created;
  const qv::HRESULT made = storage->CreateSynchronizationItem(location, created.Out());
  if (qv::Failed(made)) {
    AddHResultError(static_cast<uint32_t>(made));
    return false;
  }
  if (!created) return fail();
  qv::ComPtr<qv::ISyncAttribute> name;
  // The chain stops at the first attribute that cannot be set. A zero alternative time or bias
  // counts as done without an attribute, which matches how AssignCharacteristics reads an absent
  // one.
  const bool filled =
      qv::Succeeded(qv::MakeStringAttribute(qv::kItemFileName, GetName().c_str(), name)) &&
      qv::Succeeded(created->SetElement(qv::kItemFileName, name.Get())) &&
      SetNumber(created.Get(), qv::kItemFileSize, static_cast<uint64_t>(m_nFileSize)) &&
      SetNumber(created.Get(), qv::kItemAttributes, m_nFileAttributesWin32) &&
      SetNumber(created.Get(), qv::kItemLastWrite, static_cast<uint64_t>(m_nFiletimeLastWrite)) &&
      (m_nAltFiletimeLastWrite == 0 || SetNumber(created.Get(), qv::kItemAltLastWrite,
                                                 static_cast<uint64_t>(m_nAltFiletimeLastWrite))) &&
      (m_nDaFiletimeBiasSec == 0 ||
       SetNumber(created.Get(), qv::kItemTimeBias, static_cast<uint64_t>(m_nDaFiletimeBiasSec)));
  if (!filled) return fail();
  out = std::move(created);
  return true;
}

// True means that the key is known, not that a value was recorded: an absent alternative time
// comes back as true with 0, which is why the comparing code also tests it for nonzero. An unknown
// key leaves the value as it was. The change stamp is not among the keys answered here.
bool CFileSystemSimilarCharacteristics::GetAttributeByID(const CID& key, uint64_t& value) {
  if (key == qv::kItemFileSize)
    value = static_cast<uint64_t>(m_nFileSize);
  else if (key == qv::kItemAttributes)
    value = m_nFileAttributesWin32;
  else if (key == qv::kItemLastWrite)
    value = static_cast<uint64_t>(m_nFiletimeLastWrite);
  else if (key == qv::kItemAltLastWrite)
    value = static_cast<uint64_t>(m_nAltFiletimeLastWrite);
  else if (key == qv::kItemTimeBias)
    value = static_cast<uint64_t>(m_nDaFiletimeBiasSec);
  else
    return false;
  return true;
}

void CFileSystemSimilarCharacteristics::SetName(const std::string& name) {
  m_Filename.Assign(name);
}

std::string CFileSystemSimilarCharacteristics::GetName() const { return m_Filename.Text(); }

void CFileSystemSimilarCharacteristics::SetFiletimes(uint64_t lastWrite, uint64_t altLastWrite) {
  // The times of a file copied in: the stamp and the content of the one before it go.
  m_nChangeStamp = 0;
  // A digest kept from the earlier content would let the comparison judge the new file by the old
  // bytes.
  ForgetContent();
  m_nFiletimeLastWrite = static_cast<int64_t>(lastWrite);
  m_nAltFiletimeLastWrite = static_cast<int64_t>(altLastWrite);
  m_nFileAttributesWin32 = kAttributeNormal;
}

// Builds the path from the parent's location and this state's file name, so the parent must have a
// current state that can give its own location. The caller's location is left alone until the
// storage is asked for the new path.
bool CFileSystemSimilarCharacteristics::GetLocationFromName(
    ITreeItem* item, qv::ComPtr<qv::ISyncPathAttribute>& location) {
  if (!m_Filename.HasText() || !item) return false;
  qv::ComPtr<qv::ISyncPathAttribute> parentLocation;
  // An item without a parent leaves the parent location null, and the storage then gets the name
  // alone.
  if (ITreeItem* parent = item->GetParentInTree()) {
    CSyncItemBaseCharacteristics* parentState = parent->GetCurrentCharacteristics();
    if (!parentState || !parentState->GetItemLocation(parent, parentLocation)) return false;
  }
  const qv::ComPtr<qv::ISyncPhysicalSystem> storage = item->GetPhysicalSystem();
  if (!storage) return false;
  qv::ComPtr<qv::ISyncAttribute> name;
  if (qv::Failed(qv::MakeStringAttribute(qv::kItemFileName, GetName().c_str(), name))) return false;
  location.Reset();
  const qv::HRESULT made =
      storage->CreatePathAttribute(name.Get(), parentLocation.Get(), location.Out());
  if (qv::Failed(made)) {
    AddHResultError(static_cast<uint32_t>(made));
    return false;
  }
  return true;
}

// The state's own name comes first. A missing state without one borrows the name from the first
// available copy of the item.
bool CFileSystemSimilarCharacteristics::GetHumanReadableName(ITreeItem* item, std::string& name) {
  if (m_Filename.HasText()) {
    name = GetName();
    return true;
  }
  // A present state without a name has nothing to fall back on; this returns false without
  // reporting an error.
  if (!IsMissing()) return false;
  ITreeItem* copy = item ? item->GetFirstAvailableCopy() : nullptr;
  if (!copy) {
    QV_GENERAL_ERROR("CFileSystemSimilarCharacteristics::GetHumanReadableName");
    return false;
  }
  // A copy that reads through an item archive is not asked for its name; the name then comes from
  // the location worked out for the missing item.
  if (!copy->ReadsThroughItemArchive()) return copy->GetHumanReadableName(name);
  qv::ComPtr<qv::ISyncPathAttribute> location;
  qv::ComPtr<qv::ISyncAttribute> display;
  if (!GetLocationForMissingItem(item, location) || !location ||
      qv::Failed(location->GetHumanReadableName(display.Out())) ||
      qv::Failed(qv::GetStringAttributeText(display.Get(), name))) {
    QV_GENERAL_ERROR("CFileSystemSimilarCharacteristics::GetHumanReadableName");
    return false;
  }
  return true;
}

// With a tolerance of 2 s, take a stored time of 1000 s with an alternative of 1003 s. If the
// storage now reports 1003 s, the state goes back to 1000 s with alternative 1003 s, so it matches
// the record again. Without an alternative, a current 1000 s at bias 0 and a stored 4600 s at bias
// 3600 are one moment, and the stored pair is taken. A stored state of a class that
// ReadStoredTimes refuses would count as all zeros here, so the caller rules that out first.
void CFileSystemSimilarCharacteristics::AdoptStoredTimesOf(CSyncItemBaseCharacteristics& stored,
                                                           int64_t tolerance) {
  qv::StateTimes storedTimes;
  qv::ReadStoredTimes(stored, storedTimes);
  qv::StateTimes current{static_cast<uint64_t>(m_nFiletimeLastWrite),
                         static_cast<uint64_t>(m_nAltFiletimeLastWrite), m_nDaFiletimeBiasSec};
  qv::AdoptStoredFiletimes(storedTimes, current, tolerance);
  m_nFiletimeLastWrite = static_cast<int64_t>(current.lastWrite);
  m_nAltFiletimeLastWrite = static_cast<int64_t>(current.altLastWrite);
  m_nDaFiletimeBiasSec = current.biasSeconds;
}

bool CFileSystemSimilarCharacteristics::ModifyCharacteristicsByMetaData(
    CSyncItemBaseCharacteristics* stored, int64_t tolerance) {
  if (!HasStoredState(stored, "CFileSystemSimilarCharacteristics::ModifyCharacteristicsByMetaData"))
    return false;
  // Read only to learn whether the stored state has one of the forms that carry times; the values
  // themselves are read again during the merge. A refused form leaves this state unchanged.
  qv::StateTimes unused;
  if (!qv::ReadStoredTimes(*stored, unused)) return false;
  AdoptStoredTimesOf(*stored, tolerance);
  return true;
}

void CFileSystemSimilarCharacteristics::MToString(DaValueList& in, DaValueList& out) {
  ToStringWithChildren(in, out, {});
}

// An empty result stands for no ID, and the methods below then skip the ID without failing.
std::vector<uint8_t> CFileSystemIDSimilarCharacteristics::GetItemID() const {
  std::vector<uint8_t> bytes;
  if (m_spItemID) GetByteBufferBytes(m_spItemID.Get(), bytes);
  return bytes;
}

// The buffer is made on first use and refilled afterwards. There is no result: if the buffer
// cannot be made, the member stays null, and a caller that needs the ID has to test for that.
void CFileSystemIDSimilarCharacteristics::SetItemID(const std::vector<uint8_t>& bytes) {
  if (!m_spItemID) m_spItemID = NewByteBufferObject();
  if (m_spItemID) SetByteBufferBytes(m_spItemID.Get(), bytes.data(), bytes.size());
}

// The ID is optional, so the result is that of the base members alone; an absent ID or one that is
// not a blob is no error.
bool CFileSystemIDSimilarCharacteristics::AssignCharacteristics(
    qv::ISyncItemCharacteristics* item) {
  const bool assigned = CFileSystemSimilarCharacteristics::AssignCharacteristics(item);
  qv::ComPtr<qv::ISyncAttribute> found;
  if (!item || qv::Failed(item->GetElement(kKeyItemID, found.Out()))) return assigned;
  const auto blob = qv::QueryAs<qv::ISyncBlobAttribute>(found);
  const uint8_t* bytes = nullptr;
  uint64_t length = 0;
  if (blob && qv::Succeeded(blob->Get(&bytes, &length)))
    SetItemID(std::vector<uint8_t>(bytes, bytes + length));
  return assigned;
}

// The base call fills the item and hands it over before the ID is added. When adding the ID fails,
// out still holds that item, so only the result tells whether the copy is complete.
bool CFileSystemIDSimilarCharacteristics::CreateMixedDataCharacteristics(
    qv::ISyncPhysicalSystem* storage, qv::ISyncPathAttribute* location,
    qv::ComPtr<qv::ISyncItemCharacteristics>& out) {
  if (!CFileSystemSimilarCharacteristics::CreateMixedDataCharacteristics(storage, location, out))
    return false;
  const std::vector<uint8_t> id = GetItemID();
  if (id.empty()) return true;
  qv::ISyncBlobAttribute* created = nullptr;
  if (qv::Succeeded(qv::CreateBlobAttribute(&created, kKeyItemID))) {
    const qv::ComPtr<qv::ISyncBlobAttribute> blob(created);
    if (qv::Succeeded(blob->Set(id.data(), id.size())) &&
        qv::Succeeded(out->SetElement(kKeyItemID, blob.Get())))
      return true;
  }
  QV_GENERAL_ERROR("CFileSystemIDSimilarCharacteristics::CreateMixedDataCharacteristics");
  return false;
}

bool CFileSystemIDSimilarCharacteristics::ModifyCharacteristicsByMetaData(
    CSyncItemBaseCharacteristics* stored, int64_t tolerance) {
  if (!HasStoredState(stored,
                      "CFileSystemIDSimilarCharacteristics::ModifyCharacteristicsByMetaData"))
    return false;
  if (!CFileSystemSimilarCharacteristics::ModifyCharacteristicsByMetaData(stored, tolerance))
    return false;
  // A stored state of a form without an ID, or one that holds none, is no failure: the times are
  // merged by now and this state keeps the ID it has.
  const auto* storedID = dynamic_cast<CFileSystemIDSimilarCharacteristics*>(stored);
  if (!storedID || !storedID->m_spItemID) return true;
  SetItemID(storedID->GetItemID());
  // SetItemID reports nothing, so the presence of the buffer shows whether the ID could be taken
  // over.
  if (m_spItemID) return true;
  QV_GENERAL_ERROR("CFileSystemIDSimilarCharacteristics::ModifyCharacteristicsByMetaData");
  return false;
}

bool CFileSystemIDSimilarCharacteristics::GetLocationFromName(
    ITreeItem* item, qv::ComPtr<qv::ISyncPathAttribute>& location) {
  if (!CFileSystemSimilarCharacteristics::GetLocationFromName(item, location)) return false;
  const std::vector<uint8_t> id = GetItemID();
  if (id.empty()) return true;
  // The ID travels with the path only where the location can carry extra data; otherwise the path
  // by name is enough and the call still succeeds.
  if (const auto holder = qv::QueryAs<qv::ISyncPathAttributeData>(location))
    holder->SetData(id.data(), id.size());
  return true;
}
