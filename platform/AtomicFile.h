// Replaces a file as a whole: the new content goes to a temporary file beside
// it, which is flushed to disk and renamed over the target, and the folder is
// flushed unless the caller does without. Until Commit succeeds the old file
// stays as it was; an uncommitted temporary file is removed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ErrorCodes.h"
#include "platform/OutputSink.h"

namespace qv {

// Whether a commit waits until its rename is on disk. Without, a power cut
// may undo the rename, which leaves the old file whole; a killed process
// loses nothing either way.
enum class FolderFlush { Wait, Skip };

class AtomicFile final : public OutputSink {
 public:
  // `mode` are the new file's permission bits (the process's umask applies).
  explicit AtomicFile(std::string path, unsigned mode = 0600);
  // The file `name` in the open folder `folderFd`, which must stay open until
  // the file is committed or dropped.
  AtomicFile(int folderFd, std::string name, unsigned mode = 0600);
  ~AtomicFile() override;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file.
  bool Open();
  bool Write(const char* data, size_t size) override;
  // Puts the written content in place of the target.
  bool Commit(FolderFlush folder = FolderFlush::Wait);

  // The Win32 code and a text of the first failure; 0 and empty while none.
  uint32_t ErrorCode() const { return errorCode_; }
  const std::string& ErrorText() const { return errorText_; }

 private:
  bool Fail(const char* what, int error);
  void Discard();

  int folderFd_;      // AT_FDCWD for a path
  std::string path_;  // relative to folderFd_
  std::string tempPath_;
  unsigned mode_;
  int fd_ = -1;
  bool committed_ = false;
  uint32_t errorCode_ = 0;
  std::string errorText_;
};

// Removes the temporary files that writers of `path` left when their process
// died before Commit or Discard. Only for a file no other process writes now.
void RemoveLeftTemporaries(const std::string& path);

// The whole content put in place of the file, its folder made when missing.
HRESULT WriteWholeFile(const std::string& path, std::string_view content, unsigned mode);

}  // namespace qv
