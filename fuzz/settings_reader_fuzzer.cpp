// CXMLReader reading object trees from documents of outside: whatever it
// accepts, the writer writes again and the reader reads again.
#include <cstdlib>
#include <unordered_set>
#include <vector>

#include "framework/containers/FuncListBase.h"
#include "framework/containers/UnivMap.h"
#include "framework/core/ClassRegistry.h"
#include "framework/core/FuncPtr.h"
#include "framework/errors/ErrorReporting.h"
#include "settings/documents/XMLReader.h"
#include "settings/documents/XMLWriter.h"

namespace {

void Require(bool condition) {
  if (!condition) abort();
}

template <typename T>
CTTPtr<T> New() {
  return CTTPtr<T>(CreateObjectByClassKey(T::ClassKey()));
}

void Collect(const DaValue& value, std::unordered_set<CFunc*>& seen, std::vector<CSPtr>& found) {
  CFunc* object = value.GetPtr();
  if (!object || !seen.insert(object).second) return;
  found.emplace_back(object);
  if (auto* list = dynamic_cast<CFuncListBase*>(object)) {
    for (Position at = list->GetHeadPosition(); at;) Collect(list->GetNext(at), seen, found);
  } else if (auto* map = dynamic_cast<CUnivMap*>(object)) {
    DaValue key, item;
    for (Position at = map->GetStartPosition(); at;) {
      map->GetNextAssoc(at, key, item);
      Collect(item, seen, found);
    }
  }
}

// Documents may make containers that hold each other; emptying them lets the
// tree go.
void Release(const DaValue& value) {
  std::unordered_set<CFunc*> seen;
  std::vector<CSPtr> found;
  Collect(value, seen, found);
  for (const CSPtr& object : found) {
    if (auto* list = dynamic_cast<CFuncListBase*>(object.Get()))
      list->RemoveAll();
    else if (auto* map = dynamic_cast<CUnivMap*>(object.Get()))
      map->RemoveAllKeys();
  }
}

bool Read(const qv::ByteSpans& blocks, DaValue& value) {
  ScopedErrorContext errors;
  const bool read = New<CXMLReader>()->Deserialize(blocks, value);
  Require(read != errors.HasError());
  return read;
}

}  // namespace

// The first byte picks the size of the blocks the rest is cut into.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t blockSize = size_t{data[0]} * 16 + 1;
  qv::ByteSpans blocks;
  for (size_t at = 1; at < size; at += blockSize)
    blocks.emplace_back(data + at, std::min(blockSize, size - at));

  DaValue value;
  if (Read(blocks, value) && value.IsObject()) {
    ScopedErrorContext errors;
    qv::ComPtr<qv::ISyncBuffer> written;
    Require(New<CXMLWriter>()->StandartSerialize(value, written, qv::kPlainPacking));
    DaValue again;
    Require(Read(qv::SpansOf(written.Get()), again) && again.IsObject());
    Require(again.GetPtr()->GetClassKey() == value.GetPtr()->GetClassKey());
    Release(again);
  }
  Release(value);
  return 0;
}
