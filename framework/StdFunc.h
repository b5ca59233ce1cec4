// CStdFunc: the base of every registered class. It joins the root object with
// its class key, method map and member table, and dispatches by method key.
#pragma once

#include "framework/ClassRegistry.h"
#include "framework/Func.h"

class CStdFunc : public CFunc {
 public:
  static constexpr const char* ClassName() { return "CStdFunc"; }
  static constexpr CID ClassKey() { return NullCID; }
  static CMethodMap& StaticMethodMap();
  static CMemberTable& StaticMemberTable();

  CID GetRegisteredClassKey() const override { return GetClassKey(); }
  int CopyFromOther(CFunc* other) override;
  void Dispatch(DaValueList& in, DaValueList& out) override;

  virtual CID GetHWType() const;
  virtual void MethodNotFound(DaValueList& in, DaValueList& out);
  virtual const CMethodMap* GetMethodMap() const { return &StaticMethodMap(); }
  virtual const CMemberTable* GetMemberTable() const { return nullptr; }
  virtual DaValue GetMemberDefault(const CID& memberKey);
  virtual void ToMapOfMembers(CSPtr& target);
};
