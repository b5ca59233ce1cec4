/*
 * Runs one thread's loop over three sources of work: queued messages, deferred calls and signalled
 * handles. Run serves the keys kept by nested waits first, then queued messages, and enters
 * RunWaitLoop only while the queue is empty, so deferred calls wait until the queued messages are
 * done. RunNestedWaitLoop works on the same queue and handles for code that has to wait within a
 * call, but leaves the deferred calls alone and puts a quit message back. m_WaitSet and m_Owners
 * share one index, so handles must come and go through the register methods. BetweenPieces lets
 * servers run in the middle of long work.
 */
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
  // The handle goes in before its owner, so a refused handle leaves no owner behind and both lists
  // keep the same length.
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
  // Later owners move down one place, as their handles did: with handles A, B and C, removing B
  // puts C and its owner at index 1.
  m_Owners.erase(m_Owners.begin() + static_cast<std::ptrdiff_t>(*index));
  return 1;
}

int CMessageLoop::PostDeferredInvoke(CFunc* owner, const CID& method) {
  if (!QV_CHECK(owner != nullptr)) return 0;
  m_DeferredCalls.push_back({CWPtr(owner), method});
  return 1;
}

void CMessageLoop::RunDeferredCalls() {
  // Each call runs in a context of its own: its error is shown and the calls
  // after it still run, so owners that wait for their call are never left
  // waiting.
  while (!m_DeferredCalls.empty()) {
    const DeferredCall call = std::move(m_DeferredCalls.front());
    // Taken off the queue before it runs, so a call may post further ones; they go to the back and
    // run in this same loop, before the wait.
    m_DeferredCalls.pop_front();
    ScopedReportingContext context;
    if (IsAliveObject(call.owner.Get())) InvokeNoParams(call.owner.Get(), call.method);
  }
}

void CMessageLoop::NotifyOwner(size_t index) {
  ScopedReportingContext context;
  // A copy, as the method may register or unregister handles, which moves the entries of m_Owners
  // or reallocates them.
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

bool CMessageLoop::CountsAsActivity(const qv::Message& message) {
  switch (message.id) {
    case qv::kPaintMessage:
    case qv::kSystemTimerMessage:
      return false;
    case qv::kMouseMoveMessage:
    case qv::kNonClientMouseMoveMessage: {
      // A move is repeated when its id and lParam equal those of the last move; a change in wParam
      // alone does not make it activity. The same move twice gives true, then false.
      const bool repeated = m_LastMouseMove && m_LastMouseMove->id == message.id &&
                            m_LastMouseMove->lParam == message.lParam;
      m_LastMouseMove = qv::Message{message.id, message.wParam, message.lParam, {}, 0};
      return !repeated;
    }
    default:
      return true;
  }
}

bool CMessageLoop::RunNestedWaitLoop(NestedKeys keys) {
  for (;;) {
    if (m_Queue.IsEmpty()) {
      const qv::WaitResult result = m_WaitSet.Wait();
      if (result.status == qv::WaitStatus::kSignalled) NotifyOwner(result.index);
    }
    while (std::optional<qv::Message> message = m_Queue.TryGet()) {
      if (message->id == qv::kQuitMessage) {
        // The exit code travels in wParam and is posted again unchanged, so that Run or an outer
        // nested wait meets the quit message and ends too.
        m_Queue.PostQuit(static_cast<int>(static_cast<int64_t>(message->wParam)));
        return false;
      }
      if (keys == NestedKeys::kKeepForTheOuterLoop && AcceleratorCode(*message) != 0) {
        m_KeysForTheOuterLoop.push_back(std::move(*message));
        continue;
      }
      // Judged before the dispatch, since a handler that runs a nested wait of its own may change
      // the remembered mouse move.
      const bool activity = CountsAsActivity(*message);
      DispatchMessage(*message);
      if (activity) return true;
    }
  }
}

void CMessageLoop::DispatchMessage(const qv::Message& message) {
  // Acting for the window that posted it, also while its errors are shown.
  const qv::ScopedMessageOrigin origin(message.origin);
  ScopedReportingContext context;
  if (message.call)
    message.call();
  else if (m_MessageHandler)
    m_MessageHandler(message);
}

std::optional<int> CMessageLoop::DispatchNextMessage() {
  std::optional<qv::Message> message = m_Queue.TryGet();
  if (!message) return std::nullopt;
  if (message->id == qv::kQuitMessage) return static_cast<int>(static_cast<int64_t>(message->wParam));
  DispatchMessage(*message);
  return std::nullopt;
}

std::optional<int> CMessageLoop::DispatchMessages() {
  while (!m_Queue.IsEmpty()) {
    if (const std::optional<int> exitCode = DispatchNextMessage()) return exitCode;
  }
  return std::nullopt;
}

std::function<void()> CMessageLoop::AcceleratorOf(const qv::Message& message,
                                                   const AcceleratorLookup& accelerators) {
  const uint32_t code = AcceleratorCode(message);
  if (code == 0 || !accelerators) return {};
  ScopedReportingContext context;
  return accelerators(code);
}

int CMessageLoop::Run(const AcceleratorLookup& accelerators) {
  for (;;) {
    // Keys a nested wait kept came before what is queued now.
    if (!m_KeysForTheOuterLoop.empty()) {
      const qv::Message key = std::move(m_KeysForTheOuterLoop.front());
      m_KeysForTheOuterLoop.pop_front();
      if (const std::function<void()> action = AcceleratorOf(key, accelerators))
        RunAccelerator(key, action);
      else
        DispatchMessage(key);
      continue;
    }
    if (m_Queue.IsEmpty()) {
      RunWaitLoop();
      continue;
    }
    // Every key gets its look-up, also one queued behind other messages: a
    // busy moment must not swallow an accelerator.
    const std::optional<qv::Message> first = m_Queue.Peek();
    if (const std::function<void()> action = AcceleratorOf(*first, accelerators)) {
      // Taken out before the action runs, as a nested wait inside the action would otherwise read
      // the same key from the queue again.
      m_Queue.TryGet();
      RunAccelerator(*first, action);
      continue;
    }
    if (const std::optional<int> exitCode = DispatchNextMessage()) return *exitCode;
  }
}

void CMessageLoop::RunAccelerator(const qv::Message& key, const std::function<void()>& action) {
  const qv::ScopedMessageOrigin origin(key.origin);
  ScopedReportingContext context;
  action();
}

uint64_t CMessageLoop::AddPieceServer(PieceServer server) {
  m_PieceThread = std::this_thread::get_id();
  m_PieceServers.emplace_back(++m_LastPieceServer, std::move(server));
  return m_LastPieceServer;
}

void CMessageLoop::RemovePieceServer(uint64_t number) {
  std::erase_if(m_PieceServers, [number](const auto& entry) { return entry.first == number; });
}

void CMessageLoop::BetweenPieces() {
  if (m_PieceServers.empty() || m_BetweenPieces || std::this_thread::get_id() != m_PieceThread) return;
  const auto now = std::chrono::steady_clock::now();
  // With a length of 10 ms and the last servers done at 100 ms, a call at 105 ms returns here and
  // one at 112 ms goes on. A length of 0 never returns here.
  if (now - m_PieceBegan < m_PieceLength) return;
  m_BetweenPieces = true;
  // Run from a copy: a server may remove itself or another while it runs.
  const std::vector<std::pair<uint64_t, PieceServer>> servers = m_PieceServers;
  for (const auto& [number, server] : servers) {
    ScopedReportingContext context;
    server();
  }
  m_BetweenPieces = false;
  // Read anew, so that the time the servers took does not count towards the next piece.
  m_PieceBegan = std::chrono::steady_clock::now();
}

uint32_t AcceleratorCode(const qv::Message& message) {
  if (message.id != qv::kKeyDownMessage && message.id != qv::kSysKeyDownMessage) return 0;
  const uint64_t modifiers = message.lParam & (qv::kKeyShift | qv::kKeyCtrl | qv::kKeyAlt);
  // Bits of wParam above the low 8 are dropped: 0x141 gives 0x41 before the modifiers are joined
  // in.
  return static_cast<uint32_t>((message.wParam & 0xFF) | modifiers);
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
