// Reads arbitrary bytes as a ZIP archive into the entry list, walks the list
// the way a listing does, and extracts a few small entries.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "storage/local/zip/ArchiveObject.h"

namespace {

void Require(bool condition) {
  if (!condition) abort();
}

// The input lives in a memory file, reached through its /proc path.
const std::string& InputPath(int& fd) {
  static int memory = memfd_create("archive", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(memory);
  fd = memory;
  return path;
}

size_t Walk(const qv::CArchiveObject& list, const qv::CArchiveItem& folder,
            std::vector<const qv::CArchiveItem*>& files) {
  size_t reached = 0;
  for (auto position = list.GetFirstChild(folder.Path()); position;) {
    const qv::CArchiveItem* item = list.GetNextChild(position);
    Require(item != nullptr && list.Find(item->Path()) == item);
    ++reached;
    if (item->IsFolder()) {
      reached += Walk(list, *item, files);
    } else {
      files.push_back(item);
    }
  }
  return reached;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = -1;
  const std::string& path = InputPath(fd);
  Require(fd >= 0 && ftruncate(fd, 0) == 0);
  Require(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
  qv::ZipArchiveHandler handler;
  Require(qv::CreateZipArchiveHandler(handler) == qv::S_OK);
  qv::CArchiveObject list;
  if (list.ReadArchive(handler, path) != qv::S_OK) {
    Require(list.GetCount() == 0);
    return 0;
  }
  std::vector<const qv::CArchiveItem*> files;
  Require(Walk(list, list.Root(), files) == list.GetCount());
  // Small entries only: a few input bytes may stand for gigabytes.
  size_t extracted = 0;
  for (const qv::CArchiveItem* file : files) {
    if (file->Size() > (1u << 20) || ++extracted > 4) continue;
    list.ExtractItem(handler, "pw", file->Path(), "/dev/null");
  }
  if (!files.empty()) list.DeleteItem(files.front()->Path());
  return 0;
}
