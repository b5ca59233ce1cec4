// A user's standing order to the service: when a drive with given
// characteristics comes (100), at the points of a schedule (101), or at the
// next point of a schedule after files changed in a folder (102), run these
// jobs as that user.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service/EventRecord.h"
#include "service/FieldOptions.h"
#include "service/LocalFileTime.h"

namespace qv {

class ServiceEvent {
 public:
  ServiceEvent(int16_t id, std::string user, std::vector<std::u16string> jobs)
      : id_(id), user_(std::move(user)), jobs_(std::move(jobs)) {}
  virtual ~ServiceEvent() = default;
  ServiceEvent(const ServiceEvent&) = delete;
  ServiceEvent& operator=(const ServiceEvent&) = delete;

  int16_t Id() const { return id_; }
  // The owner's account as its decimal uid.
  const std::string& User() const { return user_; }
  const std::vector<std::u16string>& Jobs() const { return jobs_; }

  virtual uint16_t GetKind() const = 0;
  // The event's record; 0 when it does not fit.
  virtual size_t WriteRecord(uint8_t* buffer, size_t capacity) const = 0;

 protected:
  // The options every kind writes first.
  void FillCommon(EventRecordOptions& options) const;

 private:
  int16_t id_;
  std::string user_;
  std::vector<std::u16string> jobs_;
};

class DriveEvent final : public ServiceEvent {
 public:
  // An absent label, or a size or serial of all bits set, matches any drive.
  DriveEvent(int16_t id, std::string user, std::vector<std::u16string> jobs,
             std::optional<std::u16string> label, int64_t size, int64_t serial)
      : ServiceEvent(id, std::move(user), std::move(jobs)),
        label_(std::move(label)),
        size_(size),
        serial_(serial) {}
  uint16_t GetKind() const override { return kDriveEvent; }
  size_t WriteRecord(uint8_t* buffer, size_t capacity) const override;

  const std::optional<std::u16string>& Label() const { return label_; }
  int64_t Size() const { return size_; }
  int64_t Serial() const { return serial_; }

 private:
  std::optional<std::u16string> label_;
  int64_t size_;
  int64_t serial_;
};

// Times are local file times; 0 is not set.
struct Schedule {
  PeriodValue period;
  std::optional<DateValue> date;
  std::optional<TimeValue> time;
  int64_t begin = 0;  // bt
  int64_t last = 0;   // lt
  int64_t next = 0;   // nt
};

class TimerEvent : public ServiceEvent {
 public:
  TimerEvent(int16_t id, std::string user, std::vector<std::u16string> jobs, Schedule schedule)
      : ServiceEvent(id, std::move(user), std::move(jobs)), schedule_(schedule) {}
  uint16_t GetKind() const override { return kTimerEvent; }
  size_t WriteRecord(uint8_t* buffer, size_t capacity) const override;

  // Once, when the event is added: an absent date or time becomes today's or
  // now's; then the begin time and the first next run.
  virtual void Prepare();
  // Moves the last run to now (or to the begin time at first) and computes
  // the next run; false, and the next run kept, for a period it does not know.
  bool ComputeNextRun() { return ComputeNextRunAt(LocalFileTimeNow()); }
  // The run due at `fired` has started: as ComputeNextRun, from the later of
  // that time and now, so the next run comes strictly after the one that
  // fired even when the clock still shows the second before it.
  bool ComputeNextRunAfter(int64_t fired) {
    return ComputeNextRunAt(std::max(fired, LocalFileTimeNow()));
  }
  // Whether the next run already lies in the past (or was never computed).
  bool IsMissed() const;

  const Schedule& GetSchedule() const { return schedule_; }

 protected:
  void FillSchedule(EventRecordOptions& options) const;
  void PrepareBegin();
  bool ComputeNextRunAt(int64_t now);

  Schedule schedule_;
};

class FileEvent final : public TimerEvent {
 public:
  FileEvent(int16_t id, std::string user, std::vector<std::u16string> jobs, std::u16string path,
            Schedule schedule)
      : TimerEvent(id, std::move(user), std::move(jobs), schedule), path_(std::move(path)) {}
  uint16_t GetKind() const override { return kFileEvent; }
  size_t WriteRecord(uint8_t* buffer, size_t capacity) const override;
  // Only the begin time: a run is scheduled when files change.
  void Prepare() override;

  // Schedules the run a period after this change, moving on any run an
  // earlier change had scheduled; false for a period it does not know.
  bool ScheduleRunAfterChange();
  // Forgets a run that changes had scheduled.
  bool ClearPendingRun();
  // Whether changes have scheduled a run that is still ahead.
  bool HasPendingRunAhead() const;

  const std::u16string& Path() const { return path_; }

 private:
  std::u16string path_;
};

// The event a record of that kind describes: 0, 1 for an unknown kind, 13
// when a required field is missing or a value cannot be carried to the
// application.
uint32_t MakeEventFromRecord(int16_t id, const std::string& user, const uint8_t* record,
                             size_t size, uint16_t kind, std::unique_ptr<ServiceEvent>& event);

}  // namespace qv
