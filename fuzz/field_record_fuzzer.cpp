#include <cstdint>
#include <cstdlib>
#include <vector>

#include "service/EventRecord.h"
#include "service/FieldRecord.h"

namespace {

// Every type, under the names of an event record and a reply.
struct AllOptions {
  qv::EventRecordOptions event;
  qv::StringOption login{u"-l"};
  qv::Int64ListOption ids{u"-res"};
  qv::OptionList List() {
    qv::OptionList list = event.ForKind(qv::kFileEvent);
    list.push_back(&event.label);
    list.push_back(&event.size);
    list.push_back(&event.serial);
    list.push_back(&login);
    list.push_back(&ids);
    return list;
  }
};

}  // namespace

// A record parses whole or not at all, and what it gave builds a record that
// parses to the same values.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint16_t code = qv::GetFieldRecordCode(data, size);
  AllOptions first;
  const size_t read = qv::ParseFieldRecord(data, size, code, first.List());
  if (read == 0) return 0;
  if (read != size) abort();
  std::vector<uint8_t> built(2 * size + 64);
  const size_t length = qv::BuildFieldRecord(code, built.data(), built.size(), first.List());
  if (length == 0) abort();
  AllOptions second;
  if (qv::ParseFieldRecord(built.data(), length, code, second.List()) != length) abort();
  if (second.event.jobs.Values() != first.event.jobs.Values() ||
      second.event.path.Value() != first.event.path.Value() ||
      second.login.Value() != first.login.Value() || second.ids.Values() != first.ids.Values() ||
      second.event.next.Value() != first.event.next.Value())
    abort();
  return 0;
}
