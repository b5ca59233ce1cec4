// What the archive storage tests share: storages over scratch folders with
// their connection settings on the device leg, file times, and the names of a
// listing.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "attributes/AttributeFactory.h"
#include "attributes/AttributeHelpers.h"
#include "platform/ComPtr.h"
#include "storage/StorageKinds.h"
#include "storage/SyncPhysicalSystem.h"
#include "storage/backend/BackendFactory.h"
#include "tests/storage/local/DriveTestSupport.h"

namespace qv::test {

// Number and text settings of the device leg, by key.
struct LegSettings {
  std::vector<std::pair<CID, uint64_t>> numbers;
  std::vector<std::pair<CID, std::string>> texts;
};

inline ComPtr<ISyncAttributeMap> MembersOf(const LegSettings& settings) {
  ComPtr<ISyncAttributeMap> map;
  EXPECT_TRUE(CreateAttributeMapHolder(map));
  for (const auto& [key, number] : settings.numbers) {
    ComPtr<ISyncAttribute> value;
    EXPECT_EQ(MakeNumberAttribute(key, number, value), S_OK);
    map->SetElement(key, value.Get());
  }
  for (const auto& [key, text] : settings.texts) {
    ComPtr<ISyncAttribute> value;
    EXPECT_EQ(MakeStringAttribute(key, text.c_str(), value), S_OK);
    map->SetElement(key, value.Get());
  }
  return map;
}

// A backend of the type whose one leg is `path` with the settings.
inline ComPtr<ISyncPhysicalSystem> NewStorage(int32_t type, const std::string& path,
                                              const LegSettings& settings) {
  ISyncPhysicalSystem* storage = nullptr;
  EXPECT_EQ(CreatePhysicalSystemByExplicitType(static_cast<uint32_t>(type), &storage), S_OK);
  if (!storage) return {};
  EXPECT_EQ(storage->AddLegToPathDefinition(path.c_str(), MembersOf(settings).Get()), S_OK);
  return ComPtr<ISyncPhysicalSystem>::Adopt(storage);
}

// Seconds since 1970 as the file's modification time.
inline void SetModified(const std::string& path, int64_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

inline std::string NameOf(ISyncItemCharacteristics* item) {
  ComPtr<ISyncAttribute> name;
  std::string text;
  item->GetElement(kItemFileName, name.Out());
  GetStringAttributeText(name.Get(), text);
  return text;
}

inline std::string LocationNameOf(ISyncItemCharacteristics* item) {
  ComPtr<ISyncPathAttribute> location;
  ComPtr<ISyncAttribute> name;
  if (Failed(item->GetLocation(location.Out())) || !location ||
      Failed(location->GetHumanReadableName(name.Out())))
    return "<none>";
  return TextOf(name.Get());
}

inline uint64_t NumberOf(ISyncItemCharacteristics* item, const CID& key) {
  return GetNumberFromMap(item, key);
}

// The items of a folder, in listing order.
inline std::vector<ComPtr<ISyncItemCharacteristics>> ListItems(ISyncPhysicalSystem* storage,
                                                               ISyncPathAttribute* folder) {
  std::vector<ComPtr<ISyncItemCharacteristics>> items;
  SyncFindHandle handle = nullptr;
  ComPtr<ISyncItemCharacteristics> item;
  EXPECT_EQ(storage->FindFirstItem(folder, &handle, item.Out()), S_OK);
  while (item) {
    items.push_back(item);
    EXPECT_EQ(storage->FindNextItem(&handle, item.Out()), S_OK);
  }
  if (handle) {
    EXPECT_EQ(storage->FindCloseItem(handle), S_OK);
  }
  return items;
}

inline ComPtr<ISyncPathAttribute> RootOf(ISyncPhysicalSystem* storage) {
  ComPtr<ISyncPathAttribute> root;
  EXPECT_EQ(storage->GetSpecialPath(kSpecialPathRoot, root.Out()), S_OK);
  return root;
}

// The test name of a case that carries its own.
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

}  // namespace qv::test
