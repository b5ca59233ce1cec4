// Registering a private member. A class that keeps registered state private
// names QV_PRIVATE_MEMBERS_REGISTERED inside its declaration; the source
// registers each such member with QV_REGISTER_PRIVATE_MEMBER, at the place
// among the class's other registrations where its order in the member table
// (and so in stored objects) is kept.
#pragma once

#include "framework/core/ClassRegistry.h"
#include "framework/core/MemberDescriptor.h"

namespace qv::detail {

// One specialisation a member, told apart by a tag of its source file.
template <typename Class, typename Tag>
struct PrivateMemberRegistration;

}  // namespace qv::detail

#define QV_PRIVATE_MEMBERS_REGISTERED \
  template <typename, typename>       \
  friend struct qv::detail::PrivateMemberRegistration;

#define QV_REGISTER_PRIVATE_MEMBER(Class, Field, Kind, ...)                                        \
  namespace {                                                                                      \
  struct QV_CONCAT(QV_CONCAT(PrivateMemberTag_, Class), QV_CONCAT(_, Field));                      \
  }                                                                                                \
  template <>                                                                                      \
  struct qv::detail::PrivateMemberRegistration<                                                    \
      Class, QV_CONCAT(QV_CONCAT(PrivateMemberTag_, Class), QV_CONCAT(_, Field))> {                \
    static bool Register() {                                                                       \
      RegisterMember<Kind, Class, &Class::Field>(Class::StaticMemberTable(), #Field, __VA_ARGS__); \
      return true;                                                                                 \
    }                                                                                              \
  };                                                                                               \
  namespace {                                                                                      \
  [[maybe_unused]] const bool QV_CONCAT(QV_CONCAT(g_member_, Class), QV_CONCAT(_, Field)) =        \
      qv::detail::PrivateMemberRegistration<Class, QV_CONCAT(QV_CONCAT(PrivateMemberTag_, Class),  \
                                                             QV_CONCAT(_, Field))>::Register();    \
  }
