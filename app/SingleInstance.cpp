#include "app/SingleInstance.h"

#include <thread>
#include <utility>

#include "framework/errors/ErrorReporting.h"
#include "framework/threads/MessageLoop.h"

namespace {

// How often a later instance looks whether an ending first instance has let
// the block go: it ends in a moment, and nothing signals its end.
constexpr auto kOwnerLook = std::chrono::milliseconds(20);

}  // namespace

CSingleInstance::CSingleInstance() = default;

CSingleInstance::~CSingleInstance() { Close(); }

bool CSingleInstance::CreateInstanceObjects() {
  if (!m_Objects.CreateInstanceObjects()) return false;
  TakeOverBlock();
  return true;
}

CSingleInstance::Handover CSingleInstance::HandOver(const std::string& line,
                                                    std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    switch (Forward(line)) {
      case Forwarded::kTaken:
        return Handover::kTaken;
      case Forwarded::kDropped:
        return Handover::kDropped;
      case Forwarded::kNotTaken:
        break;
    }
    // No live first instance took the line: the one there ends, or never
    // finished its start-up, and its place is this process's once it has
    // let the block go.
    if (m_Objects.TryToOwn()) {
      LockSharedMemory();
      TakeOverBlock();
      return Handover::kFirst;
    }
    if (std::chrono::steady_clock::now() >= deadline) return Handover::kTimedOut;
    std::this_thread::sleep_for(kOwnerLook);
    LockSharedMemory();
  }
}

CSingleInstance::Forwarded CSingleInstance::Forward(const std::string& line) {
  CInstanceSharedBlock block = m_Objects.Block();
  const auto window = static_cast<qv::ProcessId>(block.Window());
  // A window published in a block that was never marked ready belongs to an
  // instance whose start-up failed: it ends without taking lines.
  if (window == 0 || !block.IsReady() || !qv::IsProcessAlive(window)) {
    UnlockSharedMemory();
    return Forwarded::kNotTaken;
  }
  const bool queued = block.Append(line);
  UnlockSharedMemory();
  if (!queued) return Forwarded::kDropped;
  if (SendInstanceMessage(m_Objects.WindowSocketPath(), 0)) return Forwarded::kTaken;
  // Unanswered, or refused by an application that ends: the line is this
  // process's again, unless the window took it out meanwhile.
  LockSharedMemory();
  const bool back = block.TakeBack(line);
  UnlockSharedMemory();
  return back ? Forwarded::kNotTaken : Forwarded::kTaken;
}

void CSingleInstance::TakeOverBlock() {
  CInstanceSharedBlock block = m_Objects.Block();
  // Lines their senders left to an instance that ended without taking them:
  // each sender has counted on its line being taken, so this instance takes it.
  if (block.Size() == CInstanceSharedBlock::kSize)
    for (std::string queued; block.TakeFirst(queued);) m_InheritedLines.push_back(std::move(queued));
  block.Reset();
}

void CSingleInstance::CarryOutInheritedLines() {
  for (const std::string& line : std::exchange(m_InheritedLines, {}))
    SendCommandLineToInstance(line, 0, 0);
}

qv::ProcessId CSingleInstance::PublishedWindow() {
  if (!HasBlock()) return 0;
  LockSharedMemory();
  const uint64_t window = m_Objects.Block().Window();
  UnlockSharedMemory();
  return static_cast<qv::ProcessId>(window);
}

void CSingleInstance::PublishWindow() {
  if (!HasBlock()) return;
  if (!m_spWindow.Peek()) {
    m_spWindow = CTTPtr<CInstanceWindow>(new CInstanceWindow());
    m_spWindow.Peek()->PostConstruct();
  }
  // Published even when the socket cannot be had: later instances then
  // queue their lines, which are carried out with the next message.
  m_spWindow.Peek()->Open(m_Objects.WindowSocketPath(),
                          [this](uint64_t wParam) { return OnCommandLineMessage(wParam); });
  LockSharedMemory();
  m_Objects.Block().SetWindow(static_cast<uint64_t>(qv::CurrentProcessId()));
  UnlockSharedMemory();
}

void CSingleInstance::WithdrawWindow() {
  if (HasBlock()) {
    LockSharedMemory();
    CInstanceSharedBlock block = m_Objects.Block();
    if (block.Window() == static_cast<uint64_t>(qv::CurrentProcessId())) block.SetWindow(0);
    UnlockSharedMemory();
  }
  if (m_spWindow.Peek()) m_spWindow.Peek()->Close();
  m_spWindow.Release();
}

void CSingleInstance::Close() {
  WithdrawWindow();
  // Lines this instance took over and never carried out go to the next one.
  if (HasBlock() && !m_InheritedLines.empty()) {
    LockSharedMemory();
    for (const std::string& line : std::exchange(m_InheritedLines, {})) m_Objects.Block().Append(line);
    UnlockSharedMemory();
  }
  m_Objects.Close();
}

int CSingleInstance::SendCommandLineToInstance(const std::string& line, qv::ProcessId target,
                                               int markReady) {
  if (!HasBlock()) return 0;
  CInstanceSharedBlock block = m_Objects.Block();
  if (markReady == 1) block.SetReady();
  LockSharedMemory();
  const bool queued = block.Append(line);
  const bool ready = block.IsReady();
  const auto window = target ? target : static_cast<qv::ProcessId>(block.Window());
  UnlockSharedMemory();
  if (!queued) return 0;
  if (ready) SendCommandLineMessage(window, static_cast<uint8_t>(markReady));
  return 1;
}

void CSingleInstance::SendCommandLineMessage(qv::ProcessId window, uint8_t wParam) {
  if (window == qv::CurrentProcessId()) {
    // A message to the own window is handled at once, in its own context.
    ScopedReportingContext context;
    OnCommandLineMessage(wParam);
  } else if (window != 0) {
    SendInstanceMessage(m_Objects.WindowSocketPath(), wParam);
  }
}

bool CSingleInstance::OnCommandLineMessage(uint64_t wParam) {
  bool ownLine = wParam != 0;
  for (;;) {
    // A line taken once the end is decided (by a line handled just now, too)
    // would be ended with the application before it ran: it stays queued
    // for its sender to take back.
    if (!ownLine && CMessageLoop::Instance().Queue().IsQuitPosted()) return false;
    std::string line;
    LockSharedMemory();
    const bool taken = HasBlock() && m_Objects.Block().TakeFirst(line);
    UnlockSharedMemory();
    if (!taken) return true;
    if (m_Handler) m_Handler(line, ownLine);
    ownLine = false;
  }
}
