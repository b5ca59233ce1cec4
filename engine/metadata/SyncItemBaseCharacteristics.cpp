/*
 * Holds what the forms of an item's state share: its children, its place on the sync graph, the
 * digest of its content and two marks. On reading, DeserializeChildren offers a member to the base
 * first and hands the form what the base does not take; on writing, a form calls
 * SerializeBaseMembers after its own members. A location comes from the form when it has one,
 * otherwise it is built through the parents with a name borrowed from a copy. The M methods at the
 * end put the form's values into an output list as numbers or text.
 */
#include "engine/metadata/SyncItemBaseCharacteristics.h"

#include "attributes/AttributeHelpers.h"
#include "engine/metadata/LocationOnSyncGraph.h"
#include "framework/core/CachedCast.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Serialization.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/system/SystemLocale.h"
#include "framework/values/LocalizedText.h"
#include "framework/values/StringObjects.h"
#include "framework/values/TimeConversions.h"

QV_REGISTER_METHOD(CSyncItemBaseCharacteristics, IsMissing)
QV_REGISTER_METHOD(CSyncItemBaseCharacteristics, GetCanHaveChildrenState)
QV_REGISTER_METHOD(CSyncItemBaseCharacteristics, GetFiletimeStr)
QV_REGISTER_METHOD(CSyncItemBaseCharacteristics, GetFileSizeStr)

namespace {

// Kept apart from the value so that a recorded state of 0 differs from none recorded: the first is
// held as 0x80000000, the second as 0.
constexpr uint32_t kSpecialStatePresent = 0x80000000u;
constexpr CID undefined_value("undefined_value");

}  // namespace

// Callers take null as "no state here": CountDescendants skips such a value and GetChild hands the
// null on.
CSyncItemBaseCharacteristics* AsCharacteristics(const DaValue& value) {
  return CachedCast<CSyncItemBaseCharacteristics>(value.GetPtr());
}

void CSyncItemBaseCharacteristics::PostConstruct() {
  CStdFunc::PostConstruct();
  m_nStorageSpecialState = 0;
}

// On false `state` is left as the caller had it.
bool CSyncItemBaseCharacteristics::GetStorageSpecialState(int32_t& state) const {
  if (!(m_nStorageSpecialState & kSpecialStatePresent)) return false;
  state = static_cast<int32_t>(m_nStorageSpecialState & ~kSpecialStatePresent);
  return true;
}

// The usable range is 0 to 0x7FFFFFFF, because the mark takes the top bit: 3 is held as 0x80000003
// and read back as 3.
void CSyncItemBaseCharacteristics::SetStorageSpecialState(int32_t state) {
  m_nStorageSpecialState = static_cast<uint32_t>(state) | kSpecialStatePresent;
}

CLocationOnSyncGraph* CSyncItemBaseCharacteristics::GetSyncGraphLocation() const {
  return m_spSyncGraphLocation.Peek();
}

// The location is asked of the global master object, not created here. If the master or the
// location cannot be had, an error is reported and the state keeps the location it had before.
bool CSyncItemBaseCharacteristics::InitializeSyncGraphLocation(const CID& beforeChange,
                                                               const CID& afterChange,
                                                               const CID& lastCheck) {
  const DaValue global =
      GetGlobalObject(CLocationSyncGraphMaster::ClassKey(), CLocationSyncGraphMaster::ClassKey());
  auto* master = dynamic_cast<CLocationSyncGraphMaster*>(global.GetPtr());
  CTTPtr<CLocationOnSyncGraph> location;
  if (master) location = master->GetGraphLocation(beforeChange, afterChange, lastCheck);
  if (!location) {
    QV_GENERAL_ERROR("CSyncItemBaseCharacteristics::InitializeSyncGraphLocation");
    return false;
  }
  m_spSyncGraphLocation = location;
  return true;
}

CUnivMap* CSyncItemBaseCharacteristics::GetOrCreateChildrenMap() {
  if (!m_ChildrenMapPtr)
    m_ChildrenMapPtr = CTTPtr<CUnivMap>(CreateObjectByClassKey(CUnivMap::ClassKey()));
  return m_ChildrenMapPtr.Peek();
}

// A null child does not bring a map into being; it is written only where a map already exists.
void CSyncItemBaseCharacteristics::SetChild(const CID& itemID,
                                            CSyncItemBaseCharacteristics* child) {
  if (CUnivMap* children = child ? GetOrCreateChildrenMap() : GetChildrenMap())
    children->LSet(DaValue(itemID), DaValue::Strong(child));
}

CSyncItemBaseCharacteristics* CSyncItemBaseCharacteristics::GetChild(const CID& itemID) const {
  const CUnivMap* children = GetChildrenMap();
  const DaValue* found = children ? children->Lookup(DaValue(itemID)) : nullptr;
  return found ? AsCharacteristics(*found) : nullptr;
}

// Counts depth first, a child as one plus whatever lies below it: a folder holding one file and
// one subfolder with two files gives 1 + (2 + 1) = 4.
uint64_t CSyncItemBaseCharacteristics::CountDescendants() {
  const CUnivMap* children = GetChildrenMap();
  // The folder test matters even when a map exists: a state turned into a file by SetFiletimes can
  // still hold the children it had as a folder.
  if (GetCanHaveChildrenState() == 0 || !children) return 0;
  uint64_t count = 0;
  DaValue key, value;
  for (Position at = children->GetStartPosition(); at;) {
    children->GetNextAssoc(at, key, value);
    if (CSyncItemBaseCharacteristics* child = AsCharacteristics(value))
      count += child->CountDescendants() + 1;
  }
  return count;
}

// The choice is made once, up front: when the form's own way fails, the copy is not tried as a
// second chance.
bool CSyncItemBaseCharacteristics::GetItemLocation(ITreeItem* item,
                                                   qv::ComPtr<qv::ISyncPathAttribute>& location) {
  return HasOwnLocation() ? GetOwnLocation(item, location)
                          : GetLocationForMissingItem(item, location);
}

// Joins the parent's location in this tree with the name of the first available copy. A missing
// storage, or a parent whose location cannot be built, returns false without a further report
// here; a missing copy or name is reported through `fail`.
bool CSyncItemBaseCharacteristics::GetLocationForMissingItem(
    ITreeItem* item, qv::ComPtr<qv::ISyncPathAttribute>& location) {
  const auto fail = [] {
    QV_GENERAL_ERROR("CSyncItemBaseCharacteristics::GetLocationForMissingItem");
    return false;
  };
  const qv::ComPtr<qv::ISyncPhysicalSystem> storage = item ? item->GetPhysicalSystem() : nullptr;
  if (!storage) return false;
  qv::ComPtr<qv::ISyncPathAttribute> parentLocation;
  // Recurses through GetItemLocation, so the climb ends at the first ancestor with a location of
  // its own, or at the root, where `parentLocation` stays null.
  if (ITreeItem* parent = item->GetParentInTree()) {
    CSyncItemBaseCharacteristics* parentState = parent->GetCurrentCharacteristics();
    if (!parentState || !parentState->GetItemLocation(parent, parentLocation)) return false;
  }
  ITreeItem* copy = item->GetFirstAvailableCopy();
  CSyncItemBaseCharacteristics* copyState = copy ? copy->GetCurrentCharacteristics() : nullptr;
  if (!copyState) return fail();
  std::string name;
  if (!copyState->GetHumanReadableName(copy, name)) return fail();
  qv::ComPtr<qv::ISyncAttribute> nameAttribute;
  if (qv::Failed(qv::MakeStringAttribute(qv::kItemFileName, name.c_str(), nameAttribute)))
    return fail();
  location.Reset();
  qv::HRESULT made = qv::S_OK;
  // For a copy read through an item archive, the copy's own physical system makes the path, not
  // the item's; the parent location still comes from the item's tree.
  if (copy->ReadsThroughItemArchive()) {
    const auto archive = qv::QueryAs<qv::ISyncStorage>(copy->GetPhysicalSystem());
    if (!archive) return fail();
    made = archive->CreateStoragePathAttribute(0, nameAttribute.Get(), parentLocation.Get(),
                                               location.Out());
  } else {
    made = storage->CreatePathAttribute(nameAttribute.Get(), parentLocation.Get(), location.Out());
  }
  if (qv::Failed(made)) {
    AddHResultError(static_cast<uint32_t>(made));
    return false;
  }
  return true;
}

// Both __FILE__ and the line number point here, whoever calls, so `place` is what tells the reader
// of the error which merge lacked its stored state.
bool CSyncItemBaseCharacteristics::HasStoredState(const CSyncItemBaseCharacteristics* stored,
                                                  const char* place) {
  if (stored) return true;
  AddGeneralErrorAt(__FILE__, __LINE__, place);
  return false;
}

// The digest and the unsettled mark both speak of the content that is being replaced, so they go
// together; the graph location and the children stay.
void CSyncItemBaseCharacteristics::ForgetContent() {
  DropContentDigest();
  m_bTimeUnsettled = false;
}

// Returns 0 as soon as the visitor refuses a member, leaving the later ones unwritten. An empty
// children map is left out, so such a folder reads back with no map at all.
int CSyncItemBaseCharacteristics::SerializeBaseMembers(CObjectVisitor& visitor) {
  // Written only where they hold something, so every other record stays as
  // it was; a reader that does not know them passes them by.
  if (m_pContentDigest &&
      !visitor.Visit(DaValue(*m_pContentDigest), DaValue(kKeyContentDigest), this))
    return 0;
  if (m_bTimeUnsettled && !visitor.Visit(DaValue(1), DaValue(kKeyTimeUnsettled), this)) return 0;
  if (m_spSyncGraphLocation &&
      !visitor.Visit(DaValue(m_spSyncGraphLocation), DaValue(kKeyGraphLocation), this))
    return 0;
  if (m_ChildrenMapPtr && m_ChildrenMapPtr.Peek()->GetKeyCount() > 0 &&
      !visitor.Visit(DaValue(m_ChildrenMapPtr), DaValue(kKeyChildrenMap), this))
    return 0;
  return 1;
}

// The return value says whether the base claims the member, `result` whether reading it worked. A
// claimed member that fails gives true with a `result` of 0, which keeps it from being offered to
// the form.
bool CSyncItemBaseCharacteristics::DeserializeGraphLocationAndChildrenMap(const DaValue& value,
                                                                          const DaValue& key,
                                                                          int& result) {
  if (!key.IsKey()) return false;
  const CID member = key.GetKey();
  if (member == kKeyContentDigest) {
    // A digest that is no key is none: the content decides anew.
    if (value.IsKey()) SetContentDigest(value.GetKey());
    result = 1;
    return true;
  }
  if (member == kKeyTimeUnsettled) {
    m_bTimeUnsettled = value.GetInt() != 0;
    result = 1;
    return true;
  }
  if (member == kKeyChildrenMap) {
    // A null value is accepted and leaves the state without children; a value holding something
    // other than a map is an error.
    auto* children = CachedCast<CUnivMap>(value.GetPtr());
    result = children || !value.IsNotNull() ? 1 : 0;
    if (!result)
      QV_GENERAL_ERROR("CSyncItemBaseCharacteristics::DeserializeGraphLocationAndChildrenMap");
    m_ChildrenMapPtr = CTTPtr<CUnivMap>(children);
    return true;
  }
  if (member == kKeyGraphLocation) {
    // The object read serves only as a carrier of three session IDs. The state is pointed at the
    // location the master gives for them, not at the object from the record.
    const auto* read = CachedCast<CLocationOnSyncGraph>(value.GetPtr());
    if (!read) {
      QV_GENERAL_ERROR("CSyncItemBaseCharacteristics::DeserializeGraphLocationAndChildrenMap");
      result = 0;
      return true;
    }
    result =
        InitializeSyncGraphLocation(read->m_SessionIDBeforeChange, read->m_SessionIDAfterChange,
                                    read->m_SessionIDLastTimeCheck)
            ? 1
            : 0;
    return true;
  }
  if (!value.IsKey() || (member != kKeySessionBeforeChange && member != kKeySessionAfterChange &&
                         member != kKeySessionLastCheck))
    return false;
  // Records of an older form carry the sessions one by one on the state itself.
  const CLocationOnSyncGraph* current = GetSyncGraphLocation();
  // Starts from the sessions already known, as they arrive one at a time: reading before, after
  // and last check in turn asks for (B, null, null), then (B, A, null), then (B, A, L). Starting
  // from null each time would lose the earlier ones.
  CID sessions[] = {current ? current->m_SessionIDBeforeChange : NullCID,
                    current ? current->m_SessionIDAfterChange : NullCID,
                    current ? current->m_SessionIDLastTimeCheck : NullCID};
  const int replaced = member == kKeySessionBeforeChange  ? 0
                       : member == kKeySessionAfterChange ? 1
                                                          : 2;
  sessions[replaced] = value.GetKey();
  result = InitializeSyncGraphLocation(sessions[0], sessions[1], sessions[2]) ? 1 : 0;
  return true;
}

// The base goes first because forms may treat an unknown key as a value of their own; the
// attribute-map form would put it into its map.
int CSyncItemBaseCharacteristics::DeserializeChildren(CReadingContext& context,
                                                      const DaValue& value, const DaValue& key) {
  int result = 0;
  if (DeserializeGraphLocationAndChildrenMap(value, key, result)) return result;
  return DeserializeFormMember(context, value, key);
}

// On a pending error, or when the framework's form gave no text, `out` stays as that form left it.
// Otherwise its default value is replaced by the joined text.
void CSyncItemBaseCharacteristics::ToStringWithChildren(DaValueList& in, DaValueList& out,
                                                        const std::string& extra) {
  CStdFunc::MToString(in, out);
  std::string text;
  if (HasPendingError() || !GetStringObjectText(out.LookupByKey(PR_Def), text)) return;
  text += extra;
  if (m_ChildrenMapPtr && m_ChildrenMapPtr.Peek()->GetKeyCount() > 0) {
    DaValueList children;
    Invoke(m_ChildrenMapPtr.Peek(), in, children);
    std::string childrenText;
    if (HasPendingError()) return;
    if (GetStringObjectText(children.LookupByKey(PR_Def), childrenText)) text += childrenText;
  }
  out.SetDef(DaValue(NewStringObject(text)));
}

void CSyncItemBaseCharacteristics::MIsMissing(DaValueList&, DaValueList& out) {
  out.SetDef(DaValue(IsMissing() ? 1 : 0));
}

void CSyncItemBaseCharacteristics::MGetCanHaveChildrenState(DaValueList&, DaValueList& out) {
  out.SetDef(DaValue(GetCanHaveChildrenState()));
}

// A time of 0 means none is known and leaves `out` without a value. The second conversion runs
// only if the first returns true, and its failure puts the out-of-range text in place of the time.
void CSyncItemBaseCharacteristics::MGetFiletimeStr(DaValueList&, DaValueList& out) {
  const uint64_t time = GetFiletimeLastWrite();
  if (time == 0) return;
  qv::CalendarTime local{};
  std::string text;
  if (FileTimeToLocalText(time, local, text) && qv::Failed(SystemTimeToLocalText(local, text)))
    text = qv::LocalizedText(CID("out_of_range_time"));
  const CSPtr result = NewStringObject(text);
  if (!result) {
    QV_GENERAL_ERROR("CSyncItemBaseCharacteristics::MGetFiletimeStr");
    return;
  }
  out.SetDef(DaValue(result));
}

// A size of -1 stands for unknown and gives a localised word instead of a number; 0 is an ordinary
// size and is formatted. If formatting fails, the error is recorded and no value is set.
void CSyncItemBaseCharacteristics::MGetFileSizeStr(DaValueList&, DaValueList& out) {
  const int64_t size = GetFileSize();
  std::string text;
  if (size == -1) {
    text = qv::LocalizedText(undefined_value);
  } else if (const qv::HRESULT formatted = FormatNumberGrouped(size, text); qv::Failed(formatted)) {
    AddHResultError(static_cast<uint32_t>(formatted));
    return;
  }
  out.SetDef(DaValue(NewStringObject(text)));
}
