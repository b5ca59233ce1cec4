/*
 * Keeps a stored item's name, size, times and attribute word as entries of an attribute map and
 * answers typed questions about them. A backend normally fills an object through
 * InitializeFromFindData, which ends in InitializeFileAttributes; the getters then go through
 * Cached, which looks an entry up once and keeps a reference to it. The item ID is derived from
 * the name on first request and kept as well. The free functions work on the interface alone and
 * write optional entries, such as the time bias, straight into the map.
 */
#include "attributes/ItemCharacteristics.h"

#include "attributes/AttributeFactory.h"
#include "attributes/AttributeHelpers.h"
#include "attributes/ItemId.h"
#include "attributes/SyncErrors.h"
#include "platform/Format.h"

namespace qv {
namespace {

HRESULT ClassError(const char* operation, int line) {
  return ReportGeneralErrorAt(Format("CSyncFileSystemItemCharacteristics::%s", operation).c_str(),
                              line);
}

// A macro, so that __LINE__ is the line of the failing check and not one line inside ClassError.
#define QV_CHARACTERISTICS_ERROR(operation) ClassError(operation, __LINE__)

// Leaves `number` untouched when creation fails; when only Set fails, `number` already holds the
// new object, so callers must go by the result and not by the pointer.
HRESULT NewNumber(const CID& id, uint64_t value, ComPtr<ISyncNumberAttribute>& number) {
  ISyncNumberAttribute* created = nullptr;
  if (const HRESULT made = CreateNumberAttribute(&created, id); Failed(made)) return made;
  number = ComPtr<ISyncNumberAttribute>(created);
  return number->Set(value);
}

}  // namespace

// Each input is mixed on its own, so a new change time can't disturb the half SameFileOfStamps
// compares. For inputs 0 and 0, mixed gives 0xE220A8397B1DCDAF twice, and the stamp is
// 0xE220A839E220A839.
uint64_t ChangeStampOf(uint64_t fileIndex, uint64_t changeTime) {
  // splitmix64's finaliser: every bit of the value reaches the high half.
  const auto mixed = [](uint64_t value) {
    // The steps below turn 0 into 0; adding the constant first gives a zero input a well-spread
    // result too.
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
  };
  // Both halves come from the upper 32 bits of their mixed value: the inode's stay in place, the
  // change time's are shifted down.
  const uint64_t stamp = (mixed(fileIndex) & 0xFFFFFFFF00000000ull) | (mixed(changeTime) >> 32);
  // 0 is reserved for no stamp. Using 1 instead alters the low half only, so the file half still
  // compares correctly.
  return stamp ? stamp : 1;
}

// A missing entry comes back as success with a null pointer, which is why the result and the
// pointer are tested separately. An existing entry is changed in place, so whoever already holds
// that value object sees the new number.
HRESULT SetNumberEntry(ISyncItemCharacteristics* characteristics, const CID& id, uint64_t value) {
  ComPtr<ISyncNumberAttribute> number;
  if (const HRESULT found = GetAttributeFromMap(characteristics, id, number); Failed(found))
    return found;
  if (number) return number->Set(value);
  if (const HRESULT made = NewNumber(id, value, number); Failed(made)) return made;
  return characteristics->SetElement(id, number.Get());
}

HRESULT CSyncFileSystemItemCharacteristics::CreateInstance(
    CSyncFileSystemItemCharacteristics** created) {
  if (!created) return E_POINTER;
  *created = NewComObject<CSyncFileSystemItemCharacteristics>();
  return *created ? S_OK : E_OUTOFMEMORY;
}

// Once the cache is filled, the map is not consulted again. Code that replaces an entry of a
// cached ID with another object must therefore refresh the cache too, as InitializeFileAttributes
// does; changing the value inside the existing object needs no such step. A missing entry is an
// error here and leaves the cache empty, so a later call looks again.
template <class Kind>
HRESULT CSyncFileSystemItemCharacteristics::Cached(ComPtr<Kind>& cache, const CID& id,
                                                   const char* operation, Kind** value) {
  if (!value) return QV_CHARACTERISTICS_ERROR(operation);
  if (!cache) {
    ComPtr<Kind> found;
    if (const HRESULT looked = GetAttributeFromMap(this, id, found); Failed(looked)) return looked;
    if (!found) return QV_CHARACTERISTICS_ERROR(operation);
    cache = std::move(found);
  }
  // The caller gets a reference of its own and has to release it.
  cache.CopyTo(value);
  return S_OK;
}

HRESULT CSyncFileSystemItemCharacteristics::GetName(ISyncAttribute** name) {
  ISyncStringAttribute* string = nullptr;
  // A null `name` is passed on as null, so Cached reports it under this operation's name and the
  // assignment below is never reached.
  const HRESULT got = Cached(m_spName, kItemFileName, "GetName", name ? &string : nullptr);
  if (Succeeded(got)) *name = string;
  return got;
}

HRESULT CSyncFileSystemItemCharacteristics::GetSize(ISyncAttribute** size) {
  ISyncNumberAttribute* number = nullptr;
  const HRESULT got = Cached(m_spSize, kItemFileSize, "GetSize", size ? &number : nullptr);
  if (Succeeded(got)) *size = number;
  return got;
}

// Answers the kItemLastWrite entry only; an alternative time stored under kItemAltLastWrite is not
// considered.
HRESULT CSyncFileSystemItemCharacteristics::GetLastModificationTime(ISyncAttribute** time) {
  ISyncNumberAttribute* number = nullptr;
  const HRESULT got =
      Cached(m_spLastWrite, kItemLastWrite, "GetLastModificationTime", time ? &number : nullptr);
  if (Succeeded(got)) *time = number;
  return got;
}

// The answer is the masked bit, not 1: an attribute word of 0x30 gives 0x10. Callers should test
// for nonzero.
HRESULT CSyncFileSystemItemCharacteristics::IsCollection(int32_t* collection) {
  ISyncNumberAttribute* number = nullptr;
  const HRESULT got =
      Cached(m_spAttributes, kItemAttributes, "IsCollection", collection ? &number : nullptr);
  if (Failed(got)) return got;
  // Adopt takes over the reference Cached handed out, so every return below releases it.
  const auto held = ComPtr<ISyncNumberAttribute>::Adopt(number);
  uint64_t attributes = 0;
  if (const HRESULT read = held->Get(&attributes); Failed(read)) return read;
  *collection = static_cast<int32_t>(attributes & kFileAttributeDirectory);
  return S_OK;
}

// A null m_ItemId means not yet computed. After the first success neither a new name nor
// SetFoldNameCase changes the ID, so both must be settled before anyone asks for it.
HRESULT CSyncFileSystemItemCharacteristics::GetAttrubuteID(CID* id) {
  if (!id) return QV_CHARACTERISTICS_ERROR("GetAttrubuteID");
  if (m_ItemId.IsNull()) {
    ISyncStringAttribute* name = nullptr;
    const char* text = nullptr;
    if (Failed(Cached(m_spName, kItemFileName, "GetAttrubuteID", &name)))
      return QV_CHARACTERISTICS_ERROR("GetAttrubuteID");
    const HRESULT read = name->GetText(&text);  // the cache holds the name
    name->Release();
    if (Failed(read) || Failed(AttributeIDFromName(text, &m_ItemId, m_bFoldNameCase)))
      return QV_CHARACTERISTICS_ERROR("GetAttrubuteID");
  }
  *id = m_ItemId;
  return S_OK;
}

HRESULT CSyncFileSystemItemCharacteristics::GetSimilarType(int32_t* type) {
  if (!type) return QV_CHARACTERISTICS_ERROR("GetSimilarType");
  *type = 0;
  return S_OK;
}

HRESULT CSyncFileSystemItemCharacteristics::GetLocation(ISyncPathAttribute** location) {
  if (!location) return QV_CHARACTERISTICS_ERROR("GetLocation");
  m_spLocation.CopyTo(location);
  return S_OK;
}

HRESULT CSyncFileSystemItemCharacteristics::Assign(ISyncItemCharacteristics* other) {
  return other ? S_OK : QV_CHARACTERISTICS_ERROR("Assign");
}

HRESULT CSyncFileSystemItemCharacteristics::GetNameFromRoot(ISyncAttribute** name) {
  return name ? E_FAIL : QV_CHARACTERISTICS_ERROR("GetNameFromRoot");
}

// Stops at the first failure without undoing earlier steps, so a failed call can leave the name
// and some numbers already replaced. Each cache is set only after the map has accepted the same
// object, which keeps the two in step.
HRESULT CSyncFileSystemItemCharacteristics::InitializeFileAttributes(const char* name,
                                                                     uint64_t size,
                                                                     uint64_t lastWrite,
                                                                     uint64_t attributes) {
  ISyncStringAttribute* created = nullptr;
  if (Failed(CreateStringAttribute(&created, kItemFileName)))
    return QV_CHARACTERISTICS_ERROR("InitializeFileAttributes");
  ComPtr<ISyncStringAttribute> nameValue(created);
  if (Failed(nameValue->SetText(name)) || Failed(SetElement(kItemFileName, nameValue.Get())))
    return QV_CHARACTERISTICS_ERROR("InitializeFileAttributes");
  m_spName = std::move(nameValue);
  // The caches are held by reference, so the assignment in the loop reaches the members although
  // the table is const.
  const struct {
    const CID& id;
    uint64_t value;
    ComPtr<ISyncNumberAttribute>& cache;
  } numbers[] = {{kItemFileSize, size, m_spSize},
                 {kItemLastWrite, lastWrite, m_spLastWrite},
                 {kItemAttributes, attributes, m_spAttributes}};
  for (const auto& entry : numbers) {
    ComPtr<ISyncNumberAttribute> number;
    if (Failed(NewNumber(entry.id, entry.value, number)) ||
        Failed(SetElement(entry.id, number.Get())))
      return QV_CHARACTERISTICS_ERROR("InitializeFileAttributes");
    entry.cache = std::move(number);
  }
  return S_OK;
}

// The size is joined from two 32-bit halves, widened before the shift so the high one isn't lost:
// high 1 and low 5 give 4294967301.
HRESULT CSyncFileSystemItemCharacteristics::InitializeFromFindData(const FindData& found) {
  return InitializeFileAttributes(
      found.cFileName.c_str(),
      static_cast<uint64_t>(found.nFileSizeHigh) << 32 | found.nFileSizeLow, found.ftLastWriteTime,
      found.dwFileAttributes);
}

HRESULT CSyncFileSystemItemCharacteristics::AddAttributeToMap(ISyncAttribute* attribute) {
  CID id;
  if (!attribute || Failed(attribute->GetAttrubuteID(&id)))
    return QV_CHARACTERISTICS_ERROR("AddAttributeToMap");
  return SetElement(id, attribute);
}

// A negative bias is kept as its two's complement bits: -3600 becomes 0xFFFFFFFFFFFFF1F0, and a
// reader must cast it back to a signed number.
HRESULT CSyncFileSystemItemCharacteristics::SetTimeBiasSec(const int64_t* bias) {
  ISyncFileTimeAttribute* created = nullptr;
  if (!bias || Failed(CreateFileTimeAttribute(&created, kItemTimeBias)))
    return QV_CHARACTERISTICS_ERROR("SetTimeBiasSec");
  const ComPtr<ISyncFileTimeAttribute> value(created);
  value->Set(static_cast<uint64_t>(*bias));
  return AddAttributeToMap(value.Get());
}

// The text is cleared first, so a missing entry gives S_OK with an empty text, which the caller
// can't tell from an entry that is empty.
HRESULT CSyncFileSystemItemCharacteristics::GetStringAttribute(const CID& id, std::string* text) {
  if (!text) return QV_CHARACTERISTICS_ERROR("GetStringAttribute");
  text->clear();
  ComPtr<ISyncStringAttribute> string;
  if (const HRESULT found = GetAttributeFromMap(this, id, string); Failed(found)) return found;
  return string ? GetStringAttributeText(string.Get(), *text) : S_OK;
}

// An existing entry is rewritten in place, so a name already cached by GetName shows the new text;
// an item ID already computed stays as it was.
HRESULT CSyncFileSystemItemCharacteristics::SetStringAttribute(const CID& id, const char* text) {
  ComPtr<ISyncStringAttribute> string;
  if (const HRESULT found = GetAttributeFromMap(this, id, string); Failed(found)) return found;
  if (string) return string->SetText(text);
  ComPtr<ISyncAttribute> created;
  if (const HRESULT made = MakeStringAttribute(id, text, created); Failed(made)) return made;
  return SetElement(id, created.Get());
}

// kNoTimeBias is 1000 hours, beyond any real zone, so it can't collide with a true bias such as
// -3600 for UTC+1. It leaves an entry set earlier as it is and doesn't remove it.
HRESULT InitializeBiasFileTime(ISyncItemCharacteristics* characteristics, const int64_t* bias) {
  if (!characteristics || !bias) return QV_STORAGE_GENERAL_ERROR("InitializeBiasFileTime");
  if (*bias == kNoTimeBias) return S_OK;
  return SetNumberEntry(characteristics, kItemTimeBias, static_cast<uint64_t>(*bias));
}

// A time of 0 counts as not given: the call succeeds and an earlier alternative time stays in the
// map.
HRESULT InitializeAlternativeFileTime(ISyncItemCharacteristics* characteristics,
                                      const uint64_t* fileTime) {
  if (!characteristics || !fileTime)
    return QV_STORAGE_GENERAL_ERROR("InitializeAlternativeFileTime");
  if (*fileTime == 0) return S_OK;
  return SetNumberEntry(characteristics, kItemAltLastWrite, *fileTime);
}

HRESULT GetLastModificationFileTime(ISyncItemCharacteristics* characteristics, uint64_t* fileTime) {
  if (!characteristics || !fileTime) return E_FAIL;
  ISyncAttribute* time = nullptr;
  if (const HRESULT got = characteristics->GetLastModificationTime(&time); Failed(got)) return got;
  // The getter promises only a general attribute, so the number interface is asked for here;
  // adopting the pointer first releases it even when that query fails.
  const ComPtr<ISyncNumberAttribute> number =
      QueryAs<ISyncNumberAttribute>(ComPtr<ISyncAttribute>::Adopt(time));
  return number ? number->Get(fileTime) : E_NOINTERFACE;
}

}  // namespace qv
