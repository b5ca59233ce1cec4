/*
 * Turns constant tables of option records into lists of option nodes and shares five of those
 * lists across the process. Each getter pairs a slot with its table and goes through SharedList,
 * which calls CreateOptionList while the slot is empty and afterwards hands out the stored list.
 * ReleaseJobOptionLists empties the slots again, so a getter called after it would build a new
 * list.
 */
#include "settings/model/JobOptionLists.h"

#include <array>

#include "framework/core/ClassRegistry.h"
#include "framework/errors/Assert.h"
#include "settings/options/OptionNode.h"

namespace {

constexpr int32_t kSchedulePage = 2;
constexpr int32_t kErrorsPage = 5;

// Fills in what the tables have in common: the list entry type and no description.
constexpr COptionRecord Entry(const char* name, const CID& nodeClass, const char* captionKey,
                              const char* value, int32_t page) {
  return {name, nodeClass, qv::kNodeTypeListEntry, CID(captionKey), NullCID, value, page};
}

// The number serves as both name and value. The entry captioned "hour" is therefore named "60",
// and a lookup by name has to use "60" too.
constexpr COptionRecord Minutes(const char* captionKey, const char* minutes) {
  return Entry(minutes, C_CIntOptionNode, captionKey, minutes, kSchedulePage);
}

// Longer periods are converted to minutes: a day is 24 * 60 = 1440, a week 7 * 1440 = 10080, and a
// month counts as 30 days, 30 * 1440 = 43200.
constexpr COptionRecord kSchedulePeriods[] = {
    Minutes("1_min", "1"),    Minutes("2_min", "2"),     Minutes("5_min", "5"),
    Minutes("10_min", "10"),  Minutes("30_min", "30"),   Minutes("hour", "60"),
    Minutes("3_hour", "180"), Minutes("6_hour", "360"),  Minutes("day", "1440"),
    Minutes("week", "10080"), Minutes("month", "43200"),
};

constexpr COptionRecord kScheduleDelays[] = {
    Minutes("0_min", "0"),   Minutes("1_min", "1"),   Minutes("3_min", "3"),
    Minutes("5_min", "5"),   Minutes("10_min", "10"), Minutes("15_min", "15"),
    Minutes("20_min", "20"), Minutes("25_min", "25"), Minutes("30_min", "30"),
    Minutes("45_min", "45"), Minutes("hour", "60"),
};

// The numbers have a meaning only within their own list: "2" is Ignore here but Skip among the
// error actions, and "3" is Exclude here but AutoRetry there.
constexpr COptionRecord kWarningActions[] = {
    Entry("Cancel", C_COptionNode, "button_stop", "0", kErrorsPage),
    Entry("Stop", C_COptionNode, "option_stop", "1", kErrorsPage),
    Entry("Ignore", C_COptionNode, "option_ignore", "2", kErrorsPage),
    Entry("Exclude", C_COptionNode, "COMMAND_EXCLUDE", "3", kErrorsPage),
};

constexpr COptionRecord kErrorActions[] = {
    Entry("Cancel", C_COptionNode, "button_stop", "0", kErrorsPage),
    Entry("Stop", C_COptionNode, "option_stop", "1", kErrorsPage),
    Entry("Skip", C_COptionNode, "option_skip", "2", kErrorsPage),
    Entry("AutoRetry", C_COptionNode, "option_auto_retry", "3", kErrorsPage),
};

// The value is the count itself except for "-1", which means no limit, so code that compares
// counts must test for it first.
constexpr COptionRecord kRetryCounts[] = {
    Entry("DoNotRetry", C_CIntOptionNode, "option_not_retry", "0", kErrorsPage),
    Entry("1", C_CIntOptionNode, "1_auto_retry", "1", kErrorsPage),
    Entry("2", C_CIntOptionNode, "2_auto_retry", "2", kErrorsPage),
    Entry("3", C_CIntOptionNode, "3_auto_retry", "3", kErrorsPage),
    Entry("5", C_CIntOptionNode, "5_auto_retry", "5", kErrorsPage),
    Entry("10", C_CIntOptionNode, "10_auto_retry", "10", kErrorsPage),
    Entry("50", C_CIntOptionNode, "50_auto_retry", "50", kErrorsPage),
    Entry("100", C_CIntOptionNode, "100_auto_retry", "100", kErrorsPage),
    Entry("Unlimited", C_CIntOptionNode, "option_unlimited", "-1", kErrorsPage),
};

// Indexes into the array of shared lists. The count has to stay last because it sizes that array.
enum SharedList {
  kPeriods,
  kDelays,
  kWarningActionsList,
  kErrorActionsList,
  kRetryCountsList,
  kSharedListCount
};

// Never destroyed with the library's statics: the lists go when the global
// settings release them, while the framework that frees them still stands.
std::array<CTTPtr<CUnivList>, kSharedListCount>& SharedLists() {
  static auto* lists = new std::array<CTTPtr<CUnivList>, kSharedListCount>();
  return *lists;
}

// The records matter only while the slot is empty, so a slot must be used with the same table at
// each call. If the list could not be created the slot stays empty and the next call tries again.
CTTPtr<CUnivList> SharedList(SharedList which, std::span<const COptionRecord> records) {
  CTTPtr<CUnivList>& slot = SharedLists()[which];
  if (!slot.Peek()) slot = CreateOptionList(records);
  return slot;
}

}  // namespace

// Gives a null pointer when the list itself cannot be created. A record whose node cannot be
// created is left out, so the list can be shorter than the table. The page of a record is not used
// here.
CTTPtr<CUnivList> CreateOptionList(std::span<const COptionRecord> records) {
  CTTPtr<CUnivList> list(CreateObjectByClassKey(CUnivList::ClassKey()));
  if (!QV_CHECK(list.Peek() != nullptr)) return list;
  for (const COptionRecord& record : records) {
    const COptionNodePtr entry(CreateObjectByClassKey(record.nodeClass));
    COptionNode* node = entry.Peek();
    if (!QV_CHECK(node != nullptr)) continue;
    node->SetName(record.name);
    node->m_nNodeType = record.nodeType;
    node->SetValue(record.defaultValue);
    node->m_cidCaption = record.captionKey;
    node->m_cidDescription = record.descriptionKey;
    // Has to follow the two keys, since the texts are looked up from them.
    node->LocalizeRecursive();
    list->AddTail(DaValue::Strong(node));
  }
  return list;
}

CTTPtr<CUnivList> GetSchedulePeriodList() { return SharedList(kPeriods, kSchedulePeriods); }
CTTPtr<CUnivList> GetScheduleDelayList() { return SharedList(kDelays, kScheduleDelays); }
CTTPtr<CUnivList> GetWarningActionList() {
  return SharedList(kWarningActionsList, kWarningActions);
}
CTTPtr<CUnivList> GetErrorActionList() { return SharedList(kErrorActionsList, kErrorActions); }
CTTPtr<CUnivList> GetRetryCountList() { return SharedList(kRetryCountsList, kRetryCounts); }

namespace qv {

// Only the slots are cleared; the array itself stays usable.
void ReleaseJobOptionLists() {
  for (CTTPtr<CUnivList>& list : SharedLists()) list = CTTPtr<CUnivList>();
}

}  // namespace qv
