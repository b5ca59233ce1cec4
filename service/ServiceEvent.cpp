/*
 * Converts events to field records and back. Each WriteRecord fills a set of options from the
 * event's fields and builds a record under its own kind; MakeEventFromRecord parses a record into
 * the same options, checks them and creates the matching event. Both directions take their field
 * list from ForKind, so a field has to be listed there to survive the round trip.
 */
#include "service/ServiceEvent.h"

#include <algorithm>

#include "service/FieldRecord.h"

namespace qv {
namespace {

constexpr uint32_t kUnknownKind = 1;
constexpr uint32_t kInvalidData = 13;

// The launcher's command line puts each job in double quotes: a job text
// with a quote or a control character cannot be carried there.
bool CanBeCarried(const std::u16string& job) {
  // Refuses 0x22, everything below 0x20 and 0x7F: a tab (0x09) fails, a space (0x20) passes.
  return std::none_of(job.begin(), job.end(),
                      [](char16_t unit) { return unit == u'"' || unit < 0x20 || unit == 0x7F; });
}

int64_t TimeOrZero(const Int64Option& option) { return option.HasValue() ? option.Value() : 0; }

// An absent date or time stays unset, and TimerEvent::PrepareBegin later fills it from the current
// moment. Absent begin, last and next become 0; a last of 0 makes the next run count from begin
// instead of from now.
Schedule ScheduleOf(const EventRecordOptions& options) {
  Schedule schedule;
  schedule.period = options.period.Value();
  if (options.date.HasValue()) schedule.date = options.date.Value();
  if (options.time.HasValue()) schedule.time = options.time.Value();
  schedule.begin = TimeOrZero(options.begin);
  schedule.last = TimeOrZero(options.last);
  schedule.next = TimeOrZero(options.next);
  return schedule;
}

}  // namespace

void ServiceEvent::FillCommon(EventRecordOptions& options) const { options.jobs.Set(jobs_); }

size_t DriveEvent::WriteRecord(uint8_t* buffer, size_t capacity) const {
  EventRecordOptions options;
  FillCommon(options);
  // The label is left out when there is none, while size and serial are written even if the
  // original request did not give them.
  if (label_) options.label.Set(*label_);
  options.size.Set(size_);
  options.serial.Set(serial_);
  return BuildFieldRecord(kDriveEvent, buffer, capacity, options.ForKind(kDriveEvent));
}

// Shared by timer and file events, whose records differ only in the path.
void TimerEvent::FillSchedule(EventRecordOptions& options) const {
  FillCommon(options);
  options.period.Set(schedule_.period);
  if (schedule_.date) options.date.Set(*schedule_.date);
  if (schedule_.time) options.time.Set(*schedule_.time);
  options.begin.Set(schedule_.begin);
  options.last.Set(schedule_.last);
  options.next.Set(schedule_.next);
}

size_t TimerEvent::WriteRecord(uint8_t* buffer, size_t capacity) const {
  EventRecordOptions options;
  FillSchedule(options);
  return BuildFieldRecord(kTimerEvent, buffer, capacity, options.ForKind(kTimerEvent));
}

size_t FileEvent::WriteRecord(uint8_t* buffer, size_t capacity) const {
  EventRecordOptions options;
  FillSchedule(options);
  options.path.Set(path_);
  return BuildFieldRecord(kFileEvent, buffer, capacity, options.ForKind(kFileEvent));
}

// Returns 0 and sets event only when every check passes; on a refusal event is left as it was. The
// id and user come from the caller, not from the record.
uint32_t MakeEventFromRecord(int16_t id, const std::string& user, const uint8_t* record,
                             size_t size, uint16_t kind, std::unique_ptr<ServiceEvent>& event) {
  EventRecordOptions options;
  // The list refers to the fields of options: parsing through it is what fills the values read
  // below.
  const OptionList fields = options.ForKind(kind);
  if (fields.empty()) return kUnknownKind;
  if (ParseFieldRecord(record, size, kind, fields) == 0) return kInvalidData;
  const auto& jobs = options.jobs.Values();
  // At least one job is needed, and a single job that cannot be carried refuses the whole record.
  if (jobs.empty() || !std::all_of(jobs.begin(), jobs.end(), CanBeCarried)) return kInvalidData;
  switch (kind) {
    case kDriveEvent: {
      // A drive needs at least one mark to be recognised by; any one of the three will do.
      if (!options.label.HasValue() && !options.size.HasValue() && !options.serial.HasValue())
        return kInvalidData;
      std::optional<std::u16string> label;
      if (options.label.HasValue()) label = options.label.Value();
      event = std::make_unique<DriveEvent>(id, user, jobs, std::move(label), options.size.Value(),
                                           options.serial.Value());
      return 0;
    }
    case kTimerEvent:
      // Checked before ScheduleOf, which reads the period without asking whether it is there.
      if (!options.period.HasValue() || !options.period.IsValid()) return kInvalidData;
      event = std::make_unique<TimerEvent>(id, user, jobs, ScheduleOf(options));
      return 0;
    // Kinds without options were turned away above, so what remains is built as a file event: a
    // timer's schedule plus a path.
    default:
      if (!options.path.HasValue() || !options.period.HasValue() || !options.period.IsValid())
        return kInvalidData;
      event = std::make_unique<FileEvent>(id, user, jobs, options.path.Value(), ScheduleOf(options));
      return 0;
  }
}

}  // namespace qv
