/*
 * Brings the progress of a storage call to the task that runs it and on to the task's owner. The
 * subscription connects a sink, the sink forwards events to its target, and TaskProgressShare
 * keeps the latest published values and signals the owner.
 */
#include "engine/operations/ItemProgressSink.h"

namespace qv {

HRESULT CItemProgressSink::OnProgressEvent(const uint64_t* total, const uint64_t* done) {
  // Loaded once, so the null test and the call use the same pointer even if Disconnect comes
  // between them.
  IItemProgressTarget* target = m_pTarget.load();
  if (!target || !total || !done) return 0;
  return target->OnStorageProgress(*total, *done);
}

ScopedProgressSubscription::ScopedProgressSubscription(ISyncPhysicalSystem* storage,
                                                       IItemProgressTarget& target) {
  const ComPtr<IConnectionPointContainer> container = QueryAs<IConnectionPointContainer>(storage);
  if (!container ||
      Failed(container->FindConnectionPoint(IID_ISyncPhysicalSystemEvents, m_spPoint.Out())) ||
      !m_spPoint)
    return;
  m_spSink = ComPtr<CItemProgressSink>(NewComObject<CItemProgressSink>(&target));
  if (!m_spSink || Failed(m_spPoint->Advise(static_cast<ISyncPhysicalSystemEvents*>(m_spSink.Get()),
                                            &m_nCookie)))
    m_nCookie = 0;
}

ScopedProgressSubscription::~ScopedProgressSubscription() {
  if (m_spSink) m_spSink->Disconnect();
  if (m_nCookie) m_spPoint->Unadvise(m_nCookie);
}

void TaskProgressShare::Publish(uint32_t percent, uint64_t done) {
  {
    const std::lock_guard<std::mutex> hold(Lock());
    // After 41 percent, another 41 changes nothing, not even the byte count; a first event at 0
    // percent is dropped too.
    if (percent <= m_nPercent) return;
    m_nPercent = percent;
    m_nDone = done;
  }
  // Signalled after the lock is released, so the woken owner need not wait for it.
  if (m_Task.HasProgressEvent()) m_Task.SignalProgress();
}

uint32_t TaskProgressShare::Percent() const {
  const std::lock_guard<std::mutex> hold(Lock());
  return m_nPercent;
}

uint64_t TaskProgressShare::Done() const {
  const std::lock_guard<std::mutex> hold(Lock());
  return m_nDone;
}

uint32_t WholePercent(uint64_t total, uint64_t done) {
  if (total == 0) return 100;
  // The product is made in 128 bits, as done * 100 can overflow 64. The division rounds down: 199
  // of 200 gives 99.
  const unsigned __int128 percent = static_cast<unsigned __int128>(done) * 100 / total;
  return percent > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(percent);
}

}  // namespace qv
