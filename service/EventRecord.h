// The fields of an event's record, the same for an event file and for the
// reply that lists one event.
#pragma once

#include <cstdint>

#include "service/FieldOptions.h"
#include "service/FieldRecord.h"

namespace qv {

inline constexpr uint16_t kDriveEvent = 100;
inline constexpr uint16_t kTimerEvent = 101;
inline constexpr uint16_t kFileEvent = 102;

struct EventRecordOptions {
  StringListOption jobs{u"-j"};
  StringOption label{u"-label"};
  Int64Option size{u"-size"};
  Int64Option serial{u"-id"};
  StringOption path{u"-path"};
  PeriodOption period{u"-period"};
  DateOption date{u"-d"};
  TimeOption time{u"-t"};
  Int64Option begin{u"-bt"};
  Int64Option last{u"-lt"};
  Int64Option next{u"-nt"};

  // The fields of an event of that kind in the order written; empty for
  // another kind.
  OptionList ForKind(uint16_t kind);
};

}  // namespace qv
