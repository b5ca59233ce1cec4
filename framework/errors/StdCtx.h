// CStdCtx: an error context. One context is current at a time; failures are
// added to it as errors, and while it holds one every further dispatch is
// skipped. Registered contexts form a stack through strong parent links; the
// current-context pointer is weak and owns nothing, so releasing the last
// strong pointer to a context ends it.
#pragma once

#include <cstdint>

#include "framework/core/FuncPtr.h"
#include "framework/core/StdFunc.h"

inline constexpr CID m_bAutoReport("m_bAutoReport");

class CStdError;

class CStdCtx : public CStdFunc {
  QV_DECLARE_CLASS(CStdCtx, CStdFunc)
 public:
  ~CStdCtx() override;

  // Ends the context first, so a context is popped when its last strong
  // reference goes.
  void UnregisterObjectID() override;
  // "m_bAutoReport" is the context's own; other keys go to the parent.
  DaValue GetMember(const DaValue& key) override;
  void LSet(const DaValue& key, const DaValue& value) override;
  // A method run on the current context runs in a fresh child context, so the
  // pending-error gate never blocks adding a further error.
  void Dispatch(DaValueList& in, DaValueList& out) override;

  // The current context, or null when none is (or it is destroyed).
  static CStdCtx* Current();
  // A new, post-constructed context that is not registered.
  static CTTPtr<CStdCtx> Create();
  // Makes the context current; nothing when it is current already.
  static void Register(CStdCtx* context);
  // Ends the context when it is the current one: its parent becomes current,
  // and its errors are shown when its automatic report is on.
  static void Unregister(CStdCtx* context);
  // Takes the error object of the holder's context into `out` (null when it
  // has none) and ends the context; answers `out`.
  static CSPtr& DetachError(const CSPtr& holder, CSPtr& out);

  CStdError* Error() const;
  // Drops the context's errors.
  void ReleaseError() { m_spError.Release(); }
  void SetAutoReport(bool on) { m_bAutoReport = on ? 1 : 0; }

  void MAddError(DaValueList& in, DaValueList& out);

 private:
  CSPtr m_spError;
  CSPtr m_spParent;
  int32_t m_bAutoReport = 0;
};
