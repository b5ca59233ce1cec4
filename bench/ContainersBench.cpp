#include <benchmark/benchmark.h>

#include <map>
#include <vector>

#include "framework/containers/UnivMap.h"
#include "framework/core/FuncWEvents.h"
#include "framework/core/Invoke.h"

namespace {

// Name keys as the program makes them, spread over the byte-wise order: a
// permutation of 0 .. count-1 (7919 is a prime that divides neither count).
std::vector<CID> MakeKeys(int64_t count) {
  std::vector<CID> made;
  made.reserve(count);
  for (int64_t i = 0; i < count; ++i)
    made.emplace_back("PR_Bench_" + std::to_string(i * 7919 % count));
  return made;
}

const std::vector<CID>& BenchKeys(int64_t count) {
  static const std::vector<CID> keys100k = MakeKeys(100000);
  static const std::vector<CID> keys1m = MakeKeys(1000000);
  return count == 100000 ? keys100k : keys1m;
}

CSPtr FilledMap(const std::vector<CID>& keys) {
  CSPtr map = CreateObjectByClassKey(CUnivMap::ClassKey());
  for (const CID& key : keys) map->LSet(key, 1);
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

// The argument is the key count: 100,000 and 1,000,000 side by side show how
// the cost per key grows with the size of the map.
static void BM_MapInsert(benchmark::State& state) {
  const std::vector<CID>& keys = BenchKeys(state.range(0));
  for (auto _ : state) {
    CSPtr map = FilledMap(keys);
    benchmark::DoNotOptimize(map.Get());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapInsert)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The standard ordered map over the same keys in the same order, for scale:
// its cost per key grows with the size the same way when memory, not the
// algorithm, sets the pace.
static void BM_StdMapInsert(benchmark::State& state) {
  const std::vector<CID>& keys = BenchKeys(state.range(0));
  for (auto _ : state) {
    std::map<ValueOrderKey, DaValue> map;
    for (const CID& key : keys) map.emplace(OrderKeyOf(DaValue(key)), DaValue(1));
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StdMapInsert)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_MapLookup(benchmark::State& state) {
  const std::vector<CID>& keys = BenchKeys(state.range(0));
  CSPtr map = FilledMap(keys);
  auto* keyed = static_cast<CUnivMap*>(map.Get());
  for (auto _ : state)
    for (const CID& key : keys) benchmark::DoNotOptimize(keyed->Lookup(key));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapLookup)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_MapWalk(benchmark::State& state) {
  CSPtr map = FilledMap(BenchKeys(state.range(0)));
  auto* keyed = static_cast<CUnivMap*>(map.Get());
  for (auto _ : state) {
    CWalkToken walk;
    keyed->TakeWalkToken(walk);
    int64_t sum = 0;
    for (Position position = keyed->GetFirstPosition(); position;)
      sum += keyed->GetNextValue(position).GetInt();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MapWalk)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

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
