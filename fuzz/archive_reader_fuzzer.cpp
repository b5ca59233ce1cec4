// Reads arbitrary bytes as a ZIP archive into the entry list, walks the list
// the way a listing does and stages a few edits on it. Entries are not
// extracted: a few bytes of a header can make the library's decoders ask for
// gigabytes, which is theirs to refuse, not ours.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "storage/zip/ArchiveObject.h"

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
  if (files.empty()) return 0;
  // A file just read moves onto a free path, leaving its own path free for a folder.
  const std::string from = files.front()->Path(), to = from + ".moved";
  const bool targetFree = list.Find(to) == nullptr;
  const bool moved = list.MoveItem(from, to);
  Require(!targetFree || moved);
  Require(!moved || (list.Find(from) == nullptr && list.CreateFolder(from)));
  list.DeleteItem(from);
  files.clear();
  Require(Walk(list, list.Root(), files) == list.GetCount());
  return 0;
}
