// CSingleInstance: one instance of the application per user. The first
// instance owns the shared block and publishes its window there; a later
// instance appends its command line to the block and pokes the first one
// with message 0x8002, whose window takes the queued lines out and hands each
// to the command-line handler. A line appended before the first instance has
// marked the block ready waits there without a message.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/InstanceObjects.h"
#include "app/InstanceWindow.h"
#include "framework/core/FuncPtr.h"
#include "platform/Process.h"

class CSingleInstance {
 public:
  static constexpr uint32_t kCommandLineMessage = 0x8002;
  // A line and whether it is the instance's own start line.
  using CommandLineHandler = std::function<void(const std::string& line, bool ownLine)>;

  CSingleInstance();
  ~CSingleInstance();
  CSingleInstance(const CSingleInstance&) = delete;
  CSingleInstance& operator=(const CSingleInstance&) = delete;

  void LockSharedMemory() { m_Objects.LockSharedMemory(); }
  void UnlockSharedMemory() { m_Objects.UnlockSharedMemory(); }
  // See CInstanceObjects::CreateInstanceObjects.
  bool CreateInstanceObjects() { return m_Objects.CreateInstanceObjects(); }
  bool HasBlock() const { return m_Objects.HasBlock(); }
  const CInstanceObjects& Objects() const { return m_Objects; }

  void SetCommandLineHandler(CommandLineHandler handler) { m_Handler = std::move(handler); }
  // The window published in the block (the first instance's process), read
  // under the mutex; 0 for none.
  qv::ProcessId PublishedWindow();
  // Starts serving message 0x8002 and publishes this process's window.
  void PublishWindow();
  // Takes this process's window out of the block and stops serving it.
  void WithdrawWindow();
  // Unmaps the block and closes the instance mutexes (the window is withdrawn first).
  void Close();

  // Queues the line and, once the block is ready, sends message 0x8002 with
  // wParam = markReady to the target window, or to the published one when
  // there is no target. Mark-ready 1 first marks the block ready. 1 when the
  // line was queued, 0 when it was dropped whole for want of room.
  int SendCommandLineToInstance(const std::string& line, qv::ProcessId target, int markReady);

  // Message 0x8002: every queued line in turn to the handler, the first with
  // the own-line flag of wParam.
  void OnCommandLineMessage(uint64_t wParam);

 private:
  void SendCommandLineMessage(qv::ProcessId window, uint8_t wParam);

  CInstanceObjects m_Objects;
  CTTPtr<CInstanceWindow> m_spWindow;
  CommandLineHandler m_Handler;
};
