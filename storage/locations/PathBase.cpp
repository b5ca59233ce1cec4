/*
 * Supplies the default answers of a leg and the helpers that walk, copy and classify locations. A
 * leg class overrides what it supports; what it leaves alone answers no text, no attribute names
 * and a refused parse. The location helpers accept null and go down through combined locations to
 * the leg that names the storage.
 */
#include "storage/locations/PathBase.h"

#include <utility>

#include "framework/errors/Assert.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "storage/locations/LegKinds.h"

LegAttributeNames::LegAttributeNames(const LegAttributeNames* base,
                                     std::initializer_list<Entry> entries)
    : m_pBase(base), m_Entries(entries) {
  m_Entries.push_back(Entry{NullCID, nullptr});
}

LegAttributeNames::LegAttributeNames(const LegAttributeNames& head,
                                     std::initializer_list<Entry> more)
    : m_pBase(nullptr), m_Entries(head.AllEntries()) {
  // The names of the head are copied flat and without their end marker, which AllEntries leaves
  // out, so this table has one marker, at its very end.
  m_Entries.insert(m_Entries.end(), more);
  m_Entries.push_back(Entry{NullCID, nullptr});
}

std::vector<LegAttributeNames::Entry> LegAttributeNames::AllEntries() const {
  std::vector<Entry> all;
  for (const LegAttributeNames* table = this; table; table = table->m_pBase)
    for (const Entry& entry : table->m_Entries)
      if (entry.name) all.push_back(entry);
  return all;
}

CID LegAttributeNames::MemberOf(std::string_view name) const {
  // The first match wins, so a class's own name hides the same name in a linked table.
  for (const Entry& entry : AllEntries())
    if (name == entry.name) return entry.member;
  return NullCID;
}

int CPathBase::CopyFromOther(CFunc* other) {
  AssignMembers(other);
  // AssignMembers answers 0 even after a failure, so the result is taken from the pending error.
  return HasPendingError() ? 1 : 0;
}

const LegAttributeNames& CPathBase::GetAttributeNameTable() const {
  static const LegAttributeNames names(nullptr, {});
  return names;
}

bool CPathBase::IsSameLeg(CPathBase* other) { return other && other->GetLegKind() == GetLegKind(); }

int CPathBase::AssignMembers(CFunc* other) {
  CopyMembers(other);
  return 0;
}

bool CPathBase::GetAsString(std::string&) { return false; }

void CPathBase::SetValue(const DaValue&) { QV_CHECK(false); }

bool CPathBase::ParseFromString(std::string_view, CUnivList*, CUnivList*, CUnivList*,
                                std::string&) {
  return false;
}

bool CPathBase::RefuseText(std::string why) {
  m_StrParseRefusal = std::move(why);
  return false;
}

CPathBase* PathOf(const DaValue& value) {
  CFunc* object = value.GetPtr();
  return LiveCast<CPathBase>(object);
}

CPathBasePtr CopyOfPath(CPathBase* path) {
  if (!path) return CPathBasePtr();
  return CPathBasePtr(PathOf(DaValue::Duplicate(DaValue(CSPtr(path)))));
}

std::vector<CPathBasePtr> LegsOf(CUnivList* legs) {
  std::vector<CPathBasePtr> found;
  if (!legs) return found;
  for (Position position = legs->GetHeadPosition(); position;)
    found.emplace_back(PathOf(legs->GetNext(position)));
  return found;
}

CPathBase* GetDeviceLegOfPath(CPathBase* path) {
  // A first leg may itself be a location, as in ((drive, name), name), so this goes down until it
  // meets a leg of another kind.
  while (path && path->GetLegKind() == qv::leg::kCombinedPath) {
    CTTPtr<CUnivList> legs = path->GetLegList();
    if (!legs.Peek() || legs.Peek()->GetItemCount() == 0) return nullptr;
    path = PathOf(legs.Peek()->GetHead());
  }
  return path;
}

int32_t GetPathDeviceKind(CPathBase* path) {
  if (!path) return 0;
  CPathBase* leg = GetDeviceLegOfPath(path);
  if (!leg) return 0;
  return leg->IsVirtualLeg() ? leg->GetLegKind() : leg->GetDeviceKind();
}

CTTPtr<CUnivList> CreateTextList(const TextListEntry* entries) {
  CTTPtr<CUnivList> list(CreateObjectByClassKey(CUnivList::ClassKey()));
  if (!list.Peek()) {
    QV_GENERAL_ERROR("CreateTextList");
    return list;
  }
  // A null text becomes an empty string, not a gap, so positions in the list match those in the
  // table.
  for (const TextListEntry* entry = entries; entry && entry->value != -1; ++entry)
    list.Peek()->AddTail(DaValue(NewStringObject(entry->text ? entry->text : "")));
  return list;
}
