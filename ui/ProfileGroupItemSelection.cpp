/*
 * Keeps one flag, raised when a selection starts and lowered when it stops; calls do not nest, so
 * one stop ends any number of starts.
 */
#include "ui/ProfileGroupItemSelection.h"

QV_REGISTER_CLASS(CProfileGroupItemSelection)
QV_REGISTER_METHOD(CProfileGroupItemSelection, StartSelection)
QV_REGISTER_METHOD(CProfileGroupItemSelection, StopSelection)

void CProfileGroupItemSelection::MStartSelection(DaValueList&, DaValueList&) {
  InitMembers();
  m_bInSelection = true;
}

void CProfileGroupItemSelection::MStopSelection(DaValueList&, DaValueList&) {
  m_bInSelection = false;
}
