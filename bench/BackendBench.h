// What the backend benchmarks share: a local drive's session, paths below a
// folder, a folder's listing, a tree of folders of files put through
// CopyItem or fetched through GetItem, and the process's peak memory as a
// counter.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "attributes/AttributeHelpers.h"
#include "attributes/ItemCharacteristics.h"
#include "platform/ComPtr.h"
#include "storage/backend/BackendFactory.h"

namespace qv::bench {

inline ComPtr<ISyncPhysicalSystem> OpenDrive(const std::string& folder) {
  ISyncPhysicalSystem* drive = nullptr;
  if (CreatePhysicalSystemByExplicitType(1, &drive) != S_OK) std::abort();
  const auto kept = ComPtr<ISyncPhysicalSystem>::Adopt(drive);
  drive->AddLegToPathDefinition(folder.c_str(), nullptr);
  ComPtr<ISyncItemCharacteristics> root;
  if (Failed(drive->OpenSession(root.Out(), nullptr))) std::abort();
  return kept;
}

inline ComPtr<ISyncPathAttribute> ChildPath(ISyncPhysicalSystem* system, ISyncPathAttribute* parent,
                                            const std::string& name) {
  ComPtr<ISyncAttribute> value;
  MakeStringAttribute(CID(name), name.c_str(), value);
  ComPtr<ISyncPathAttribute> path;
  system->CreatePathAttribute(value.Get(), parent, path.Out());
  return path;
}

// The entries of one folder: their characteristics, in listing order.
inline std::vector<ComPtr<ISyncItemCharacteristics>> ListFolder(ISyncPhysicalSystem* system,
                                                                ISyncPathAttribute* folder) {
  std::vector<ComPtr<ISyncItemCharacteristics>> items;
  SyncFindHandle handle = nullptr;
  ComPtr<ISyncItemCharacteristics> item;
  system->FindFirstItem(folder, &handle, item.Out());
  while (item) {
    items.push_back(item);
    item.Reset();
    system->FindNextItem(&handle, item.Out());
  }
  if (handle) system->FindCloseItem(handle);
  return items;
}

inline std::string NameOf(ISyncItemCharacteristics* item) {
  ComPtr<ISyncAttribute> name;
  std::string text;
  item->GetElement(kItemFileName, name.Out());
  GetStringAttributeText(name.Get(), text);
  return text;
}

// Copies the folders of files below the root of `from` into the new folder
// `name` below the root of `to`; the run aborts when a copy fails.
inline void UploadTree(ISyncPhysicalSystem* from, ISyncPhysicalSystem* to,
                       const std::string& name) {
  ComPtr<ISyncPathAttribute> fromRoot, toRoot;
  from->GetSpecialPath(kSpecialPathRoot, fromRoot.Out());
  to->GetSpecialPath(kSpecialPathRoot, toRoot.Out());
  const auto up = ChildPath(to, toRoot.Get(), name);
  ComPtr<ISyncItemCharacteristics> created;
  to->CreateCollection(from, up.Get(), created.Out());
  for (const auto& folder : ListFolder(from, fromRoot.Get())) {
    ComPtr<ISyncPathAttribute> location;
    folder->GetLocation(location.Out());
    const auto target = ChildPath(to, up.Get(), NameOf(folder.Get()));
    to->CreateCollection(from, target.Get(), created.Out());
    for (const auto& file : ListFolder(from, location.Get())) {
      ComPtr<ISyncPathAttribute> source;
      file->GetLocation(source.Out());
      if (Failed(to->CopyItem(ChildPath(to, target.Get(), NameOf(file.Get())).Get(), from,
                              source.Get(), file.Get(), created.Out())))
        std::abort();
    }
  }
}

// Fetches the folders of files below `name` of `from`'s root into the local
// folder `target`, which exists; the run aborts when a fetch fails.
inline void DownloadTree(ISyncPhysicalSystem* from, const std::string& name,
                         const std::string& target) {
  ComPtr<ISyncPathAttribute> root;
  from->GetSpecialPath(kSpecialPathRoot, root.Out());
  const auto up = ChildPath(from, root.Get(), name);
  for (const auto& folder : ListFolder(from, up.Get())) {
    ComPtr<ISyncPathAttribute> location;
    folder->GetLocation(location.Out());
    const std::string local = target + "/" + NameOf(folder.Get());
    std::filesystem::create_directories(local);
    for (const auto& file : ListFolder(from, location.Get())) {
      ComPtr<ISyncPathAttribute> source;
      file->GetLocation(source.Out());
      if (Failed(from->GetItem(source.Get(), (local + "/" + NameOf(file.Get())).c_str())))
        std::abort();
    }
  }
}

inline void CountPeakMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace qv::bench
