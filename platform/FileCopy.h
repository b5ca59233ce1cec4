// Copying one file or link into a new file that the caller then renames over
// its destination, so a destination is never half written.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Com.h"

namespace qv {

// Told the bytes copied so far; answering true stops the copy.
class FileCopyProgress {
 public:
  virtual bool OnCopyProgress(uint64_t total, uint64_t done) = 0;

 protected:
  ~FileCopyProgress() = default;
};

// What the copied file takes along besides its bytes.
struct FileCopyOptions {
  FileCopyProgress* progress = nullptr;
  // Reports at most once per this many bytes, and once at the end.
  uint64_t progressStep = 204800;
  // The content reaches the disk before the copy answers: a file renamed over
  // its destination afterwards is whole even when the system goes down.
  bool flush = false;
  // Told the status of a copied file (not a link) once it is complete, as a
  // look at it by its name, also after a rename, would find it; left empty
  // when the copy fails or the status cannot be had.
  std::optional<struct stat>* written = nullptr;
  // Given, a copied file (not a link) stays open once it is complete, and
  // its descriptor is handed here for a flush through it later; the caller
  // closes it.
  int* keptOpen = nullptr;
};

// Copies `source` into the new file `target`, created O_EXCL|O_NOFOLLOW with
// mode 0600 until its content is complete; then it gets the source's mode bits
// and nanosecond times. A link is copied as a link, never followed; anything
// but a file or link answers ERROR_NOT_SUPPORTED. Holes of the source stay
// holes. A source whose size, last-write time or identity changed during the
// copy answers ERROR_SHARING_VIOLATION, a stop asked by the progress
// ERROR_REQUEST_ABORTED. On every failure `target` is removed again.
HRESULT CopyFileToNew(const std::string& source, const std::string& target,
                      const FileCopyOptions& options = {});

// Makes the content of the file at `path` durable, as the copy's flush does
// (the write hook below sees it the same way); a link has nothing to flush.
HRESULT FlushFileAt(const std::string& path);
// The same for a file open for writing, `size` bytes long.
HRESULT FlushOpenFile(int file, uint64_t size);

// Makes everything written on the file system of `path` durable in one go,
// where the file system keeps that promise for each of its files (the
// journaling local ones); any other answers E_NOTIMPL and its files are
// flushed one by one. Shared by many files, this costs one disk commit where
// their flushes would cost several.
HRESULT FlushFileSystemOf(const std::string& path);

// The answer of the file's own write-out once its file system was flushed
// whole: waits for what is still being written and reports a write that
// failed (the hook below sees it as the file's flush), without a disk flush
// of its own; a link has nothing to answer.
HRESULT WrittenOutAt(const std::string& path);
// The same for a file open for writing, `size` bytes long.
HRESULT WrittenOutOpenFile(int file, uint64_t size);

// Renames `from` over `to`, replacing what is there in one step.
HRESULT ReplaceByRename(const std::string& from, const std::string& to);

// For tests of full disks: every data write of a copy asks the hook first,
// which answers 0 to let it go or an errno to fail it with; a flush asks it
// as a write of length 0 at the end of the file. Null for none.
using FileCopyWriteHook = int (*)(uint64_t offset, uint64_t length);
void SetFileCopyWriteHookForTests(FileCopyWriteHook hook);

}  // namespace qv
