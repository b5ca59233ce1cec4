// CPathBase: the base of every location and leg. A location is a list of legs;
// its first leg (the device leg) names the storage and carries the members of
// the connection, the legs after it are names and the variable parts of a
// path. Every leg answers its text, its kinds, its identity and a few yes/no
// questions through the operations below, so locations are handled alike
// whatever storage they are on. Locations belong to the user-interface thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "framework/containers/UnivList.h"
#include "framework/core/FuncPtr.h"
#include "framework/core/StdFunc.h"

// The short names under which the page script lists and sets the members of a
// device leg: a class's own names, then those of the table it links to.
class LegAttributeNames {
 public:
  struct Entry {
    CID member;
    const char* name;
  };

  LegAttributeNames(const LegAttributeNames* base, std::initializer_list<Entry> entries);
  // A table of its own that begins with all names of `head`.
  LegAttributeNames(const LegAttributeNames& head, std::initializer_list<Entry> more);

  const LegAttributeNames* Base() const { return m_pBase; }
  // The class's own entries, ended by the null key without a name.
  const std::vector<Entry>& OwnEntries() const { return m_Entries; }
  // Own entries first, then the linked tables'; without the ending entries.
  std::vector<Entry> AllEntries() const;
  // The member a name stands for; the null key for a name the tables lack.
  CID MemberOf(std::string_view name) const;

 private:
  const LegAttributeNames* m_pBase;
  std::vector<Entry> m_Entries;
};

class CPathBase : public CStdFunc {
  QV_DECLARE_CLASS(CPathBase, CStdFunc)
 public:
  // The copy of "M_Copy": the registered members.
  int CopyFromOther(CFunc* other) override;

  virtual const LegAttributeNames& GetAttributeNameTable() const;
  virtual int32_t GetLegKind() const = 0;
  virtual int32_t GetDeviceKind() const { return GetLegKind(); }
  virtual bool IsSameLeg(CPathBase* other);
  // Copies every registered member of the other object; answers 0.
  virtual int AssignMembers(CFunc* other);
  virtual bool IsDeviceLeg() const { return false; }
  virtual bool IsVariableLeg() const { return false; }
  virtual bool IsVirtualLeg() const { return false; }
  virtual bool SupportsSecurityLayer() const { return false; }
  virtual bool IsSecurityLayerOn() const { return false; }
  // False when the leg has no text; the text is then left as it was.
  virtual bool GetAsString(std::string& text);
  virtual bool GetDisplayString(std::string& text) { return GetAsString(text); }
  virtual bool GetAsStringWithoutPrefix(std::string& text) { return GetAsString(text); }
  // Recomputes what depends on the moment.
  virtual void Refresh() {}
  virtual void SetValue(const DaValue& value);
  // What stands before the first leg, and between two legs, of a location
  // whose device leg this is; null for none.
  virtual const char* GetPrefix() const { return nullptr; }
  virtual const char* GetSeparator() const { return "\\"; }
  // Complete enough to be used.
  virtual bool IsAttributesDefine() { return false; }
  virtual CID GetLegID() { return NullCID; }
  // The legs of a location; plain legs have none.
  virtual CTTPtr<CUnivList> GetLegList() { return {}; }
  // Reads this leg from the front of a location text, appends to `ownDefined`
  // the keys of the members the text gave (and may append further legs, each
  // with its own list in `definedLists`), and hands back the rest of the text.
  virtual bool ParseFromString(std::string_view text, CUnivList* legList, CUnivList* definedLists,
                               CUnivList* ownDefined, std::string& remainder);
  // Why ParseFromString refused a text of this leg's kind: which part is
  // wrong. Empty when it refused none, or the text was of another kind.
  const std::string& ParseRefusal() const { return m_StrParseRefusal; }
  // Keeps why the text is refused; answers false, as the refusing parse does.
  bool RefuseText(std::string why);

 private:
  std::string m_StrParseRefusal;
};

using CPathBasePtr = CTTPtr<CPathBase>;

// The leg a value holds, or null.
CPathBase* PathOf(const DaValue& value);
// A copy of the location of its own, legs and members; null for null.
CPathBasePtr CopyOfPath(CPathBase* path);
// The items of a leg list in order; an item that is no leg is a null entry.
std::vector<CPathBasePtr> LegsOf(CUnivList* legs);

// The innermost first leg: locations are entered through their first legs;
// null for an empty location.
CPathBase* GetDeviceLegOfPath(CPathBase* path);
// 0 without a path; else that leg's leg kind when it is virtual, its device kind otherwise.
int32_t GetPathDeviceKind(CPathBase* path);

struct TextListEntry {
  int32_t value;
  const char* text;
};
// A list of new string objects, one per entry up to the one whose value is -1.
CTTPtr<CUnivList> CreateTextList(const TextListEntry* entries);
