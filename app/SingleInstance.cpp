#include "app/SingleInstance.h"

#include "framework/errors/ErrorReporting.h"

CSingleInstance::CSingleInstance() = default;

CSingleInstance::~CSingleInstance() { Close(); }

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
                          [this](uint64_t wParam) { OnCommandLineMessage(wParam); });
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

void CSingleInstance::OnCommandLineMessage(uint64_t wParam) {
  bool ownLine = wParam != 0;
  for (;;) {
    std::string line;
    LockSharedMemory();
    const bool taken = HasBlock() && m_Objects.Block().TakeFirst(line);
    UnlockSharedMemory();
    if (!taken) return;
    if (m_Handler) m_Handler(line, ownLine);
    ownLine = false;
  }
}
