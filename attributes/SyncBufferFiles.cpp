/*
 * Moves whole files between disk and a block buffer, and turns each failure into an HRESULT with a
 * step label. Reading hands each filled block over to the buffer, so blocks added before a failure
 * stay in it. Writing walks the blocks into an AtomicFile and commits only when the byte total
 * matches the buffer's size.
 */
#include "attributes/SyncBufferFiles.h"

#include <algorithm>

#include "platform/AtomicFile.h"
#include "platform/InputFile.h"
#include "platform/LongPaths.h"
#include "platform/Paths.h"

namespace qv {
namespace {

// Stores the pointer, not the text, so `step` must outlive the call, as a string literal does.
HRESULT Fail(const char** label, const char* step, HRESULT result) {
  if (label) *label = step;
  return result;
}

// Win32 code 38: the file ended before its size was read.
constexpr Win32Code kWin32HandleEof = 38;

}  // namespace

HRESULT ReadFileToSyncBuffer(const std::string& path, ISyncBuffer* buffer, const char** label) {
  if (const HRESULT checked = CheckPath(path); checked != S_OK)
    return Fail(label, "fs::readitem::conversion", checked);
  InputFile file;
  if (const Win32Code opened = file.Open(path))
    return Fail(label, "fs::readitem::CreateFile", HResultFromWin32(opened));
  uint64_t size = 0;
  if (file.GetSize(size)) return Fail(label, "fs::readitem::GetFileSize", E_FAIL);
  // Nonzero from 4 GiB on: 0xFFFFFFFF passes, 0x100000000 gives 1 and is refused.
  if (size >> 32) return Fail(label, "fs::readitem::outofmemory", E_FAIL);
  // A null buffer is accepted for an empty file, since the loop below then never uses it.
  if (!buffer && size) return Fail(label, "fs::readitem::create_buffer", E_FAIL);
  // The size is taken once, so bytes appended to the file meanwhile are left out. A file of 2.5
  // MiB gives blocks of 1, 1 and 0.5 MiB.
  for (uint64_t done = 0; done < size;) {
    const uint64_t piece = std::min(size - done, kFileBlockSize);
    void* block = nullptr;
    if (const HRESULT got = buffer->AllocateBlock(&block, piece); Failed(got))
      return Fail(label, "fs::readitem::create_buffer", got);
    size_t read = 0;
    Win32Code code = file.Read(block, static_cast<size_t>(piece), read);
    // A file that shrinks while it is read has no whole contents to give.
    if (!code && read < piece) code = kWin32HandleEof;
    if (code) {
      // The buffer does not hold this block yet, so nothing else would free it.
      buffer->FreeBlock(block);
      return Fail(label, "fs::readitem::ReadFile", HResultFromWin32(code));
    }
    // A piece is at least 1 byte, so AddBlock cannot have freed it as an owned block of size 0;
    // freeing it below is therefore the only release.
    if (const HRESULT added = buffer->AddBlockAtTail(block, piece, 0, 1); Failed(added)) {
      buffer->FreeBlock(block);
      return Fail(label, "fs::readitem::create_buffer", added);
    }
    done += piece;
  }
  if (const Win32Code closed = file.Close())
    return Fail(label, "fs::readitem::CloseHandle", HResultFromWin32(closed));
  return S_OK;
}

HRESULT WriteSyncBufferToFile(const std::string& path, ISyncBuffer* buffer, const char** label) {
  if (const HRESULT checked = CheckPath(path); checked != S_OK)
    return Fail(label, "fs::writeitem::conversion", checked);
  // Reached through the handle of its folder: a long path, and a folder the
  // program keeps its own files in, never through a link.
  const longpath::PathAt at(path);
  if (!at.Reached()) return Fail(label, "fs::writeitem::CreateFile", HResultFromErrno(at.Error()));
  AtomicFile file(at.Folder(), at.Name());
  if (!file.Open())
    return Fail(label, "fs::writeitem::CreateFile", HResultFromWin32(file.ErrorCode()));
  SyncPosition position = nullptr;
  uint64_t expected = 0;
  if (!buffer || Failed(buffer->GetHeadPosition(&position)) || Failed(buffer->GetSize(&expected)))
    return Fail(label, "fs::writeitem::GetHeadPosition", E_FAIL);
  uint64_t written = 0;
  // An empty buffer has a null head position: the loop is skipped, 0 equals 0, and an empty file
  // is committed.
  while (position) {
    void* bytes = nullptr;
    uint64_t size = 0;
    if (Failed(buffer->GetNext(&position, &bytes, &size)))
      return Fail(label, "fs::writeitem::GetNext", E_FAIL);
    if (!file.Write(static_cast<const char*>(bytes), static_cast<size_t>(size)))
      return Fail(label, "fs::writeitem::WriteFile", HResultFromWin32(file.ErrorCode()));
    written += size;
  }
  // Must come before Commit, which puts the new file in the old one's place.
  if (written != expected) return Fail(label, "fs::writeitem::wrongsize", E_FAIL);
  if (!file.Commit())
    return Fail(label, "fs::writeitem::CloseHandle", HResultFromWin32(file.ErrorCode()));
  return S_OK;
}

}  // namespace qv
