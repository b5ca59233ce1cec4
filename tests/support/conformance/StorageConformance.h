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
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ComPtr.h"
#include "storage/SyncPhysicalSystem.h"
#include "tests/support/ScratchFolder.h"

namespace qv::test {

// How a peer misbehaves towards the backend `misbehaving` hands on.
enum class PeerFault {
  kDownloadCutShort,  // a download's reply ends before the length it announced
  kDownloadRefused,   // a download is answered with a failure
  kLookUpRefused,     // a look-up of one item is answered with a failure
};

// What a storage may be unable to do by its nature, and so is not asked.
enum class Clause {
  kPeerFaults,     // a peer that misbehaves: there is none between it and its files
  kListedSize,     // a download held to the size its listing gave
  kFolderMoves,    // a folder moved with what it holds
  kVersions,       // the versions of what a copy replaces, kept in its own folder
  kListsMetadata,  // its own folder listed, where those versions are
  kStops,          // a transfer that ends at a stop
};

struct Unmet {
  Clause clause;
  const char* why;
};

// An open backend whose peer misbehaves, and what keeps the peer so: a
// server of its own, or a change that makes it misbehave, undone when the
// last copy is released.
struct MisbehavingPeer {
  ComPtr<ISyncPhysicalSystem> backend;
  std::shared_ptr<void> peer;
};

// A peer handle that undoes a change once its last copy is released.
std::shared_ptr<void> UndoneOnRelease(std::function<void()> undo);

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
  // Puts a file straight into the storage the maker's backend shows, at the
  // path below its root ("a/b"), for the cases that need more files than
  // are worth writing one by one; null where only the backend can write.
  std::function<void(const std::string& folder, const std::string& path, std::string_view bytes)>
      place{};
  // A backend on the storage the maker served at `folder`, whose peer
  // answers as the fault says the requests about the files of the storage's
  // folder "fault" (where it cannot tell those apart, every request of that
  // kind); no backend, the case failed or skipped as the maker's are, where
  // that peer cannot run.
  std::function<MisbehavingPeer(const std::string& folder, PeerFault fault)> misbehaving{};
  // The clauses the storage cannot meet by its nature, each with why: the
  // cases that need one say so and stop.
  std::vector<Unmet> unmet{};
};

// The `place` of a storage whose files are those of the maker's folder.
void PlaceInServedFolder(const std::string& folder, const std::string& path,
                         std::string_view bytes);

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
  ComPtr<ISyncPathAttribute> Path(std::initializer_list<std::string> names);
  std::string Read(ISyncPathAttribute* path);
  void Write(std::initializer_list<std::string> names, std::string_view bytes);
  static std::string NameOf(ISyncItemCharacteristics* item);
  static uint64_t SizeOf(ISyncItemCharacteristics* item);
  // The names of the folder's children, "/" after those that are folders;
  // the storage's own metadata folder is left out.
  std::set<std::string> List(ISyncPathAttribute* folder);
  std::set<std::string> List(std::initializer_list<std::string> names) {
    return List(Path(names).Get());
  }
  bool Exists(ISyncPathAttribute* path);
  // Why the storage cannot meet the clause; null when it can.
  const char* Unmet(Clause clause) const;

  ScratchFolder m_Folder;
  ComPtr<ISyncPhysicalSystem> m_spSystem;
};

}  // namespace qv::test
