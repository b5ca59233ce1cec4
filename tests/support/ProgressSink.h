// A storage's progress events as the storage tests watch them.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/ComObject.h"
#include "storage/SyncPhysicalSystem.h"

namespace qv::test {

// Keeps every report as (total, done) and answers it with what `onProgress`
// returns for the bytes done, or with `answer` when no function is set. An
// answer other than 0 asks the storage to stop.
class CProgressSink final : public ComObject<ISyncPhysicalSystemEvents> {
 public:
  HRESULT OnProgress(const uint64_t* total, const uint64_t* done) override {
    reports.emplace_back(*total, *done);
    return onProgress ? onProgress(*done) : answer;
  }
  std::function<HRESULT(uint64_t done)> onProgress;
  HRESULT answer = 0;
  std::vector<std::pair<uint64_t, uint64_t>> reports;
};

// Subscribes the sink to the storage's progress events.
void AdviseProgress(ISyncPhysicalSystem* storage, CProgressSink* sink);

}  // namespace qv::test
