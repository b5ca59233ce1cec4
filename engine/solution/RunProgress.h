// What a user sees of a running job besides its percent: the items done of
// those planned, the rate of the last five seconds and the time left at that
// rate. Fed and read on the user-interface thread.
#pragma once

#include <cstdint>
#include <deque>

namespace qv::job {

// A monotonic clock in units of 100 ns; the tests set their own.
using RunClock = uint64_t (*)();
uint64_t SteadyRunClock();

class RunProgress {
 public:
  static constexpr uint64_t kRateWindow = 5 * 10'000'000;  // five seconds
  static constexpr int64_t kUnknown = -1;
  // An estimate needs a second of work and a hundredth of it done: before,
  // one slow start or one small file gives hours or nothing.
  static constexpr uint64_t kEstimateAfter = 10'000'000;
  static constexpr uint64_t kEstimatePart = 100;

  explicit RunProgress(RunClock clock = SteadyRunClock) : m_Clock(clock) {}

  // A new run: nothing planned or done, the rate measured from now.
  void Start();
  // The copies start with `done` bytes done: the rate and the time left count
  // from now and from them; the items already planned or done stay counted.
  void StartRate(uint64_t done);
  void AddPlannedItem() { ++m_nItemsPlanned; }
  void AddDoneItem() { ++m_nItemsDone; }
  // The job's done bytes changed to `done`.
  void OnDoneBytes(uint64_t done);

  uint64_t ItemsPlanned() const { return m_nItemsPlanned; }
  uint64_t ItemsDone() const { return m_nItemsDone; }
  // Bytes a second over the last five seconds (since the start when it is
  // younger); 0 at the start.
  uint64_t BytesPerSecond() const;
  // Whole seconds until `total` at the current rate; kUnknown without a
  // rate, or before enough was done to tell.
  int64_t SecondsLeft(uint64_t total) const;

 private:
  struct Sample {
    uint64_t time;
    uint64_t done;
  };
  // The done bytes at the window's start, and the window's length.
  Sample WindowStart(uint64_t now) const;

  RunClock m_Clock;
  uint64_t m_nItemsPlanned = 0;
  uint64_t m_nItemsDone = 0;
  uint64_t m_nStartTime = 0;
  uint64_t m_nStartDone = 0;
  uint64_t m_nDone = 0;
  // Oldest first; one sample older than the window is kept as its start.
  std::deque<Sample> m_Samples;
};

}  // namespace qv::job
