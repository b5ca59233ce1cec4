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

 private:
  explicit CIncrementalChunkHolder(std::string chunkFilePath)
      : m_StrChunkFilePath(std::move(chunkFilePath)) {}
  ~CIncrementalChunkHolder() = default;

  std::atomic<int32_t> m_nRefCount{0};
  std::atomic<int32_t> m_nUploadRequested{0};
  const std::string m_StrChunkFilePath;
};
