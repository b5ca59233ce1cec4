// CTypeUInt64: a typed value holding an unsigned 64-bit number. It has no
// byte view: its byte operations other than ClearHwBuf are violated checks.
#pragma once

#include "framework/values/HWTypeStd.h"

class CTypeUInt64 : public CHWTypeStd {
  QV_DECLARE_CLASS(CTypeUInt64, CHWTypeStd)

 public:
  CID GetHWType() const override;
  void ClearHwBuf() override { m_nValue = 0; }

  uint64_t Value() const { return m_nValue; }
  void SetValue(uint64_t value) { m_nValue = value; }

 private:
  uint64_t m_nValue = 0;
};
