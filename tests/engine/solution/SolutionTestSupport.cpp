/*
 * Registers creators for the two node classes a solution tree needs in tests, each only if its key
 * has none yet, so repeated calls change nothing; the settings node builds its own settings object
 * when it is constructed.
 */
#include "tests/engine/solution/SolutionTestSupport.h"

#include "engine/solution/SlnRoot.h"
#include "framework/core/MemberKinds.h"

QV_REGISTER_CLASS(CStandInAppSettingsNode)
QV_REGISTER_MEMBER(CStandInAppSettingsNode, m_Settings, CObjectMember<CAppSettings>,
                   MEMBER_NOT_STORED)
QV_REGISTER_CLASS(CStandInProfileRunner)

void CStandInAppSettingsNode::PostConstruct() {
  CSlnBase::PostConstruct();
  // Built here, so a settings node has its settings before anyone looks it up.
  m_Settings = CTTPtr<CAppSettings>(CreateObjectByClassKey(CAppSettings::ClassKey()));
}

namespace qv::test {

void RegisterStandInNodes() {
  if (!FindCreator(C_CSlnAppSettings))
    RegisterClass(C_CSlnAppSettings,
                  [] { return static_cast<CFunc*>(new CStandInAppSettingsNode()); });
  if (!FindCreator(C_CSlnDoProfileSync))
    RegisterClass(C_CSlnDoProfileSync,
                  [] { return static_cast<CFunc*>(new CStandInProfileRunner()); });
}

}  // namespace qv::test
