// The system objects of the single-instance rule, as files in the user's
// runtime folder: the shared-memory mutex (a lock file its holder may take
// again), the user instance mutex (a lock file the first instance holds
// exclusively for its whole life, so a crashed owner blocks nobody), the
// shared block (a 0600 file mapped shared) and the machine-wide instance
// mutex (a shared lock on a file in /run/lock that nothing waits on).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "app/InstanceSharedBlock.h"
#include "platform/FileLock.h"
#include "platform/SharedFileMapping.h"

// "<user>_<name>", or the name alone when the user's name cannot be had.
std::string MakeUserObjectName(std::string_view name);

class CInstanceObjects {
 public:
  // Finds the runtime folder; the objects' files are made when first used.
  CInstanceObjects();
  CInstanceObjects(const CInstanceObjects&) = delete;
  CInstanceObjects& operator=(const CInstanceObjects&) = delete;

  // Opens the shared-memory mutex when it is not open yet and waits for it;
  // its holder may take it again.
  void LockSharedMemory();
  // A release while it is not held does nothing.
  void UnlockSharedMemory();

  // True when this process is the first instance: it owns the block, which
  // it is to empty, or works on a private one when the block cannot be had.
  // False when another instance owns the block or this process has set it up
  // already.
  bool CreateInstanceObjects();
  // Takes the user instance mutex once the first instance has let it go
  // (it ended): from then on this process owns the block it shares.
  bool TryToOwn();
  bool HasBlock() const { return m_pBlock != nullptr; }
  CInstanceSharedBlock Block() const { return CInstanceSharedBlock(m_pBlock); }
  // The file of the shared block and the socket of message 0x8002.
  std::string BlockPath() const;
  std::string WindowSocketPath() const;
  // Unmaps the block and closes both instance mutexes.
  void Close();

 private:
  std::string RuntimePath(std::string_view name) const;
  bool UsePrivateBlock();

  std::string m_StrRuntimeFolder;  // empty when there is none
  qv::RecursiveFileLock m_SharedMemoryMutex;
  qv::FileLock m_GlobalInstanceMutex;
  qv::FileLock m_UserInstanceMutex;
  qv::SharedFileMapping m_Mapping;
  std::unique_ptr<std::array<uint8_t, CInstanceSharedBlock::kSize>> m_pPrivateBlock;
  uint8_t* m_pBlock = nullptr;
};
