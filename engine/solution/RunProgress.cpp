/*
 * Turns a growing count of done bytes into a rate and a time left. StartRate sets the base time
 * and byte count and drops the samples, OnDoneBytes adds a timed sample, and the const methods
 * read the clock anew, so the rate sinks while no bytes arrive.
 */
#include "engine/solution/RunProgress.h"

#include <chrono>

namespace qv::job {

uint64_t SteadyRunClock() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() /
                               100);
}

void RunProgress::Start() {
  m_nItemsPlanned = 0;
  m_nItemsDone = 0;
  StartRate(0);
}

void RunProgress::StartRate(uint64_t done) {
  m_nStartDone = done;
  m_nDone = done;
  m_nStartTime = m_Clock();
  m_Samples.clear();
}

void RunProgress::OnDoneBytes(uint64_t done) {
  const uint64_t now = m_Clock();
  m_nDone = done;
  m_Samples.push_back({now, done});
  // Samples before the newest one at or past the window's start are not needed.
  while (m_Samples.size() > 1 && m_Samples[1].time + kRateWindow <= now) m_Samples.pop_front();
}

RunProgress::Sample RunProgress::WindowStart(uint64_t now) const {
  // A run younger than the window counts from its start.
  if (now < m_nStartTime + kRateWindow) return {m_nStartTime, m_nStartDone};
  const uint64_t start = now - kRateWindow;
  uint64_t done = m_nStartDone;
  for (const Sample& sample : m_Samples) {
    // The last sample at or before the window's start counts. With a run begun at 0 s and samples
    // of 10 MB at 1 s and 40 MB at 4 s, a call at 7 s starts at 2 s with 10 MB, giving 30 MB over
    // 5 s, or 6 MB a second.
    if (sample.time > start) break;
    done = sample.done;
  }
  return {start, done};
}

uint64_t RunProgress::BytesPerSecond() const {
  const uint64_t now = m_Clock();
  const Sample start = WindowStart(now);
  const uint64_t elapsed = now - start.time;
  if (elapsed == 0 || m_nDone <= start.done) return 0;
  // The product needs 128 bits: from about 1.8 TB within the window it would overflow 64.
  return static_cast<uint64_t>(static_cast<unsigned __int128>(m_nDone - start.done) * 10'000'000 /
                               elapsed);
}

int64_t RunProgress::SecondsLeft(uint64_t total) const {
  // The work counted is that since the rate's start.
  const uint64_t work = total > m_nStartDone ? total - m_nStartDone : 0;
  const uint64_t done = m_nDone > m_nStartDone ? m_nDone - m_nStartDone : 0;
  if (m_Clock() < m_nStartTime + kEstimateAfter || done * kEstimatePart < work)
    return kUnknown;
  const uint64_t rate = BytesPerSecond();
  if (rate == 0) return kUnknown;
  const uint64_t left = total > m_nDone ? total - m_nDone : 0;
  // Rounds up: 10 bytes left at 4 bytes a second give 3 seconds.
  return static_cast<int64_t>((left + rate - 1) / rate);
}

}  // namespace qv::job
