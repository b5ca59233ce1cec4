#include "storage/locations/VariableLegs.h"

#include "storage/locations/LegIdentity.h"

int CVariableLeg::CopyFromOther(CFunc* other) {
  const int result = WithSecurityLayer::CopyFromOther(other);
  if (auto* variable = dynamic_cast<CVariableLeg*>(other))
    m_spResolvedPath = variable->m_spResolvedPath;
  return result;
}

int32_t CVariableLeg::GetDeviceKind() const {
  return ResolvedPath() ? ResolvedPath()->GetDeviceKind() : GetLegKind();
}

CTTPtr<CUnivList> CVariableLeg::GetLegList() {
  return ResolvedPath() ? ResolvedPath()->GetLegList() : CTTPtr<CUnivList>();
}

CID CCurrentDateTimeBaseLegLeg::GetLegID() { return qv::LegKindIdentity(GetLegKind()); }
