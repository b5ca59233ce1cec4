#include <benchmark/benchmark.h>

#include <vector>

#include "framework/containers/UnivMap.h"
#include "framework/core/FuncWEvents.h"
#include "framework/core/Invoke.h"

namespace {

constexpr int kKeyCount = 100000;

// Name keys as the program makes them, spread over the byte-wise order.
const std::vector<CID>& BenchKeys() {
  static const std::vector<CID> keys = [] {
    std::vector<CID> made;
    made.reserve(kKeyCount);
    for (int i = 0; i < kKeyCount; ++i)
      made.emplace_back("PR_Bench_" + std::to_string(i * 7919 % kKeyCount));
    return made;
  }();
  return keys;
}

CSPtr FilledMap() {
  CSPtr map = CreateObjectByClassKey(CUnivMap::ClassKey());
  for (const CID& key : BenchKeys()) map->LSet(key, 1);
  return map;
}

const CID M_OnBench("M_OnBench");

class CBenchSubscriber : public CStdFunc {
  QV_DECLARE_CLASS(CBenchSubscriber, CStdFunc)
 public:
  int64_t m_nCalls = 0;
  void MOnBench(DaValueList&, DaValueList&) { ++m_nCalls; }
};

}  // namespace

QV_REGISTER_CLASS(CBenchSubscriber)
QV_REGISTER_METHOD(CBenchSubscriber, OnBench)

static void BM_MapInsert100k(benchmark::State& state) {
  for (auto _ : state) {
    CSPtr map = FilledMap();
    benchmark::DoNotOptimize(map.Get());
  }
  state.SetItemsProcessed(state.iterations() * kKeyCount);
}
BENCHMARK(BM_MapInsert100k)->Unit(benchmark::kMillisecond);

static void BM_MapLookup100k(benchmark::State& state) {
  CSPtr map = FilledMap();
  auto* keyed = static_cast<CUnivMap*>(map.Get());
  for (auto _ : state)
    for (const CID& key : BenchKeys()) benchmark::DoNotOptimize(keyed->Lookup(key));
  state.SetItemsProcessed(state.iterations() * kKeyCount);
}
BENCHMARK(BM_MapLookup100k)->Unit(benchmark::kMillisecond);

static void BM_MapWalk100k(benchmark::State& state) {
  CSPtr map = FilledMap();
  auto* keyed = static_cast<CUnivMap*>(map.Get());
  for (auto _ : state) {
    CWalkToken walk;
    keyed->TakeWalkToken(walk);
    int64_t sum = 0;
    for (Position position = keyed->GetFirstPosition(); position;)
      sum += keyed->GetNextValue(position).GetInt();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeyCount);
}
BENCHMARK(BM_MapWalk100k)->Unit(benchmark::kMillisecond);

static void BM_FireEventTo10Subscribers(benchmark::State& state) {
  CSPtr source = CreateObjectByClassKey(CFuncWEvents::ClassKey());
  std::vector<CSPtr> subscribers;
  for (int i = 0; i < 10; ++i) {
    subscribers.push_back(CreateObjectByClassKey(CBenchSubscriber::ClassKey()));
    AddEventHandler(source.Get(), M_OnBench, subscribers.back().Get());
  }
  auto* events = static_cast<CFuncWEvents*>(source.Get());
  for (auto _ : state) events->FireEventByKey(M_OnBench);
  state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_FireEventTo10Subscribers);
