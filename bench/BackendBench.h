// What the backend benchmarks share: a local drive's session, paths below a
// folder, a folder's listing and the process's peak memory as a counter.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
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

inline void CountPeakMemory(benchmark::State& state) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace qv::bench
