// CHWTypeStd: the base of the typed values, framework objects holding one
// plain value. Each typed value gives a byte view of its value; copying and
// the hexadecimal text form are built on it.
#pragma once

#include <cstdint>

#include "framework/core/StdFunc.h"

class CHWTypeStd : public CStdFunc {
  QV_DECLARE_CLASS(CHWTypeStd, CStdFunc)

 public:
  // The byte view. A class without one takes the violated-check path here:
  // nothing happens, the answer is 0, there is no data and the count is 0.
  virtual void ClearHwBuf();
  virtual uint64_t GetHwBufSize() const;
  virtual void GetHwBuf(const void*& data, uint64_t& size);
  virtual void SetHwBuf(const void* data, uint64_t size);
  virtual int CopyToBuffer(void* target, uint64_t capacity);

  // Appends the source's bytes to this value; failures are reported, and the
  // answer only tells whether an error is pending.
  int CopyFromOther(CFunc* other) override;

  // "PR_StreamCharacteristics" (required) -> "PR_Def": the bytes as upper-case
  // hexadecimal text.
  void MToString(DaValueList& in, DaValueList& out);
  // -> "PR_Def": a new value of the same class holding the same bytes.
};
