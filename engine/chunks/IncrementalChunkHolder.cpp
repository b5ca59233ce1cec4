/*
 * Counts references and passes one upload request between threads without a lock. The flag moves
 * from 0 to 1 when a chunk is asked for, from 1 to 2 when a copy takes the request, and back to 1
 * when that copy fails; each of these moves is a compare-and-exchange that does nothing from
 * another value. SetUploadRequested writes unconditionally, which is how a finished request
 * returns to 0.
 */
#include "engine/chunks/IncrementalChunkHolder.h"

#include "framework/core/CID.h"
#include "framework/values/KeyConversions.h"
#include "platform/Guid.h"

CIncrementalChunkHolder* CIncrementalChunkHolder::Create(std::string chunkFilePath) {
  return new CIncrementalChunkHolder(std::move(chunkFilePath));
}

qv::HRESULT CIncrementalChunkHolder::QueryInterface(const qv::InterfaceId& iid, void** out) {
  if (!out) return qv::E_POINTER;
  if (iid != qv::IID_IUnknown) {
    *out = nullptr;
    return qv::E_NOINTERFACE;
  }
  AddRef();
  *out = static_cast<qv::IComUnknown*>(this);
  return qv::S_OK;
}

uint32_t CIncrementalChunkHolder::AddRef() {
  return static_cast<uint32_t>(m_nRefCount.fetch_add(1, std::memory_order_relaxed) + 1);
}

uint32_t CIncrementalChunkHolder::Release() {
  // The acquire and release order makes what other threads did with the holder visible before the
  // delete.
  const int32_t remaining = m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (remaining == 0) delete this;
  return static_cast<uint32_t>(remaining);
}

// A taken request (2) answers false.
bool CIncrementalChunkHolder::IsUploadRequested() const { return m_nUploadRequested.load() == 1; }

int32_t CIncrementalChunkHolder::SetUploadRequested(int32_t requested) {
  return m_nUploadRequested.exchange(requested);
}

void CIncrementalChunkHolder::RequestUpload() {
  int32_t none = 0;
  // While a copy holds the flag at 2 this does nothing, so a request made during an upload is not
  // queued.
  m_nUploadRequested.compare_exchange_strong(none, 1);
}

bool CIncrementalChunkHolder::TakeUploadRequest() {
  int32_t asked = 1;
  return m_nUploadRequested.compare_exchange_strong(asked, kUploadTaken);
}

void CIncrementalChunkHolder::GiveBackUploadRequest() {
  int32_t taken = kUploadTaken;
  m_nUploadRequested.compare_exchange_strong(taken, 1);
}

std::string CIncrementalChunkHolder::GetChunkFilePath() const { return m_StrChunkFilePath; }

std::string CIncrementalChunkHolder::CreateChunkName() const {
  return qv::IDToHexText(CID(qv::NewGuid())) + ".mce";
}
