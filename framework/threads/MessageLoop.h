// The message loop of the user-interface thread: its message queue, which any
// thread may post to, the deferred calls, and the handles whose owners are told
// "M_OnWin32ObjectSignaled" when they are signalled. Apart from the queue,
// everything here belongs to the user-interface thread and is not locked.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "framework/core/CachedCast.h"
#include "framework/core/Func.h"
#include "framework/errors/ErrorReporting.h"
#include "platform/MessageQueue.h"
#include "platform/WaitSet.h"

inline constexpr CID M_OnWin32ObjectSignaled("M_OnWin32ObjectSignaled");

// An object reached through a weak reference is alive when it is set and is
// not the bare header a destroyed object leaves behind.
inline bool IsAliveObject(const CFunc* object) { return LiveCast<CFunc>(object) != nullptr; }

// The accelerator code of a key message: the low 8 bits of the virtual-key
// code with the modifier bits of the message; 0 for any other message.
uint32_t AcceleratorCode(const qv::Message& message);

class CMessageLoop {
 public:
  // The queue takes the 64th place of the wait.
  static constexpr size_t kMaxHandles = qv::WaitSet::kMaxHandles;
  using MessageHandler = std::function<void(const qv::Message&)>;
  // What an accelerator code runs; empty when the code has none.
  using AcceleratorLookup = std::function<std::function<void()>(uint32_t acceleratorCode)>;

  // The loop of the user-interface thread, which the free functions below use.
  static CMessageLoop& Instance();

  CMessageLoop() = default;
  CMessageLoop(const CMessageLoop&) = delete;
  CMessageLoop& operator=(const CMessageLoop&) = delete;

  qv::MessageQueue& Queue() { return m_Queue; }
  // Receives the queued messages that are not deferred calls (the main window).
  void SetMessageHandler(MessageHandler handler) { m_MessageHandler = std::move(handler); }

  // Appends the handle; the owner is kept as a weak reference. 0 when the
  // owner is null, the set is full or the handle is registered already.
  int RegisterWin32Object(qv::Waitable& handle, CFunc* owner);
  // Removes the handle, moving later ones down; 0 when it is not registered.
  int UnregisterWin32Object(const qv::Waitable& handle);
  size_t RegisteredCount() const { return m_Owners.size(); }
  // Queues a call of the method on the owner for the next pass; 0 for a null owner.
  int PostDeferredInvoke(CFunc* owner, const CID& method);

  // One pass: runs the deferred calls, then waits and serves signalled
  // handles until input arrives.
  void RunWaitLoop();
  // What a nested wait does with the key messages it takes: a modal loop
  // dispatches them; a wait for work the program asked for keeps them for the
  // outer loop's accelerators.
  enum class NestedKeys { kDispatch, kKeepForTheOuterLoop };
  // One step of a modal loop: serves signalled handles (deferred calls wait
  // for the outer loop) and dispatches messages until one that counts as the
  // user's doing has been dispatched. False when the quit message came; it
  // stays queued for the outer loop.
  bool RunNestedWaitLoop(NestedKeys keys = NestedKeys::kDispatch);
  // Dispatches queued messages until the queue is empty; the exit code when
  // the quit message came.
  std::optional<int> DispatchMessages();
  // Runs until the quit message; answers its exit code. Every key message is
  // offered to the accelerators before it would be dispatched, those nested
  // waits kept first.
  int Run(const AcceleratorLookup& accelerators = {});

  // Work that takes one pass long (a run's walk over every item) calls
  // BetweenPieces where it is whole again between two items. Once a piece
  // has taken the piece length, each server runs there, not nested, on the
  // loop's thread, and serves only what is safe in the middle of a pass.
  static constexpr std::chrono::milliseconds kPieceLength{10};
  // 0: the servers run at every call (tests).
  void SetPieceLength(std::chrono::milliseconds length) { m_PieceLength = length; }
  std::chrono::milliseconds PieceLength() const { return m_PieceLength; }
  using PieceServer = std::function<void()>;
  // A number for RemovePieceServer.
  uint64_t AddPieceServer(PieceServer server);
  void RemovePieceServer(uint64_t number);
  void BetweenPieces();
  // Whether a server runs now, between two pieces of a pass.
  bool IsBetweenPieces() const { return m_BetweenPieces; }

 private:
  struct DeferredCall {
    CWPtr owner;
    CID method;
  };

  void RunDeferredCalls();
  // The action of a key message's accelerator; none for another message.
  static std::function<void()> AcceleratorOf(const qv::Message& message,
                                             const AcceleratorLookup& accelerators);
  // The key's action, for the window whose page the key was pressed in.
  static void RunAccelerator(const qv::Message& key, const std::function<void()>& action);
  // The first queued message dispatched; the exit code when it is the quit message.
  std::optional<int> DispatchNextMessage();
  void NotifyOwner(size_t index);
  void DispatchMessage(const qv::Message& message);
  // Repeated mouse moves, paints and system timers do not.
  bool CountsAsActivity(const qv::Message& message);

  qv::MessageQueue m_Queue;
  qv::WaitSet m_WaitSet{&m_Queue};
  std::vector<CWPtr> m_Owners;  // owner of the handle at the same position
  std::deque<DeferredCall> m_DeferredCalls;
  std::deque<qv::Message> m_KeysForTheOuterLoop;
  MessageHandler m_MessageHandler;
  std::optional<qv::Message> m_LastMouseMove;
  std::vector<std::pair<uint64_t, PieceServer>> m_PieceServers;
  uint64_t m_LastPieceServer = 0;
  std::thread::id m_PieceThread;
  std::chrono::steady_clock::time_point m_PieceBegan;
  std::chrono::milliseconds m_PieceLength = kPieceLength;
  bool m_BetweenPieces = false;
};

// The user-interface thread's loop, as every subsystem reaches it.
int RegisterWin32Object(qv::Waitable& handle, CFunc* owner);
int UnregisterWin32Object(const qv::Waitable& handle);
int PostDeferredInvoke(CFunc* owner, const CID& method);
inline void BetweenPieces() { CMessageLoop::Instance().BetweenPieces(); }

// Invokes the method with an input list that holds only its key.
void InvokeNoParams(CFunc* object, const CID& method);
