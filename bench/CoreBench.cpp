/*
 * Times the object framework's basic operations: making a key from a name, finding a key in a
 * parameter list, and invoking a method by key on an object created from its class key. A plain
 * virtual call does the same addition beside the last one, so the gap between the two shows what
 * building the lists and dispatching cost. Both feed the masked sum back in as the next left
 * operand, so each call has to wait for the one before.
 */
#include <benchmark/benchmark.h>

#include "framework/core/Invoke.h"
#include "framework/core/StdFunc.h"
#include "framework/errors/ErrorReporting.h"

namespace {

const CID PR_Left("PR_Left"), PR_Right("PR_Right"), M_Add("M_Add");

class CBenchBase : public CStdFunc {
  QV_DECLARE_CLASS(CBenchBase, CStdFunc)
 public:
  void MAdd(DaValueList& in, DaValueList& out) {
    out.SetDef(in.GetByKey(PR_Left).GetInt() + in.GetByKey(PR_Right).GetInt());
  }
};

// Two maps deep: the handler is found in the base's map.
class CBenchLeaf : public CBenchBase {
  QV_DECLARE_CLASS(CBenchLeaf, CBenchBase)
};

struct PlainBase {
  virtual ~PlainBase() = default;
  virtual int64_t Add(int64_t left, int64_t right) = 0;
};
struct PlainLeaf final : PlainBase {
  int64_t Add(int64_t left, int64_t right) override { return left + right; }
};

}  // namespace

QV_REGISTER_CLASS(CBenchLeaf)
QV_REGISTER_METHOD(CBenchBase, Add)

static void BM_KeyFromName(benchmark::State& state) {
  std::string name = "M_AddEventHandler";
  for (auto _ : state) {
    benchmark::DoNotOptimize(name);
    benchmark::DoNotOptimize(CID(name));
  }
}
BENCHMARK(BM_KeyFromName);

static void BM_ListLookup(benchmark::State& state) {
  DaValueList in{CID("PR_A"), 1, CID("PR_B"), 2, CID("PR_C"), 3, PR_Right, 4, M_Add};
  for (auto _ : state) benchmark::DoNotOptimize(in.GetByKey(PR_Right));
}
BENCHMARK(BM_ListLookup);

static void BM_InvokeRoundTrip(benchmark::State& state) {
  ScopedErrorContext context;
  CSPtr object = CreateObjectByClassKey(CBenchLeaf::ClassKey());
  int64_t left = 1;
  for (auto _ : state) {
    DaValueList in{PR_Left, left, PR_Right, 2, M_Add};
    DaValueList out;
    Invoke(object, in, out);
    benchmark::DoNotOptimize(left = out.GetByKey(PR_Def).GetInt() & 0xFF);
  }
}
BENCHMARK(BM_InvokeRoundTrip);

static void BM_PlainVirtualCall(benchmark::State& state) {
  PlainBase* object = new PlainLeaf();
  // Makes the compiler treat the pointer as possibly changed, so it cannot see the PlainLeaf
  // behind it and turn the virtual call into a direct one.
  benchmark::DoNotOptimize(object);
  int64_t left = 1;
  for (auto _ : state) benchmark::DoNotOptimize(left = object->Add(left, 2) & 0xFF);
  delete object;
}
BENCHMARK(BM_PlainVirtualCall);
