// The variable parts of a location: an environment variable, a special
// folder, and the current date and time. A variable leg stands for the
// location its value names once it is resolved, and for itself before.
#pragma once

#include <cstdint>

#include "platform/CalendarTime.h"
#include "storage/locations/ConnectionMembers.h"
#include "storage/locations/TextLegs.h"

// What the system and shell variable legs share: the name as their text, the
// value it resolved to and the location the value names. Neither value nor
// location is stored: they are worked out whenever the name is set or read.
class CVariableLeg : public WithSecurityLayer<CStringPathLegNoCase> {
 public:
  int CopyFromOther(CFunc* other) override;
  int Deserialize(CReadingContext& context) override;
  const LegAttributeNames& GetAttributeNameTable() const override {
    return SecurityLayerAttributeNames();
  }
  bool IsVariableLeg() const override { return true; }
  // True when it resolved to a single device leg.
  bool IsDeviceLeg() const override;
  // The device kind of the location it resolved to, else its leg kind.
  int32_t GetDeviceKind() const override;
  CTTPtr<CUnivList> GetLegList() override;
  // The value; the name in the leg's own notation while it is not resolved.
  bool GetAsString(std::string& text) override;
  bool GetDisplayString(std::string& text) override;
  // Sets the name and resolves it.
  void SetValue(const DaValue& value) override;
  // The name between the leg's opening and closing characters, then the rest.
  bool ParseFromString(std::string_view text, CUnivList* legList, CUnivList* definedLists,
                       CUnivList* ownDefined, std::string& remainder) override;

  // Works the name out anew.
  void CreateEnvironment(std::string_view name);

  // The location the name resolved to; null while it is not resolved.
  CPathBase* ResolvedPath() const { return m_spResolvedPath.Peek(); }
  void SetResolvedPath(CPathBase* path) { m_spResolvedPath = CPathBasePtr(path); }
  bool IsResolved() const { return m_nResolved != 0; }

 protected:
  virtual char Opening() const = 0;
  virtual char Closing() const = 0;
  // The value of the name; false when there is none.
  virtual bool LookUp(std::string_view name, std::string& value) const = 0;
  virtual const char* Source() const = 0;

 private:
  std::string m_sValue;
  uint32_t m_nResolved = 0;
  CPathBasePtr m_spResolvedPath;
};

// "%NAME%": an environment variable, its name taken exactly as written.
class CSystemVariableLegNoCase : public CVariableLeg {
  QV_DECLARE_CLASS(CSystemVariableLegNoCase, CStringPathLegNoCase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kSystemVariable; }

 protected:
  char Opening() const override { return '%'; }
  char Closing() const override { return '%'; }
  bool LookUp(std::string_view name, std::string& value) const override;
  const char* Source() const override { return "CSystemVariableLegNoCase::CreateEnvironment"; }
};

// "<name>": a special folder of the user or of all users.
class CShellVariableLegNoCase : public CVariableLeg {
  QV_DECLARE_CLASS(CShellVariableLegNoCase, CStringPathLegNoCase)
 public:
  int32_t GetLegKind() const override { return qv::leg::kShellVariable; }
  // Whether the name, in any case, is one of the special folders.
  static bool IsSpecialFolderName(std::string_view name);

 protected:
  char Opening() const override { return '<'; }
  char Closing() const override { return '>'; }
  bool LookUp(std::string_view name, std::string& value) const override;
  const char* Source() const override { return "CShellVariableLegNoCase::CreateEnvironment"; }
};

// The clock of the date and time legs, a file time; tests fix it.
using DateLegClock = uint64_t (*)();
// Answers the clock installed before.
DateLegClock SetDateLegClock(DateLegClock clock);

// The base of the legs that stand for a part of the current date and time:
// no text until refreshed, then the clock's local time in the leg's format.
// Their identity is their kind alone, so a location keeps it from day to day.
class CCurrentDateTimeBaseLegLeg : public CPathBase {
  QV_DECLARE_CLASS(CCurrentDateTimeBaseLegLeg, CPathBase)
 public:
  int CopyFromOther(CFunc* other) override;
  CID GetLegID() override;
  void Refresh() override;
  bool GetAsString(std::string& text) override;
  bool GetDisplayString(std::string& text) override;
  bool IsAttributesDefine() override { return true; }
  // False, with the text of "out_of_range_time", when the clock's time has no
  // local time.
  bool FormatCurrentValue(std::string& text) const;
  virtual const char* GetVariableName() const = 0;

 protected:
  virtual std::string Format(const qv::CalendarTime& now) const = 0;

 private:
  std::string m_sValue;
};

#define QV_DATE_TIME_LEG(Class, Kind, Name)                         \
  class Class : public CCurrentDateTimeBaseLegLeg {                 \
    QV_DECLARE_CLASS(Class, CCurrentDateTimeBaseLegLeg)             \
   public:                                                          \
    int32_t GetLegKind() const override { return qv::leg::Kind; }   \
    const char* GetVariableName() const override { return Name; }   \
                                                                    \
   protected:                                                       \
    std::string Format(const qv::CalendarTime& now) const override; \
  };

QV_DATE_TIME_LEG(CCurrentDateLegNoCase, kCurrentDate, "date")
QV_DATE_TIME_LEG(CCurrentTimeLegNoCase, kCurrentTime, "time")
QV_DATE_TIME_LEG(CCurrentDateTimeLegNoCase, kCurrentDateTime, "datetime")
QV_DATE_TIME_LEG(CCurrentDayLegNoCase, kCurrentDay, "day")
QV_DATE_TIME_LEG(CCurrentMonthLegNoCase, kCurrentMonth, "month")
QV_DATE_TIME_LEG(CCurrentYearLegNoCase, kCurrentYear, "year")

#undef QV_DATE_TIME_LEG
