// The kinds of members a class can register (see MemberDescriptor.h):
//   QV_REGISTER_MEMBER(CFoo, m_nCount, CInt64Member, 0)
//   QV_REGISTER_MEMBER(CFoo, m_Password, CStringMember, MEMBER_LISTED | MEMBER_SECRET |
//   MEMBER_CREATE_EMPTY) QV_REGISTER_MEMBER(CFoo, m_nRetries, CInt32DefaultMember, 0, 3)
#pragma once

#include "framework/core/MemberDescriptor.h"
#include "framework/values/Utf8Text.h"

template <typename Field>
class CFieldDescriptor : public CMemberDescriptor {
 public:
  using FieldType = Field;
  using Accessor = Field& (*)(CFunc*);
  CFieldDescriptor(Accessor access, uint32_t flags) : CMemberDescriptor(flags), m_pAccess(access) {}

 protected:
  Field& FieldOf(CFunc* object) const { return m_pAccess(object); }

 private:
  Accessor m_pAccess;
};

// Any value.
class CValueMember : public CFieldDescriptor<DaValue> {
 public:
  using CFieldDescriptor::CFieldDescriptor;
  DaValue Get(CFunc* object) const override;
  void Set(CFunc* object, const DaValue& value) const override;
};

// A strong pointer (or a typed pointer over one, whose class it then requires);
// takes only strong references.
class CStrongMember : public CFieldDescriptor<CSPtr> {
 public:
  static constexpr bool kTypedObjects = true;
  using CFieldDescriptor::CFieldDescriptor;
  DaValue Get(CFunc* object) const override;
  void Set(CFunc* object, const DaValue& value) const override;
};

// A weak pointer; takes only weak references.
class CWeakMember : public CFieldDescriptor<CWPtr> {
 public:
  using CFieldDescriptor::CFieldDescriptor;
  DaValue Get(CFunc* object) const override;
  void Set(CFunc* object, const DaValue& value) const override;
};

class CInt64Member : public CFieldDescriptor<int64_t> {
 public:
  using CFieldDescriptor::CFieldDescriptor;
  DaValue Get(CFunc* object) const override;
  void Set(CFunc* object, const DaValue& value) const override;
  int ToText(CFunc* object, std::string& text) const override;
  int FromText(CFunc* object, const std::string& text) const override;
};

// A 32-bit field, read as unsigned; signed or unsigned in the class.
class CInt32Member : public CFieldDescriptor<uint32_t> {
 public:
  using CFieldDescriptor::CFieldDescriptor;
  DaValue Get(CFunc* object) const override;
  void Set(CFunc* object, const DaValue& value) const override;
  int ToText(CFunc* object, std::string& text) const override;
  int FromText(CFunc* object, const std::string& text) const override;
};

class CKeyMember : public CFieldDescriptor<CID> {
 public:
  using CFieldDescriptor::CFieldDescriptor;
  DaValue Get(CFunc* object) const override;
  void Set(CFunc* object, const DaValue& value) const override;
  int ToText(CFunc* object, std::string& text) const override;
  int FromText(CFunc* object, const std::string& text) const override;
};

// The text kinds hold whatever the string entry points make, whatever the field's type.
// A string object. Under MEMBER_SECRET its text form is the protected form, and
// setting it from a string that holds the protected form takes the secret.
class CStringMember : public CStrongMember {
 public:
  static constexpr bool kTypedObjects = false;
  using CStrongMember::CStrongMember;
  void Initialise(CFunc* object) const override;
  void Set(CFunc* object, const DaValue& value) const override;
  int ToText(CFunc* object, std::string& text) const override;
  int FromText(CFunc* object, const std::string& text) const override;
};

class CUtf8StringMember : public CStrongMember {
 public:
  static constexpr bool kTypedObjects = false;
  using CStrongMember::CStrongMember;
  void Initialise(CFunc* object) const override;
  int ToText(CFunc* object, std::string& text) const override;
  int FromText(CFunc* object, const std::string& text) const override;
};

// A UTF-8 text held in the object itself (framework/values/Utf8Text.h): no
// string object per value, as the string kind keeps. Never secret.
class CUtf8TextMember : public CFieldDescriptor<CUtf8Text> {
 public:
  using CFieldDescriptor::CFieldDescriptor;
  void Initialise(CFunc* object) const override;
  void Copy(CFunc* source, CFunc* target) const override;
  DaValue Get(CFunc* object) const override;
  // A UTF-8 string object is taken as the text; any other value leaves none.
  void Set(CFunc* object, const DaValue& value) const override;
  int ToText(CFunc* object, std::string& text) const override;
  int FromText(CFunc* object, const std::string& text) const override;
};

// A byte buffer; its text form is base64 in the "./" alphabet, protected under MEMBER_SECRET.
class CByteBufferMember : public CStrongMember {
 public:
  static constexpr bool kTypedObjects = false;
  using CStrongMember::CStrongMember;
  void Initialise(CFunc* object) const override;
  int ToText(CFunc* object, std::string& text) const override;
  int FromText(CFunc* object, const std::string& text) const override;
};

// A strong pointer that always starts with a new, post-constructed T.
template <typename T>
class CObjectMember : public CStrongMember {
 public:
  using CStrongMember::CStrongMember;
  void Initialise(CFunc* object) const override {
    CSPtr created(new T());
    created->PostConstruct();
    FieldOf(object) = std::move(created);
  }
};

class CInt32DefaultMember : public CInt32Member {
 public:
  CInt32DefaultMember(Accessor access, uint32_t flags, int32_t fallback)
      : CInt32Member(access, flags), m_nDefault(fallback) {}
  void Initialise(CFunc* object) const override;
  DaValue DefaultValue() const override;

 private:
  int32_t m_nDefault;
};

// Initialises as the plain string kind; only its default value is the text.
class CStringDefaultMember : public CStringMember {
 public:
  CStringDefaultMember(Accessor access, uint32_t flags, const char* fallback)
      : CStringMember(access, flags), m_StrDefault(fallback) {}
  DaValue DefaultValue() const override;

 private:
  std::string m_StrDefault;
  // Made on first use: string objects cannot be made while the library loads.
  mutable CSPtr m_pDefault;
};
