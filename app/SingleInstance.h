// CSingleInstance: one instance of the application per user. The first
// instance owns the shared block and publishes its window there; a later
// instance appends its command line to the block and pokes the first one
// with message 0x8002, whose window takes the queued lines out and hands each
// to the command-line handler. A line appended before the first instance has
// marked the block ready waits there without a message. A line is taken by
// exactly one process: the first instance takes it out of the block, or,
// when that instance ends without taking it, its sender takes it back and
// becomes the first instance once the other has let the block go.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/InstanceObjects.h"
#include "app/InstanceWindow.h"
#include "framework/core/FuncPtr.h"
#include "platform/Process.h"

class CSingleInstance {
 public:
  static constexpr uint32_t kCommandLineMessage = 0x8002;
  // How long a later instance waits for an ending first instance to let the
  // block go.
  static constexpr std::chrono::seconds kTakeOverLimit{60};
  // A line and whether it is the instance's own start line.
  using CommandLineHandler = std::function<void(const std::string& line, bool ownLine)>;

  CSingleInstance();
  ~CSingleInstance();
  CSingleInstance(const CSingleInstance&) = delete;
  CSingleInstance& operator=(const CSingleInstance&) = delete;

  void LockSharedMemory() { m_Objects.LockSharedMemory(); }
  void UnlockSharedMemory() { m_Objects.UnlockSharedMemory(); }
  // See CInstanceObjects::CreateInstanceObjects; the first instance empties
  // the block, keeping the lines queued in it for after its own.
  bool CreateInstanceObjects();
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

  // What became of a line a later instance handed over.
  enum class Handover {
    kTaken,     // a live first instance took it
    kDropped,   // the block had no room for it
    kFirst,     // none took it: this process is the first instance now
    kTimedOut,  // the first instance kept the block, ending, past the limit
  };
  // For a process that is not the first instance (CreateInstanceObjects
  // answered false) and holds the shared-memory mutex: hands the line to the
  // first instance. When none takes it, it waits for the instance that ends
  // to let the block go and takes its place, holding the mutex again as a
  // first instance that starts; the lines left queued then are carried out
  // after its own (CarryOutInheritedLines).
  Handover HandOver(const std::string& line, std::chrono::milliseconds limit = kTakeOverLimit);
  // After the own line: the lines the instance taken over from left queued.
  void CarryOutInheritedLines();

  // Queues the line and, once the block is ready, sends message 0x8002 with
  // wParam = markReady to the target window, or to the published one when
  // there is no target. Mark-ready 1 first marks the block ready. 1 when the
  // line was queued, 0 when it was dropped whole for want of room.
  int SendCommandLineToInstance(const std::string& line, qv::ProcessId target, int markReady);

  // Message 0x8002: every queued line in turn to the handler, the first with
  // the own-line flag of wParam. An application that ends takes no more
  // lines of other instances: false, the lines left queued for their senders.
  bool OnCommandLineMessage(uint64_t wParam);

 private:
  enum class Forwarded { kTaken, kDropped, kNotTaken };
  // Queues the line for the published window and pokes it; a line the window
  // did not take is taken back. Called holding the mutex, which it releases.
  Forwarded Forward(const std::string& line);
  // Owns the block: the lines queued in it are kept for later, and the block
  // is emptied for this instance. Called holding the mutex.
  void TakeOverBlock();
  void SendCommandLineMessage(qv::ProcessId window, uint8_t wParam);

  CInstanceObjects m_Objects;
  CTTPtr<CInstanceWindow> m_spWindow;
  CommandLineHandler m_Handler;
  std::vector<std::string> m_InheritedLines;
};
