// The property protocol every location wizard answers: pages name a property
// by its id and read, write, caption and describe it; an apply hands the
// edited locations to the wizard's owner.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <regex>
#include <string>

#include "framework/containers/UnivList.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/DaString.h"
#include "framework/values/StringObjects.h"
#include "settings/localisation/LocText.h"
#include "ui/wizards/PathWizards.h"
#include "ui/wizards/WizardTexts.h"

namespace {

// What a password property shows for a stored secret: the page never holds one.
constexpr std::string_view kSecretMask = "********";

// The text of a string object; false for any other value.
bool TextOf(const DaValue& value, std::string& text) {
  return value.IsObject() && GetStringObjectText(value, text);
}

bool IsEmptyReference(const DaValue& value) { return !value.IsNotNull(); }

// A text read as a signed decimal number: leading blanks and a sign, then
// digits up to the first other character; none gives 0. The result fits the
// 32 bits the members hold.
// Whether a text fits the property's pattern: what the page refuses when it
// is typed, the program does not take either. Other values are not typed.
bool FitsPattern(const char* pattern, const DaValue& value) {
  // The pattern is compiled anew on each call, inside the try block so that a malformed one is
  // caught rather than thrown at the page.
  std::string text;
  // A value without text passes, so an integer set by the program is not checked.
  if (!TextOf(value, text)) return true;
  try {
    // regex_match wants the whole text to fit, not a part of it: with the pattern "[0-9]+", "80"
    // passes while "80a" and the empty text do not.
    return std::regex_match(text, std::regex(pattern, std::regex::ECMAScript));
  } catch (const std::regex_error&) {
    return true;  // a pattern the library cannot read checks nothing, as in the page
  }
}

// strtoll itself stops at the 64-bit limits on overflow, and the clamp then narrows to 32 bits. So
// "  -12ab" gives -12, "abc" gives 0 and "3000000000" gives 2147483647 instead of wrapping to a
// negative number.
int64_t DecimalPrefix(const std::string& text) {
  const long long number = std::strtoll(text.c_str(), nullptr, 10);
  return std::clamp<long long>(number, INT32_MIN, INT32_MAX);
}

using qv::wizard_text::Make;

}  // namespace

// The end of every table chain: it has no base getter, and the walks in GetPropertyIDs and
// FindEntry stop at a table without one before looking at its entries.
const CWizardPropertyTable& CPathWizardBase::Table() {
  static const CWizardPropertyTable empty;
  return empty;
}

// The answer is 1 even when CreateCombinePath returns false; CombinedPath() may then be null or
// lack a part.
int CPathWizardBase::Initialize(const CSPtr& path, const CSPtr& secondPath, const DaValue& owner,
                                const CID& changedMethod) {
  m_spEditedPath = path;
  m_spSecondPath = secondPath;
  m_DaOwner = owner;
  m_cidNotifyMethod = changedMethod;
  // Must follow the assignments above, as it reads both location members.
  CreateCombinePath();
  return 1;
}

// Builds into a new object each time, so parts of an earlier combined path are not kept. A failure
// on the second location leaves the object in place with the first one's legs.
bool CPathWizardBase::CreateCombinePath() {
  m_spCombinedPath = CTTPtr<CCombinedPath>(CreateObjectByClassKey(CCombinedPath::ClassKey()));
  CCombinedPath* combined = m_spCombinedPath.Peek();
  if (!combined) {
    QV_GENERAL_ERROR("CPathWizardBase::CreateCombinePath");
    return false;
  }
  for (const CSPtr* part : {&m_spEditedPath, &m_spSecondPath}) {
    auto* path = dynamic_cast<CPathBase*>(part->Get());
    // A location that is not set is skipped; one that is set but is no CPathBase counts as a
    // failure.
    if (part->Get() && (!path || !combined->AddRelativePathImpl(path, false))) {
      QV_GENERAL_ERROR("CPathWizardBase::CreateCombinePath");
      return false;
    }
  }
  return true;
}

// The device leg is the first leg of the edited location. It is looked up on each call instead of
// being kept, so a replaced m_spEditedPath takes effect at once. On false the caller's leg is left
// as it was.
bool CPathWizardBase::GetDeviceLeg(CPathBasePtr& leg) const {
  auto* edited = dynamic_cast<CPathBase*>(m_spEditedPath.Get());
  CTTPtr<CUnivList> legs = edited ? edited->GetLegList() : CTTPtr<CUnivList>();
  if (!legs.Peek()) return false;
  const std::vector<CPathBasePtr> all = LegsOf(legs.Peek());
  if (all.empty() || !all.front().Peek()) return false;
  leg = all.front();
  return true;
}

// Also the reader for table entries without a getter, whose property id then doubles as the
// member's key.
DaValue CPathWizardBase::GetPathCharacteristicByID(const CID& key) const {
  CPathBasePtr leg;
  if (!GetDeviceLeg(leg)) return DaValue();
  return leg.Peek()->GetMember(DaValue(key));
}

// The kind of the member's present value decides how the new one is stored, so a page can send a
// number as text and the leg still holds an integer. An empty value, a missing leg and a missing
// member return false without a report; only a kind that cannot be converted is reported.
bool CPathWizardBase::SetPathCharacteristicByID(const CID& key, const DaValue& value) {
  CPathBasePtr leg;
  if (IsEmptyReference(value) || !GetDeviceLeg(leg)) return false;
  const DaValue current = leg.Peek()->GetMember(DaValue(key));
  // A property writes only members the device leg has.
  if (IsEmptyReference(current)) return false;
  std::string text;
  const bool isText = TextOf(value, text);
  DaValue written;
  if (current.IsInteger() && value.IsInteger()) {
    // Keeps the low 32 bits, unlike the text branch, which clamps: the integer 4294967297 is
    // stored as 1, the text "4294967297" as 2147483647.
    written = DaValue(static_cast<int64_t>(static_cast<int32_t>(value.GetInt())));
  } else if (current.IsInteger() && isText) {
    // The text "8080" is stored as 8080; an empty text is stored as 0.
    written = DaValue(DecimalPrefix(text));
  } else if (!current.IsInteger() && isText) {
    written = Make(text);
  } else {
    // Reached by an integer meant for a non-integer member, or by a value that is neither integer
    // nor text.
    QV_GENERAL_ERROR("CPathWizardBase::SetPathCharacteristicByID");
    return false;
  }
  leg.Peek()->LSet(DaValue(key), written);
  return true;
}

// The order is worked out once per table, under call_once, and kept in the table itself. All
// wizards of a class share it, and the returned reference stays valid because it points into that
// table.
const std::vector<CID>& CPathWizardBase::GetPropertyIDs() const {
  const CWizardPropertyTable& own = GetPropertyTable();
  std::call_once(own.ordered, [&own] {
    std::vector<const CWizardPropertyTable*> chain;
    // The root table has no base and is left out, so for the root class the chain is empty and so
    // is the result.
    for (const CWizardPropertyTable* table = &own; table->base; table = &table->base())
      chain.push_back(table);
    // Base classes come first from here on: they get the lower default positions, and a derived
    // entry finds the one it replaces already recorded.
    std::reverse(chain.begin(), chain.end());
    struct Record {
      CID id;
      int32_t position;
    };
    std::vector<Record> records;
    int32_t counter = 0;
    for (const CWizardPropertyTable* table : chain) {
      // Each table gets its own range of defaults: the first counts from 1000, the next from 2000.
      // A positionBase replaces the start for its own table only, as the counter moves on
      // regardless.
      counter += 1000;
      int32_t running = table->positionBase ? table->positionBase : counter;
      for (const CWizardPropertyEntry* entry = table->entries; entry && !entry->key.IsNull();
           ++entry) {
        // Zero means no position given. An explicit one does not use up a number: entries with 0,
        // 1500, 0 in the first table get 1000, 1500, 1001, and so the second is shown last of the
        // three.
        const int32_t position = entry->position ? entry->position : running++;
        // A derived class's entry replaces its base's of the same id.
        const auto seen = std::find_if(records.begin(), records.end(),
                                       [&](const Record& record) { return record.id == entry->key; });
        if (seen != records.end())
          seen->position = position;
        else
          records.push_back({entry->key, position});
      }
    }
    // Stable, so entries with equal positions keep the order in which they were recorded, base
    // class first.
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.position < b.position; });
    for (const Record& record : records) own.order.push_back(record.id);
  });
  return own.order;
}

// Callers only have to return on null, since each failing path has already reported its error;
// place names the calling method in that report.
const CWizardPropertyEntry* CPathWizardBase::FindEntry(const DaValueList& in,
                                                       const char* place) const {
  const DaValue def = in.LookupByKey(PR_Def);
  if (IsEmptyReference(def)) {
    AddGeneralError("PR_Def parameter is not supplied");
    return nullptr;
  }
  CID id = NullCID;
  std::string text;
  // The id may come as a key or as its text; any other kind leaves the null id and ends in the
  // report below.
  if (def.IsKey())
    id = def.GetKey();
  else if (TextOf(def, text))
    id = NewDaStringFromText(text)->ToCID();
  // A null key marks the end of an entry list, so a null id can match nothing.
  if (!id.IsNull()) {
    for (const CWizardPropertyTable* table = &GetPropertyTable(); table->base;
         table = &table->base())
      for (const CWizardPropertyEntry* entry = table->entries; entry && !entry->key.IsNull();
           ++entry)
        if (entry->key == id) return entry;
  }
  QV_GENERAL_ERROR(place);
  return nullptr;
}

// Pending edits go first because the owner reads the locations back when it is called. The wizard
// passes itself under PR_Def; without an owner or a method the edits still take effect, but nobody
// is told.
void CPathWizardBase::ApplyCharacteristics() {
  ApplyPendingEdits();
  if (m_DaOwner.IsObject() && !m_cidNotifyMethod.IsNull())
    Invoke1(m_DaOwner.GetPtr(), m_cidNotifyMethod, DaValue(PR_Def), DaValue::Strong(this));
}

void CPathWizardBase::MGetPathType(DaValueList&, DaValueList& out) {
  if (auto* edited = dynamic_cast<CPathBase*>(m_spEditedPath.Get()))
    out.SetDef(DaValue(static_cast<int64_t>(GetPathDeviceKind(edited))));
}

void CPathWizardBase::MProperties(DaValueList&, DaValueList& out) {
  const std::vector<CID>& ids = GetPropertyIDs();
  CTTPtr<CUnivList> list;
  if (!ids.empty()) list = CTTPtr<CUnivList>(CreateObjectByClassKey(CUnivList::ClassKey()));
  // Also taken when the class has no properties, as no list is made then: the page gets a reported
  // error and no output, not an empty list.
  if (!list.Peek()) {
    QV_GENERAL_ERROR("CPathWizardBase::MProperties");
    return;
  }
  for (const CID& id : ids) list.Peek()->AddTail(DaValue(id));
  out.SetDef(DaValue(list));
}

void CPathWizardBase::MGetProperty(DaValueList& in, DaValueList& out) {
  const CWizardPropertyEntry* entry = FindEntry(in, "CPathWizardBase::MGetProperty");
  if (!entry) return;
  // An entry without a getter shows the device leg's member of the same id.
  const DaValue value = entry->get ? (this->*entry->get)() : GetPathCharacteristicByID(entry->key);
  if (IsEmptyReference(value)) {
    QV_GENERAL_ERROR("CPathWizardBase::MGetProperty");
    return;
  }
  // The mask has a fixed length whatever the secret's, while an empty secret is shown as empty, so
  // the page can tell whether one is stored.
  if (entry->uiType == qv::wizard_ui::kPassword) {
    std::string secret;
    out.SetDef(Make(TextOf(value, secret) && !secret.empty() ? kSecretMask : ""));
    return;
  }
  out.SetDef(value);
}

void CPathWizardBase::MSetProperty(DaValueList& in, DaValueList&) {
  const CWizardPropertyEntry* entry = FindEntry(in, "CPathWizardBase::MSetProperty");
  if (!entry) return;
  const DaValue value = in.LookupByKey(PR_Value);
  if (IsEmptyReference(value)) {
    AddGeneralError("PR_Value parameter is not supplied");
    return;
  }
  // The mask a password property showed stands for the stored secret.
  if (std::string shown; entry->uiType == qv::wizard_ui::kPassword && TextOf(value, shown) &&
                         shown == kSecretMask)
    return;
  // Refused input is dropped without a report and the old value stays. The mask is tested before
  // this, as it need not fit the pattern.
  if (entry->inputRegExp && !FitsPattern(entry->inputRegExp, value)) return;
  if (entry->set)
    (this->*entry->set)(value);
  else
    SetPathCharacteristicByID(entry->key, value);
}

void CPathWizardBase::MCaptionProperty(DaValueList& in, DaValueList& out) {
  if (const CWizardPropertyEntry* entry = FindEntry(in, "CPathWizardBase::MCaptionProperty"))
    out.SetDef(Make(entry->captionKey.IsNull() ? "" : GetLocText(entry->captionKey)));
}

std::string CPathWizardBase::DescriptionOf(const CWizardPropertyEntry& entry) {
  return entry.descriptionKey.IsNull() ? "" : GetLocText(entry.descriptionKey);
}

// Goes through the virtual DescriptionOf, so a wizard such as CPathURLWizard can add to the key's
// text.
void CPathWizardBase::MDescriptionProperty(DaValueList& in, DaValueList& out) {
  if (const CWizardPropertyEntry* entry = FindEntry(in, "CPathWizardBase::MDescriptionProperty"))
    out.SetDef(Make(DescriptionOf(*entry)));
}

void CPathWizardBase::MIsPropertyVisible(DaValueList& in, DaValueList& out) {
  // A property without a visibility check is shown; the answer is 1 or 0.
  if (const CWizardPropertyEntry* entry = FindEntry(in, "CPathWizardBase::MIsPropertyVisible"))
    out.SetDef(DaValue(int64_t{!entry->isVisible || (this->*entry->isVisible)()}));
}

void CPathWizardBase::MGetPropertyUIType(DaValueList& in, DaValueList& out) {
  if (const CWizardPropertyEntry* entry = FindEntry(in, "CPathWizardBase::MGetPropertyUIType"))
    out.SetDef(DaValue(static_cast<int64_t>(entry->uiType)));
}

void CPathWizardBase::MGetPropertyInputRegExp(DaValueList& in, DaValueList& out) {
  if (const CWizardPropertyEntry* entry =
          FindEntry(in, "CPathWizardBase::MGetPropertyInputRegExp"))
    out.SetDef(Make(entry->inputRegExp ? entry->inputRegExp : ""));
}

void CPathWizardBase::MGetAvailableStates(DaValueList& in, DaValueList& out) {
  const CWizardPropertyEntry* entry = FindEntry(in, "CPathWizardBase::MGetAvailableStates");
  // Without a state list the output stays unset, and this is no error: the property is simply not
  // a choice.
  if (entry && entry->availableStates) out.SetDef((this->*entry->availableStates)());
}

// Takes two inputs: PR_Def names the property, PR_Value the state to describe.
void CPathWizardBase::MDescriptionForAvailableState(DaValueList& in, DaValueList& out) {
  const CWizardPropertyEntry* entry =
      FindEntry(in, "CPathWizardBase::MDescriptionForAvailableState");
  if (!entry) return;
  const DaValue state = in.LookupByKey(PR_Value);
  if (IsEmptyReference(state)) {
    AddGeneralError("PR_Value parameter is not supplied");
    return;
  }
  if (entry->stateDescription) out.SetDef((this->*entry->stateDescription)(state));
}

void CPathWizardBase::MPropertyHelper(DaValueList& in, DaValueList& out) {
  const CWizardPropertyEntry* entry = FindEntry(in, "CPathWizardBase::MPropertyHelper");
  if (!entry || !entry->helper) return;
  const DaValue shown = (this->*entry->helper)();
  // A helper that yields null, such as a browse dialog without a choice, leaves the output unset.
  if (!IsEmptyReference(shown)) out.SetDef(shown);
}

void CPathWizardBase::MApplyCharacteristics(DaValueList&, DaValueList&) { ApplyCharacteristics(); }
