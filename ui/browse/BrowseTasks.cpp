/*
 * Runs the browse steps against a storage and records each outcome with SetItemTaskResult. The
 * opening makes the storage that the later bodies receive in m_spSystem. Closing alone accepts a
 * missing one and answers E_POINTER; scanning and creating need it set.
 */
#include "ui/browse/BrowseTasks.h"

#include "engine/concrete/ItemOperationConventions.h"
#include "remote/sftp/SftpBackend.h"
#include "storage/backend/BackendFactory.h"

namespace qv::browse {

void CBrowseOpenSessionTask::Run() {
  ComPtr<ISyncPhysicalSystem> storage;
  HRESULT hr = CreatePhysicalSystemByExplicitType(static_cast<uint32_t>(m_nExplicitType), storage.Out());
  for (size_t i = 0; Succeeded(hr) && i < m_Legs.size(); ++i)
    hr = storage->AddLegToPathDefinition(m_Legs[i].leg.c_str(), m_Legs[i].attributes.Get());
  ComPtr<ISyncItemCharacteristics> root;
  if (Succeeded(hr)) hr = storage->OpenSession(root.Out(), nullptr);
  // m_spSystem is left alone after a failed step, so the refusal is read from the local storage
  // before that goes.
  if (Succeeded(hr))
    m_spSystem = storage;
  else
    m_Refusal = StartRefusalOf(storage.Get());
  SetItemTaskResult(*this, hr);
}

void CBrowseCloseSessionTask::Run() {
  SetItemTaskResult(*this, m_spSystem ? m_spSystem->CloseSession(0) : E_POINTER);
}

void CBrowseScanFolderTask::Run() {
  m_Found.clear();
  SyncFindHandle handle = nullptr;
  ComPtr<ISyncItemCharacteristics> item;
  HRESULT hr = m_spSystem->FindFirstItem(m_spFolder.Get(), &handle, item.Out());
  while (Succeeded(hr) && item) {
    int32_t collection = 0;
    if (Succeeded(item->IsCollection(&collection)) && collection) m_Found.push_back(item);
    // Emptied first, so that a call that yields no item ends the loop.
    item.Reset();
    hr = m_spSystem->FindNextItem(&handle, item.Out());
  }
  // The handle is closed after a failed listing too, and the listing's error wins.
  if (handle) {
    const HRESULT closed = m_spSystem->FindCloseItem(handle);
    if (Succeeded(hr)) hr = closed;
  }
  SetItemTaskResult(*this, hr);
}

void CBrowseCreateFolderTask::Run() {
  ComPtr<ISyncItemCharacteristics> created;
  SetItemTaskResult(*this, m_spSystem->CreateCollection(nullptr, m_spFolder.Get(), created.Out()));
}

}  // namespace qv::browse
