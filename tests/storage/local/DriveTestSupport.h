// Drive backends over scratch folders, and what the tests ask of them.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "attributes/AttributeFactory.h"
#include "attributes/AttributeHelpers.h"
#include "attributes/CmnPathAttributes.h"
#include "platform/ComPtr.h"
#include "storage/SyncPhysicalSystem.h"
#include "storage/backend/BackendFactory.h"
#include "tests/support/StorageTestSupport.h"

namespace qv::test {

// The label of the storage error the last call on this thread left, empty for none.
inline std::string LastLabel() {
  ComPtr<IErrorInfo> info;
  GetErrorInfo(info.Out());
  const ComPtr<ISyncErrorInfo> sync = QueryAs<ISyncErrorInfo>(info);
  Bstr label;
  if (sync) sync->GetLabel(&label);
  return label.value_or("");
}

inline ComPtr<ISyncPhysicalSystem> NewDrive(int32_t type, const std::string& folder) {
  ISyncPhysicalSystem* drive = nullptr;
  EXPECT_EQ(CreatePhysicalSystemByExplicitType(static_cast<uint32_t>(type), &drive), S_OK);
  EXPECT_EQ(drive->AddLegToPathDefinition(folder.c_str(), nullptr), S_OK);
  // Adopt takes over the reference the factory handed out, so nothing here adds or releases one.
  return ComPtr<ISyncPhysicalSystem>::Adopt(drive);
}

inline void SetNumber(ISyncPhysicalSystem* drive, const CID& key, uint64_t number) {
  const ComPtr<ISyncAttributeMap> map = QueryAs<ISyncAttributeMap>(drive);
  ISyncNumberAttribute* created = nullptr;
  // ASSERT returns from this function, not from the calling test, which then runs on without the
  // number.
  ASSERT_EQ(CreateNumberAttribute(&created, key), S_OK);
  const ComPtr<ISyncNumberAttribute> value(created);
  value->Set(number);
  map->SetElement(key, value.Get());
}

// Builds the path leg by leg, with the path so far as the parent of the next leg. For
// "docs/a.txt", 10 characters long, the first leg ends at 4 and the next starts at 5; no further
// slash is found, so min cuts npos down to 10, and start becomes 11 and ends the loop. An empty
// string still gives one leg with an empty name, not a null path.
inline ComPtr<ISyncPathAttribute> PathOf(ISyncPhysicalSystem* drive, const std::string& relative) {
  ComPtr<ISyncPathAttribute> path;
  size_t start = 0;
  while (start <= relative.size()) {
    const size_t end = std::min(relative.find('/', start), relative.size());
    ComPtr<ISyncAttribute> name;
    const std::string leg = relative.substr(start, end - start);
    EXPECT_EQ(MakeStringAttribute(CID(leg), leg.c_str(), name), S_OK);
    ComPtr<ISyncPathAttribute> child;
    EXPECT_EQ(drive->CreatePathAttribute(name.Get(), path.Get(), child.Out()), S_OK);
    path = child;
    start = end + 1;
  }
  return path;
}

// Whether anything, a dangling link too, is at `path`.
inline bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace qv::test
