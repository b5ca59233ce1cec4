#include "framework/threads/MessageLoop.h"

#include "framework/core/Invoke.h"
#include "framework/errors/Assert.h"

CMessageLoop& CMessageLoop::Instance() {
  // Never destroyed: objects released during static destruction still unregister.
  static CMessageLoop* loop = new CMessageLoop();
  return *loop;
}

int CMessageLoop::RegisterWin32Object(qv::Waitable& handle, CFunc* owner) {
  if (!QV_CHECK(owner != nullptr)) return 0;
  if (!QV_CHECK(m_WaitSet.Add(handle))) return 0;
  m_Owners.emplace_back(owner);
  return 1;
}

int CMessageLoop::UnregisterWin32Object(const qv::Waitable& handle) {
  const auto index = m_WaitSet.IndexOf(handle);
  if (!index) return 0;
  m_WaitSet.Remove(handle);
  // Released after the entry has left the list: the release may end the owner.
  CWPtr owner = std::move(m_Owners[*index]);
  m_Owners.erase(m_Owners.begin() + static_cast<std::ptrdiff_t>(*index));
  return 1;
}

int CMessageLoop::PostDeferredInvoke(CFunc* owner, const CID& method) {
  if (!QV_CHECK(owner != nullptr)) return 0;
  m_DeferredCalls.push_back({CWPtr(owner), method});
  return 1;
}

void CMessageLoop::RunDeferredCalls() {
  if (m_DeferredCalls.empty()) return;
  // An error ends the batch; it is dropped, not shown.
  ScopedReportingContext context;
  while (!m_DeferredCalls.empty()) {
    const DeferredCall call = std::move(m_DeferredCalls.front());
    m_DeferredCalls.pop_front();
    if (IsAliveObject(call.owner.Get())) InvokeNoParams(call.owner.Get(), call.method);
    if (context.HasError()) {
      context.ReleaseError();
      const auto dropped = std::move(m_DeferredCalls);
      m_DeferredCalls.clear();
      return;
    }
  }
}

void CMessageLoop::NotifyOwner(size_t index) {
  ScopedReportingContext context;
  const CWPtr owner = m_Owners[index];
  if (IsAliveObject(owner.Get())) InvokeNoParams(owner.Get(), M_OnWin32ObjectSignaled);
}

void CMessageLoop::RunWaitLoop() {
  for (;;) {
    RunDeferredCalls();
    const qv::WaitResult result = m_WaitSet.Wait();
    switch (result.status) {
      case qv::WaitStatus::kInput:
        return;
      case qv::WaitStatus::kSignalled:
        NotifyOwner(result.index);
        break;
      case qv::WaitStatus::kTimeout:
      case qv::WaitStatus::kFailed:
        AssertFailed(__FILE__, __LINE__);
        break;
    }
  }
}

void CMessageLoop::DispatchMessage(const qv::Message& message) {
  ScopedReportingContext context;
  if (message.call)
    message.call();
  else if (m_MessageHandler)
    m_MessageHandler(message);
}

std::optional<int> CMessageLoop::DispatchMessages() {
  while (std::optional<qv::Message> message = m_Queue.TryGet()) {
    if (message->id == qv::kQuitMessage)
      return static_cast<int>(static_cast<int64_t>(message->wParam));
    DispatchMessage(*message);
  }
  return std::nullopt;
}

int CMessageLoop::Run() {
  for (;;) {
    if (const std::optional<int> exitCode = DispatchMessages()) return *exitCode;
    RunWaitLoop();
  }
}

int RegisterWin32Object(qv::Waitable& handle, CFunc* owner) {
  return CMessageLoop::Instance().RegisterWin32Object(handle, owner);
}

int UnregisterWin32Object(const qv::Waitable& handle) {
  return CMessageLoop::Instance().UnregisterWin32Object(handle);
}

int PostDeferredInvoke(CFunc* owner, const CID& method) {
  return CMessageLoop::Instance().PostDeferredInvoke(owner, method);
}

void InvokeNoParams(CFunc* object, const CID& method) {
  DaValueList in{method};
  InvokeNoResult(object, in);
}
