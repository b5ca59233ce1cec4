// The member operations of the standard object, through the descriptors of its
// class chain.
#include "framework/containers/UnivMap.h"
#include "framework/core/Keys.h"
#include "framework/core/MemberDescriptor.h"
#include "framework/core/Serialization.h"
#include "framework/core/StdFunc.h"
#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"

namespace {

// The common lookup for access by key. A value that is no key counts as an unknown member: reading
// then gives the null value, setting does nothing, and the text methods answer 0.
const CMemberDescriptor* DescriptorOf(const CStdFunc* object, const DaValue& key) {
  return key.IsKey() ? FindMemberDescriptor(object->GetMemberTable(), key.GetKey()) : nullptr;
}

// The source's members can be read through this object's descriptors only when
// its class chain holds this object's member table.
bool SharesMemberTables(CFunc* source, const CStdFunc* target) {
  // An object of a derived class passes as source, because its chain reaches the target's table.
  // An object of a base class does not, as it lacks the fields that the target's descriptors would
  // read.
  const auto* standard = dynamic_cast<const CStdFunc*>(source);
  if (!standard) return false;
  for (const CMemberTable* table = standard->GetMemberTable(); table; table = table->m_pBase)
    if (table == target->GetMemberTable()) return true;
  // A target without a table has no registered members to copy, so any standard object will do as
  // source.
  return target->GetMemberTable() == nullptr;
}

}  // namespace

void CStdFunc::InitMembers() {
  ForEachMemberDescriptor(GetMemberTable(), [this](const CID&, const CMemberDescriptor& member) {
    // Flagged members keep what the constructor gave them; the others are set to the starting
    // state of their kind.
    if (!(member.Flags() & MEMBER_KEEP_CONSTRUCTED)) member.Initialise(this);
    return true;
  });
}

DaValue CStdFunc::GetMember(const DaValue& key) {
  const CMemberDescriptor* member = DescriptorOf(this, key);
  return member ? member->Get(this) : DaValue();
}

void CStdFunc::LSet(const DaValue& key, const DaValue& value) {
  // An unknown key is passed over without an error, so loading goes on past a stored entry for
  // which the class has no member.
  if (const CMemberDescriptor* member = DescriptorOf(this, key)) member->Set(this, value);
}

void CStdFunc::CopyMembers(CFunc* other) {
  // The check must come before the walk, since Copy reads the source's fields through this
  // object's accessors.
  if (!QV_CHECK(other != nullptr && SharesMemberTables(other, this))) return;
  ForEachMemberDescriptor(GetMemberTable(),
                          [this, other](const CID&, const CMemberDescriptor& member) {
                            member.Copy(other, this);
                            return true;
                          });
}

int CStdFunc::MemberToText(const CID& key, std::string& text) {
  const CMemberDescriptor* member = DescriptorOf(this, key);
  return member ? member->ToText(this, text) : 0;
}

int CStdFunc::ReadSmartMemberFromString(const CID& key, const std::string& text) {
  const CMemberDescriptor* member = DescriptorOf(this, key);
  return member ? member->FromText(this, text) : 0;
}

DaValue CStdFunc::GetMemberDefault(const CID& memberKey) {
  const CMemberDescriptor* member = DescriptorOf(this, memberKey);
  return member ? member->DefaultValue() : DaValue();
}

DaValue CStdFunc::StoredMemberValue(const CID&, const CMemberDescriptor& member) {
  DaValue value = member.Get(this);
  // A secret without an object goes on as it is, so an unset secret is stored as null and not as a
  // protected empty text.
  if (!member.IsSecret() || !value.IsObject()) return value;
  std::string stored;
  // If the secret cannot be protected, storage gets the null value rather than the plain object.
  if (!member.ToText(this, stored)) return DaValue();
  return DaValue(NewStringObject(stored));
}

int CStdFunc::Serialize(CObjectVisitor& visitor) {
  const bool written = ForEachMemberDescriptor(
      GetMemberTable(), [&](const CID& key, const CMemberDescriptor& member) {
        // A member that is not stored counts as written. A 0 from Visit makes the walk, and with
        // it Serialize, report failure.
        return (member.Flags() & MEMBER_NOT_STORED) ||
               visitor.Visit(StoredMemberValue(key, member), key, this) != 0;
      });
  return written ? 1 : 0;
}

int CStdFunc::DeserializeChildren(CReadingContext&, const DaValue& value, const DaValue& key) {
  CID current;
  // Data stored under a legacy key is set under the current one; a key without such a mapping is
  // used unchanged.
  if (key.IsKey() && MapLegacyKeyID(key.GetKey(), current))
    LSet(current, value);
  else
    LSet(key, value);
  return 1;
}

void CStdFunc::ToMapOfMembers(CSPtr& target) {
  LToMapOfMembersEx(target, 0, 0, SecretMembers::LeaveOut);
}

void CStdFunc::LToMapOfMembersEx(CSPtr& result, uint32_t mask, uint32_t value,
                                 SecretMembers secrets) {
  result.Release();
  ForEachMemberDescriptor(GetMemberTable(), [&](const CID& key, const CMemberDescriptor& member) {
    // Only the bits in mask are compared. With mask 6 and value 2, flags 2 and 3 match and flags 6
    // do not; mask 0, as ToMapOfMembers passes it, matches every member.
    if ((member.Flags() & mask) != (mask & value)) return true;
    if (member.IsSecret() && secrets == SecretMembers::LeaveOut) return true;
    const DaValue listed = StoredMemberValue(key, member);
    if (!listed.IsNotNull()) return true;
    // The map is made at the first member that has something to list, so the result stays null
    // when there is none.
    if (!result) result = CreateObjectByClassKey(CUnivMap::ClassKey());
    if (!result) {
      QV_GENERAL_ERROR("CStdFunc::LToMapOfMembersEx");
      return false;
    }
    result->LSet(key, listed);
    return true;
  });
}
