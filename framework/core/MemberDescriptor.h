// Member descriptors: one per registered member of a class, telling where the
// field lies, what kind of value it holds and which flags it carries. Members
// are read and written by key through them.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>

#include "framework/core/ClassRegistry.h"
#include "framework/core/DaValue.h"

// Member flags.
inline constexpr uint32_t MEMBER_CREATE_EMPTY =
    0x1;  // string and buffer kinds start as empty objects
inline constexpr uint32_t MEMBER_NOT_STORED =
    0x2;  // left out of Serialize and container member maps
inline constexpr uint32_t MEMBER_KEEP_CONSTRUCTED =
    0x4;                                        // InitMembers leaves the constructor's value
inline constexpr uint32_t MEMBER_SECRET = 0x8;  // string kinds: stored protected, never rendered
inline constexpr uint32_t MEMBER_LISTED = 0x80000000;  // selected by listings of stored members

class CMemberDescriptor {
 public:
  // Whether a typed pointer field restricts the objects the kind takes.
  static constexpr bool kTypedObjects = false;

  explicit CMemberDescriptor(uint32_t flags) : m_nFlags(flags) {}
  CMemberDescriptor(const CMemberDescriptor&) = delete;
  CMemberDescriptor& operator=(const CMemberDescriptor&) = delete;
  virtual ~CMemberDescriptor() = default;

  // Gives the field its initial value; here the null value.
  virtual void Initialise(CFunc* object) const;
  // Get, duplicate, set: deep along strong references, shallow along weak ones.
  virtual void Copy(CFunc* source, CFunc* target) const;
  virtual DaValue Get(CFunc* object) const = 0;
  // A value of the wrong kind clears the field.
  virtual void Set(CFunc* object, const DaValue& value) const = 0;
  virtual DaValue DefaultValue() const;
  // 1 when the member has a text form and `text` holds it.
  virtual int ToText(CFunc* object, std::string& text) const;
  // 1 when the text was taken.
  virtual int FromText(CFunc* object, const std::string& text) const;

  uint32_t Flags() const { return m_nFlags; }
  bool IsSecret() const { return (m_nFlags & MEMBER_SECRET) != 0; }

  // A member over a typed pointer holds only objects of the pointer's class:
  // setting another clears it, and stored documents offering one are refused.
  bool AcceptsObject(CFunc* object) const { return !m_pIsOfClass || m_pIsOfClass(object); }
  void RequireObjectClass(bool (*isOfClass)(CFunc*)) { m_pIsOfClass = isOfClass; }

 private:
  uint32_t m_nFlags;
  bool (*m_pIsOfClass)(CFunc*) = nullptr;
};

// Calls visit(key, descriptor) for every member along the table chain: the
// table given first, then its bases, each in registration order. A visit that
// answers false ends the walk, and so does the answer false.
template <typename Visit>
bool ForEachMemberDescriptor(const CMemberTable* table, Visit&& visit) {
  for (; table; table = table->m_pBase)
    for (size_t i = 0; i < table->m_Keys.size(); ++i)
      if (table->m_Descriptors[i] && !visit(table->m_Keys[i], *table->m_Descriptors[i]))
        return false;
  return true;
}

// Keeps a descriptor for the life of the program and enters it in the table.
void RegisterMemberDescriptor(CMemberTable& table, const char* name,
                              const CMemberDescriptor* descriptor);

template <typename T, typename H>
class CTTPtr;

namespace qv::detail {

template <typename Field>
struct TypedStrongPointer {
  static constexpr bool kIs = false;
};
template <typename T>
struct TypedStrongPointer<CTTPtr<T, CSPtr>> {
  static constexpr bool kIs = true;
  static bool IsOfClass(CFunc* object) { return dynamic_cast<T*>(object) != nullptr; }
};

template <typename Pointer>
struct MemberPointerParts;
template <typename Class, typename Field>
struct MemberPointerParts<Field Class::*> {
  using ClassType = Class;
  using FieldType = Field;
};

// The field of an object of the registering class as the type its kind works
// on: typed pointers as the plain pointer they derive from, signed 32-bit
// fields as unsigned ones. The field may lie in any base of the class, also
// one that is not a framework object.
template <typename Class, auto FieldPointer, typename Target>
Target& AccessField(CFunc* object) {
  using Parts = MemberPointerParts<decltype(FieldPointer)>;
  auto& field = static_cast<Class*>(object)->*FieldPointer;
  if constexpr (std::is_same_v<typename Parts::FieldType, int32_t> &&
                std::is_same_v<Target, uint32_t>)
    return reinterpret_cast<uint32_t&>(field);
  else
    return field;
}

}  // namespace qv::detail

// Registers `Field` of `Class` under the key `name`, with a kind of
// MemberKinds.h and its flags; kinds with a stored default take it last.
template <typename Kind, typename Class, auto FieldPointer, typename... Default>
void RegisterMember(CMemberTable& table, const char* name, uint32_t flags, Default... defaults) {
  using Target = typename Kind::FieldType;
  using Field = qv::detail::TypedStrongPointer<
      typename qv::detail::MemberPointerParts<decltype(FieldPointer)>::FieldType>;
  auto* descriptor =
      new Kind(&qv::detail::AccessField<Class, FieldPointer, Target>, flags, defaults...);
  if constexpr (Field::kIs && Kind::kTypedObjects)
    descriptor->RequireObjectClass(&Field::IsOfClass);
  RegisterMemberDescriptor(table, name, descriptor);
}

// Under the key of the field's own name.
#define QV_REGISTER_MEMBER(Class, Field, Kind, ...) \
  QV_REGISTER_MEMBER_AS(Class, Field, #Field, Kind, __VA_ARGS__)

// Under another key, as a member keeps the key it was stored under when its
// field changes.
#define QV_REGISTER_MEMBER_AS(Class, Field, Key, Kind, ...)                                      \
  namespace {                                                                                    \
  [[maybe_unused]] const bool QV_CONCAT(QV_CONCAT(g_member_, Class), QV_CONCAT(_, Field)) =      \
      (RegisterMember<Kind, Class, &Class::Field>(Class::StaticMemberTable(), Key, __VA_ARGS__), \
       true);                                                                                    \
  }
