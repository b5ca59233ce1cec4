// The variable parts of a location: an environment variable, a special
// folder, and the current date and time. A variable leg stands for the
// location its value names once it is resolved, and for itself before.
#pragma once

#include "storage/locations/ConnectionMembers.h"
#include "storage/locations/TextLegs.h"

// What the system and shell variable legs share: the name as their text and
// the location the name resolved to.
class CVariableLeg : public WithSecurityLayer<CStringPathLegNoCase> {
 public:
  int CopyFromOther(CFunc* other) override;
  const LegAttributeNames& GetAttributeNameTable() const override {
    return SecurityLayerAttributeNames();
  }
  bool IsVariableLeg() const override { return true; }
  // The device kind of the location it resolved to, else its leg kind.
  int32_t GetDeviceKind() const override;
  CTTPtr<CUnivList> GetLegList() override;

  // The location the name resolved to; null while it is not resolved.
  CPathBase* ResolvedPath() const { return m_spResolvedPath.Peek(); }
  void SetResolvedPath(CPathBase* path) { m_spResolvedPath = CPathBasePtr(path); }

 private:
  CPathBasePtr m_spResolvedPath;
};

// "%NAME%": an environment variable.
class CSystemVariableLegNoCase : public CVariableLeg {
  QV_DECLARE_CLASS(CSystemVariableLegNoCase, CStringPathLegNoCase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kSystemVariable; }
};

// "<name>": a special folder of the user or of all users.
class CShellVariableLegNoCase : public CVariableLeg {
  QV_DECLARE_CLASS(CShellVariableLegNoCase, CStringPathLegNoCase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kShellVariable; }
};

// The base of the legs that stand for a part of the current date and time;
// their identity is their kind alone.
class CCurrentDateTimeBaseLegLeg : public CPathBase {
  QV_DECLARE_CLASS(CCurrentDateTimeBaseLegLeg, CPathBase)
 public:
  CID GetLegID() override;
};

#define QV_DATE_TIME_LEG(Class, Kind)                             \
  class Class : public CCurrentDateTimeBaseLegLeg {               \
    QV_DECLARE_CLASS(Class, CCurrentDateTimeBaseLegLeg)           \
   public:                                                        \
    int32_t GetLegKind() const override { return qv::leg::Kind; } \
  };

QV_DATE_TIME_LEG(CCurrentDateLegNoCase, kCurrentDate)
QV_DATE_TIME_LEG(CCurrentTimeLegNoCase, kCurrentTime)
QV_DATE_TIME_LEG(CCurrentDateTimeLegNoCase, kCurrentDateTime)
QV_DATE_TIME_LEG(CCurrentDayLegNoCase, kCurrentDay)
QV_DATE_TIME_LEG(CCurrentMonthLegNoCase, kCurrentMonth)
QV_DATE_TIME_LEG(CCurrentYearLegNoCase, kCurrentYear)

#undef QV_DATE_TIME_LEG
