#include "framework/core/MemberDescriptor.h"

#include <memory>
#include <vector>

#include "framework/core/SharedConstants.h"
#include "framework/errors/Assert.h"

void CMemberDescriptor::Initialise(CFunc* object) const { Set(object, NullValue); }

void CMemberDescriptor::Copy(CFunc* source, CFunc* target) const {
  if (!QV_CHECK(source && target)) return;
  Set(target, DaValue::Duplicate(Get(source)));
}

DaValue CMemberDescriptor::DefaultValue() const { return DaValue(); }
int CMemberDescriptor::ToText(CFunc*, std::string&) const { return 0; }
int CMemberDescriptor::FromText(CFunc*, const std::string&) const { return 0; }

void RegisterMemberDescriptor(CMemberTable& table, const char* name,
                              const CMemberDescriptor* descriptor) {
  // Descriptors live as long as the program; the list is never destroyed, so
  // tables read during static destruction still find them.
  static auto* descriptors = new std::vector<std::unique_ptr<const CMemberDescriptor>>();
  descriptors->emplace_back(descriptor);
  table.Register(CID(name), descriptor);
}
