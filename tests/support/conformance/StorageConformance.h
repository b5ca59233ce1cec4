// The contract every storage backend keeps towards its clients, as a suite of
// its own that each backend's tests run on their own backend: link the suite's
// library into the test binary and instantiate it there, e.g.
//   INSTANTIATE_TEST_SUITE_P(Drive, StorageConformance,
//                            testing::Values(ConformanceTarget{"Fixed", MakeDrive}),
//                            ConformanceTargetName);
// The maker gets an empty scratch folder and gives a backend whose storage is
// that folder, legs added, no session opened and no lock settings.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <set>
#include <string>

#include "platform/ComPtr.h"
#include "storage/SyncPhysicalSystem.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {

struct ConformanceTarget {
  const char* name;
  std::function<ComPtr<ISyncPhysicalSystem>(const std::string& folder)> make;
  // A storage that applies its changes only when the session closes with
  // commit (AcceptanceChangesPolicy 0): the suite saves and reopens where it
  // reads back what it changed.
  bool appliesChangesAtClose = false;
  // GetItemCharacteristics without an item only answers whether the path is
  // there (the drives): for a missing path that is the not-found failure.
  bool itemIsOptional = false;
  // A storage that offers no GetItemCharacteristics answers E_FAIL for every
  // path and publishes nothing; an item is then there when it can be fetched.
  bool itemIsNotOffered = false;
};

inline void PrintTo(const ConformanceTarget& target, std::ostream* out) { *out << target.name; }

inline std::string ConformanceTargetName(const testing::TestParamInfo<ConformanceTarget>& info) {
  return info.param.name;
}

class StorageConformance : public testing::TestWithParam<ConformanceTarget> {
 protected:
  void SetUp() override;

  void Open();
  // Makes the changes so far visible to reads.
  void Apply();
  ComPtr<ISyncPathAttribute> Path(std::initializer_list<const char*> names);
  std::string Read(ISyncPathAttribute* path);
  static std::string NameOf(ISyncItemCharacteristics* item);
  // The names of the folder's children, "/" after those that are folders;
  // the storage's own metadata folder is left out.
  std::set<std::string> List(ISyncPathAttribute* folder);
  bool Exists(ISyncPathAttribute* path);

  ScratchFolder m_Folder;
  ComPtr<ISyncPhysicalSystem> m_spSystem;
};

}  // namespace qv::test
