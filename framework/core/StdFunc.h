// CStdFunc: the base of every registered class. It joins the root object with
// its class key, method map and member table, dispatches by method key, works
// on its members through their descriptors, and answers the generic methods
// "M_ToString", "M_Copy", "M_SetAtKey", "M_GetAtKey", "M_RemoveKey" and
// "M_ToMapOfMembers".
#pragma once

#include "framework/core/ClassRegistry.h"
#include "framework/core/Func.h"

class CStdFunc : public CFunc {
 public:
  static constexpr const char* ClassName() { return "CStdFunc"; }
  static constexpr CID ClassKey() { return NullCID; }
  static CMethodMap& StaticMethodMap();
  static CMemberTable& StaticMemberTable();

  CID GetRegisteredClassKey() const override { return GetClassKey(); }
  void InitMembers() override;
  DaValue GetMember(const DaValue& key) override;
  void LSet(const DaValue& key, const DaValue& value) override;
  void CopyMembers(CFunc* other) override;
  int MemberToText(const CID& key, std::string& text) override;
  int ReadSmartMemberFromString(const CID& key, const std::string& text) override;
  int Serialize(CObjectVisitor& visitor) override;
  int DeserializeChildren(CReadingContext& context, const DaValue& value,
                          const DaValue& key) override;
  int CopyFromOther(CFunc* other) override;
  void Dispatch(DaValueList& in, DaValueList& out) override;

  virtual CID GetHWType() const;
  virtual void MethodNotFound(DaValueList& in, DaValueList& out);
  virtual const CMethodMap* GetMethodMap() const { return &StaticMethodMap(); }
  virtual const CMemberTable* GetMemberTable() const { return nullptr; }
  virtual DaValue GetMemberDefault(const CID& memberKey);
  // The members as a keyed map for display: secrets are left out.
  virtual void ToMapOfMembers(CSPtr& target);

  // How secret members appear in a map of members: left out (display), or as a
  // string holding their protected form (storage).
  enum class SecretMembers { LeaveOut, Protected };
  // A keyed map of the members whose flags AND mask equal mask AND value, with
  // a non-null value; null when there is none.
  void LToMapOfMembersEx(CSPtr& result, uint32_t mask, uint32_t value,
                         SecretMembers secrets = SecretMembers::Protected);
  // A new, post-constructed object of this class.
  CSPtr CreateSameClass();

  void MToString(DaValueList& in, DaValueList& out);
  void MCopy(DaValueList& in, DaValueList& out);
  void MSetAtKey(DaValueList& in, DaValueList& out);
  void MGetAtKey(DaValueList& in, DaValueList& out);
  void MRemoveKey(DaValueList& in, DaValueList& out);
  void MToMapOfMembers(DaValueList& in, DaValueList& out);

 protected:
  // The value a member hands to storage: a secret as its protected form.
  DaValue StoredMemberValue(const CID& key, const CMemberDescriptor& member);
};
