// A second client of one storage, for the tests of the multi-client lock:
//   storage_lock_holder <storage folder> <journal> <stop file> hold|refresh
// Opens a session on the folder through the test backend under its own job
// (lock intervals 1 and 2 seconds) and notes the result in the journal. Then,
// until the stop file exists, it either only waits ("hold") or changes the
// storage every 200 ms ("refresh"), which refreshes the lock; then it closes
// the session and notes that. Killed, it leaves its lock file behind.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "../TestBackend.h"
#include "attributes/AttributeFactory.h"
#include "attributes/AttributeHelpers.h"
#include "storage/StorageResults.h"

namespace {

void Note(const std::string& journal, const std::string& entry) {
  const int fd = open(journal.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string line = entry + "\n";
  (void)!write(fd, line.data(), line.size());
  close(fd);
}

std::string Hex(qv::HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(result));
  return text;
}

template <class I, class Create, class Value>
void Put(qv::ISyncAttributeMap* map, const CID& key, Create create, const Value& value) {
  I* made = nullptr;
  create(&made, key);
  const qv::ComPtr<I> held(made);  // made with no reference yet
  held->Set(value);
  map->SetElement(key, held.Get());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::string folder = argv[1], journal = argv[2], stop = argv[3], mode = argv[4];
  auto system = qv::test::NewTestBackend(folder);
  if (!system) return 3;
  const auto map = qv::QueryAs<qv::ISyncAttributeMap>(system);
  Put<qv::ISyncIDAttribute>(map.Get(), qv::kSessionAssociationID, qv::CreateIDAttribute,
                            CID("holder job"));
  Put<qv::ISyncNumberAttribute>(map.Get(), qv::kSessionLockCheckInterval, qv::CreateNumberAttribute,
                                uint64_t{1});
  Put<qv::ISyncNumberAttribute>(map.Get(), qv::kSessionLockMaxInterval, qv::CreateNumberAttribute,
                                uint64_t{2});
  const qv::HRESULT opened = system->OpenSession(nullptr, nullptr);
  Note(journal, "opened " + Hex(opened));
  if (qv::Failed(opened)) return 1;

  const std::string local = folder + "/../holder-change";
  {
    std::FILE* file = std::fopen(local.c_str(), "w");
    if (file) std::fclose(file);
  }
  qv::ComPtr<qv::ISyncAttribute> name;
  qv::MakeStringAttribute(CID("changed"), "changed", name);
  qv::ComPtr<qv::ISyncPathAttribute> changed;
  system->CreatePathAttribute(name.Get(), nullptr, changed.Out());
  while (!std::filesystem::exists(stop)) {
    if (mode == "refresh") {
      const qv::HRESULT put = system->PutItem(local.c_str(), changed.Get());
      if (qv::Failed(put)) Note(journal, "change " + Hex(put));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  Note(journal, "closed " + Hex(system->CloseSession(1)));
  return 0;
}
