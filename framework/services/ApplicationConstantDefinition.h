// CApplicationConstantDefinition: the user's date and time conventions (date
// order and separators), with the regular expression that matches a date and
// time written by them and the mask shown to the user for one. One global
// instance, created on first use.
#pragma once

#include "framework/core/FuncPtr.h"
#include "framework/core/StdFunc.h"
#include "framework/values/DaString.h"
#include "platform/LocalTime.h"

class CApplicationConstantDefinition : public CStdFunc {
  QV_DECLARE_CLASS(CApplicationConstantDefinition, CStdFunc)
 public:
  ~CApplicationConstantDefinition() override;

  // Reads the conventions from the user's locale and builds pattern and mask.
  static void CreateDateTimeStrings(CApplicationConstantDefinition* self);
  // The same from given conventions. A date order other than 0, 1 and 2 is
  // reported and leaves pattern and mask as they were.
  void SetDateTimeStrings(const qv::DateConventions& conventions);

  const qv::DateConventions& Conventions() const { return m_Conventions; }
  // Null until the strings were built.
  CDaString* Pattern() const { return m_spPattern.Peek(); }
  CDaString* Mask() const { return m_spMask.Peek(); }

 private:
  qv::DateConventions m_Conventions;
  CTTPtr<CDaString> m_spPattern;
  CTTPtr<CDaString> m_spMask;
};
