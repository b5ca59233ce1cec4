#include "app/InstanceObjects.h"

#include <cstdlib>

#include "platform/Paths.h"
#include "platform/UserAccount.h"
#include "platform/UserFolders.h"

namespace {

constexpr char kSharedMemoryMutexName[] = "Quelvar_AccessToSharedMemory";
constexpr char kUserInstanceMutexName[] = "QuelvarMutex";
constexpr char kBlockName[] = "QuelvarSharedData";
constexpr char kWindowSocketName[] = "QuelvarWindow";
constexpr char kGlobalInstanceMutexName[] = "QuelvarMutex";
// $QUELVAR_LOCK_DIR redirects the machine-wide lock folder, for tests.
constexpr char kLockFolderVariable[] = "QUELVAR_LOCK_DIR";
constexpr char kLockFolder[] = "/run/lock";

std::string GlobalInstanceMutexPath() {
  const char* folder = std::getenv(kLockFolderVariable);
  return qv::JoinPath(folder && folder[0] == qv::kPathSeparator ? folder : kLockFolder,
                      kGlobalInstanceMutexName);
}

}  // namespace

std::string MakeUserObjectName(std::string_view name) {
  std::string user;
  if (!qv::CurrentUserName(user)) return std::string(name);
  return user + "_" + std::string(name);
}

CInstanceObjects::CInstanceObjects() {
  if (qv::UserRuntimeFolder(m_StrRuntimeFolder) != qv::S_OK) m_StrRuntimeFolder.clear();
}

std::string CInstanceObjects::RuntimePath(std::string_view name) const {
  return m_StrRuntimeFolder.empty() ? std::string() : qv::JoinPath(m_StrRuntimeFolder, name);
}

std::string CInstanceObjects::BlockPath() const {
  return RuntimePath(MakeUserObjectName(kBlockName));
}

std::string CInstanceObjects::WindowSocketPath() const {
  return RuntimePath(MakeUserObjectName(kWindowSocketName));
}

void CInstanceObjects::LockSharedMemory() {
  // Its file is made on first use, so a process that only checks makes none.
  if (!m_SharedMemoryMutex.IsOpen() && !m_StrRuntimeFolder.empty())
    m_SharedMemoryMutex.Open(RuntimePath(MakeUserObjectName(kSharedMemoryMutexName)));
  m_SharedMemoryMutex.Acquire();
}

void CInstanceObjects::UnlockSharedMemory() { m_SharedMemoryMutex.Release(); }

bool CInstanceObjects::CreateInstanceObjects() {
  // Nothing waits on the machine-wide mutex: its failures change nothing.
  if (!m_GlobalInstanceMutex.IsOpen() &&
      m_GlobalInstanceMutex.OpenCommon(GlobalInstanceMutexPath()) == qv::S_OK)
    m_GlobalInstanceMutex.TryLock(qv::LockMode::kShared);
  if (!m_UserInstanceMutex.IsOpen() && !m_StrRuntimeFolder.empty())
    m_UserInstanceMutex.OpenPrivate(RuntimePath(MakeUserObjectName(kUserInstanceMutexName)));
  if (HasBlock()) return false;

  // The block belongs to whoever holds the user instance mutex; without the
  // mutex nobody can tell, and this process goes on on a block of its own.
  if (!m_UserInstanceMutex.IsOpen()) return UsePrivateBlock();
  const bool owner = m_UserInstanceMutex.TryLock(qv::LockMode::kExclusive);
  if (m_Mapping.Open(BlockPath(), CInstanceSharedBlock::kSize) != qv::S_OK)
    return UsePrivateBlock();
  m_pBlock = m_Mapping.Data();
  return owner;
}

bool CInstanceObjects::TryToOwn() {
  return HasBlock() && m_UserInstanceMutex.TryLock(qv::LockMode::kExclusive);
}

bool CInstanceObjects::UsePrivateBlock() {
  m_pPrivateBlock = std::make_unique<std::array<uint8_t, CInstanceSharedBlock::kSize>>();
  m_pBlock = m_pPrivateBlock->data();
  Block().Reset();
  return true;
}

void CInstanceObjects::Close() {
  m_pBlock = nullptr;
  m_Mapping.Close();
  m_pPrivateBlock.reset();
  m_UserInstanceMutex.Close();
  m_GlobalInstanceMutex.Close();
}
