/*
 * Gives the fields that belong to an event's kind; the pointers lead into this object, which must
 * outlive the list.
 */
#include "service/EventRecord.h"

namespace qv {

OptionList EventRecordOptions::ForKind(uint16_t kind) {
  switch (kind) {
    case kDriveEvent:
      return {&jobs, &label, &size, &serial};
    case kTimerEvent:
      return {&jobs, &period, &date, &time, &begin, &last, &next};
    case kFileEvent:
      return {&jobs, &path, &period, &date, &time, &begin, &last, &next};
    default:
      return {};
  }
}

}  // namespace qv
