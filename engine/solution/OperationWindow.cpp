#include "engine/solution/OperationWindow.h"

#include <utility>

#include "engine/solution/SlnOperations.h"
#include "framework/core/CachedCast.h"
#include "framework/errors/ErrorReporting.h"

namespace qv {

void OperationWindow::Enter(CSlnSystemOperation& operation) {
  if (m_nUnderWay < m_nPlaces && m_InLine.empty()) {
    Start(operation);
    return;
  }
  operation.m_bInWindowLine = true;
  m_InLine.emplace_back(&operation);
}

void OperationWindow::Leave(CSlnSystemOperation& operation) {
  operation.m_bInWindowLine = false;
  if (std::exchange(operation.m_nWindowPlace, 0) != m_nGeneration) return;
  if (m_nUnderWay > 0) --m_nUnderWay;
  StartThoseInLine();
}

void OperationWindow::Clear() {
  for (const CWPtr& entry : m_InLine)
    if (auto* operation = LiveCast<CSlnSystemOperation>(entry.Get()))
      operation->m_bInWindowLine = false;
  m_InLine.clear();
  m_nUnderWay = 0;
  ++m_nGeneration;
}

void OperationWindow::Start(CSlnSystemOperation& operation) {
  ++m_nUnderWay;
  operation.m_nWindowPlace = m_nGeneration;
  operation.StartDoingImpl();
  // A task that completed already gave its place back.
  if (!operation.m_ThreadTaskFuncPtr.Peek()) Leave(operation);
}

void OperationWindow::StartThoseInLine() {
  // A start whose work ends at once leaves again; the loop further up goes on.
  if (m_bStarting) return;
  m_bStarting = true;
  while (m_nUnderWay < m_nPlaces && !m_InLine.empty()) {
    const CWPtr next = std::move(m_InLine.front());
    m_InLine.pop_front();
    auto* operation = LiveCast<CSlnSystemOperation>(next.Get());
    // One that went or ended while in line is passed over.
    if (!operation || !std::exchange(operation->m_bInWindowLine, false) ||
        operation->CurrentState() != CSlnBase::kOperationRunning)
      continue;
    const CSPtr hold(operation);
    // Each start is a unit of work of its own, as if it came alone: it
    // neither takes the error of the completion that made room nor leaves it one.
    const ScopedReportingContext start;
    Start(*operation);
  }
  m_bStarting = false;
}

}  // namespace qv
