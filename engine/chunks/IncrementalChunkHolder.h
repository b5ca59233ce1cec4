// CIncrementalChunkHolder: what a folder tree shares with the copy operations
// of its storage that run on worker threads: the path of the tree's local
// metadata chunk file, and the flag that asks the next copy to write that
// file to the storage as a new chunk. Count and flag change atomically; the
// path is set before the holder is shared and never changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/Com.h"

class CIncrementalChunkHolder final : public qv::IComUnknown {
 public:
  // A holder without references: the creator adds the first.
  static CIncrementalChunkHolder* Create(std::string chunkFilePath);

  // In slot order.
  // Answers IUnknown only.
  qv::HRESULT QueryInterface(const qv::InterfaceId& iid, void** out) override;
  uint32_t AddRef() override;
  // The last release frees the holder.
  uint32_t Release() override;
  virtual bool IsUploadRequested() const;
  // Answers the flag it replaced.
  virtual int32_t SetUploadRequested(int32_t requested);
  virtual std::string GetChunkFilePath() const;
  // A new chunk file name: 32 hexadecimal digits of a new identifier, then ".mce".
  virtual std::string CreateChunkName() const;

  // Asks for a chunk unless one is asked for or being written already: the
  // copies run ahead of the tree that asks, and each would write its own.
  void RequestUpload();
  // True for the one copy that is to write the asked-for chunk; until the
  // tree takes that chunk (SetUploadRequested(0)) no other copy is asked.
  bool TakeUploadRequest();
  // A taken request whose chunk could not be written is asked for again.
  void GiveBackUploadRequest();

 private:
  explicit CIncrementalChunkHolder(std::string chunkFilePath)
      : m_StrChunkFilePath(std::move(chunkFilePath)) {}
  ~CIncrementalChunkHolder() = default;

  std::atomic<int32_t> m_nRefCount{0};
  // 0 none, 1 asked for, kUploadTaken while a copy writes the chunk.
  static constexpr int32_t kUploadTaken = 2;
  std::atomic<int32_t> m_nUploadRequested{0};
  const std::string m_StrChunkFilePath;
};
