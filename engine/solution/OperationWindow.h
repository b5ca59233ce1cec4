// How many of a job's operations have their work under way at once. An
// operation that is to start while the window is full waits in line, in the
// order it came, and starts as one under way completes. A first run of
// 20,000 copies then holds the tasks, paths and activity texts of a window of
// copies rather than of all of them at once, while the job's worker still has
// more copies at hand than it is handed ahead. The tasks reach the job's lane
// in the order they would have reached it without the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "framework/core/Func.h"

class CSlnSystemOperation;

namespace qv {

class OperationWindow {
 public:
  explicit OperationWindow(size_t places) : m_nPlaces(places) {}
  OperationWindow(const OperationWindow&) = delete;
  OperationWindow& operator=(const OperationWindow&) = delete;

  // Starts the operation's work now, or once every operation in line before
  // it has started and a place is free.
  void Enter(CSlnSystemOperation& operation);
  // The operation's work under way ended (its task completed, it made none,
  // or the operation went): its place goes to the next in line, and an
  // operation in line that went is dropped from it.
  void Leave(CSlnSystemOperation& operation);
  // A stop took the job's tasks back: those in line never start, and every
  // place is free for the next run.
  void Clear();

  size_t Places() const { return m_nPlaces; }
  size_t UnderWay() const { return m_nUnderWay; }
  size_t InLine() const { return m_InLine.size(); }

 private:
  // Takes a place and starts the work; an operation that made no task gives
  // its place back at once.
  void Start(CSlnSystemOperation& operation);
  void StartThoseInLine();

  size_t m_nPlaces;
  size_t m_nUnderWay = 0;
  // Each stop begins a new generation: a place of an earlier one is no longer counted.
  uint64_t m_nGeneration = 1;
  bool m_bStarting = false;  // StartThoseInLine is under way further up the stack
  std::deque<CWPtr> m_InLine;
};

}  // namespace qv
