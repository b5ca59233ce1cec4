// A backend of a server's location on 127.0.0.1 as the factory makes it, with
// the members the location sets.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "attributes/AttributeFactory.h"
#include "attributes/AttributeHelpers.h"
#include "platform/ComPtr.h"
#include "storage/SyncPhysicalSystem.h"
#include "storage/backend/BackendFactory.h"

namespace qv::test {

struct LocationMembers {
  std::vector<std::pair<CID, uint64_t>> numbers;
  std::vector<std::pair<CID, std::string>> texts;

  // Negative numbers and empty texts stand for members the location leaves out.
  LocationMembers& Number(const CID& key, int64_t value) {
    if (value >= 0) numbers.emplace_back(key, static_cast<uint64_t>(value));
    return *this;
  }
  LocationMembers& Text(const CID& key, const std::string& value) {
    if (!value.empty()) texts.emplace_back(key, value);
    return *this;
  }
};

// The backend of `type` for the server's location with the folder legs below
// it; null when a step fails.
inline ComPtr<ISyncPhysicalSystem> NewServerBackend(uint32_t type,
                                                    const LocationMembers& location,
                                                    std::initializer_list<const char*> folders) {
  ISyncPhysicalSystem* made = nullptr;
  if (Failed(CreatePhysicalSystemByExplicitType(type, &made))) return {};
  auto system = ComPtr<ISyncPhysicalSystem>::Adopt(made);
  ISyncAttributeMap* map = nullptr;
  if (Failed(CreateAttributeMap(&map))) return {};
  const ComPtr<ISyncAttributeMap> members(map);
  for (const auto& [key, value] : location.numbers) {
    ComPtr<ISyncAttribute> attribute;
    if (Failed(MakeNumberAttribute(key, value, attribute)) ||
        Failed(members->SetElement(key, attribute.Get())))
      return {};
  }
  for (const auto& [key, value] : location.texts) {
    ComPtr<ISyncAttribute> attribute;
    if (Failed(MakeStringAttribute(key, value.c_str(), attribute)) ||
        Failed(members->SetElement(key, attribute.Get())))
      return {};
  }
  if (Failed(system->AddLegToPathDefinition("127.0.0.1", members.Get()))) return {};
  for (const char* folder : folders)
    if (Failed(system->AddLegToPathDefinition(folder, nullptr))) return {};
  return system;
}

}  // namespace qv::test
