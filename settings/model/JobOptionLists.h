// The five value lists the job options choose from. Each is built once per
// process, on first use, and every caller gets the same list object; the
// global settings release them when the application ends.
#pragma once

#include <span>

#include "framework/containers/UnivList.h"
#include "framework/core/FuncPtr.h"
#include "settings/options/OptionRecord.h"

// A new list of entry nodes, one per record, their captions looked up.
CTTPtr<CUnivList> CreateOptionList(std::span<const COptionRecord> records);

CTTPtr<CUnivList> GetSchedulePeriodList();  // minutes between runs
CTTPtr<CUnivList> GetScheduleDelayList();   // minutes of delay
CTTPtr<CUnivList> GetWarningActionList();
CTTPtr<CUnivList> GetErrorActionList();
CTTPtr<CUnivList> GetRetryCountList();

namespace qv {

void ReleaseJobOptionLists();

}  // namespace qv
