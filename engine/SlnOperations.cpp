/*
 * Holds an operation's storage interface until deactivation, which runs the base class's step
 * first.
 */
#include "engine/SlnOperations.h"

void CSlnPhysicalLevelOperation::DeactivateSolution() {
  CSlnSystemOperation::DeactivateSolution();
  m_spPhysicalSystem.SetNull();
}

DaValue CSlnPhysicalLevelOperation::GetPhysicalSystem() const {
  return m_spPhysicalSystem.IsCom() ? m_spPhysicalSystem : DaValue();
}
