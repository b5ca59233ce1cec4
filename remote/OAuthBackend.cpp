/*
 * Keeps a copy of each sign-in token beside the client's own, so that a renewal shows as a
 * difference between the two. ReadTokens fills the copies; opening and closing a session run the
 * base class first and then compare, publishing what changed.
 */
#include "remote/OAuthBackend.h"

#include "attributes/AttributeFactory.h"
#include "attributes/AttributeHelpers.h"
#include "storage/StorageResults.h"
#include "storage/local/FileSystemDrive.h"

namespace qv {

bool CSyncRootOAuthPathAttribute::ShownScheme(ISyncAttributeMap* members, std::string& scheme) {
  if (!members) return false;
  scheme = "https";
  return true;
}

bool CSyncOAuthPhysicalSystem::ReadTokens(ISyncAttributeMap* members,
                                          std::initializer_list<CID> keys) {
  m_Tokens.clear();
  for (const CID& key : keys) {
    std::string token;
    // A missing member reads as empty text with success, hence the separate test for empty.
    if (!ReadLocationText(members, key, token) || token.empty()) {
      GeneralError("OpenSession", __LINE__);
      return false;
    }
    m_Tokens.emplace_back(key, std::move(token));
  }
  return true;
}

const std::string& CSyncOAuthPhysicalSystem::HeldToken(const CID& key) const {
  static const std::string none;
  for (const auto& [held, token] : m_Tokens)
    if (held == key) return token;
  return none;
}

bool CSyncOAuthPhysicalSystem::WriteBackTokens() {
  bool published = false;
  for (auto& [key, held] : m_Tokens) {
    const std::string& current = ClientToken(key);
    // The copy follows only after SetElement succeeded, so a token that could not be published is
    // tried again at the next call.
    if (current == held) continue;
    ComPtr<ISyncAttribute> value;
    if (Failed(MakeStringAttribute(key, current.c_str(), value)) ||
        Failed(SetElement(key, value.Get())))
      continue;
    held = current;
    published = true;
  }
  return published;
}

HRESULT CSyncOAuthPhysicalSystem::OpenSession(ISyncItemCharacteristics** root,
                                              ISyncAttribute** information) {
  if (m_bSessionOpened) return S_OK;
  const HRESULT opened = CSyncRemotePhysicalSystem::OpenSession(root, information);
  // A failure, or a session the base left unopened, passes through unchanged and publishes
  // nothing.
  if (opened != S_OK || !m_bSessionOpened) return opened;
  ComPtr<ISyncAttribute> folds;
  if (IgnoresCase() && Succeeded(MakeNumberAttribute(kSessionCaseInsensitiveNames, 1, folds)))
    SetElement(kSessionCaseInsensitiveNames, folds.Get());
  return WriteBackTokens() ? kSyncTokensRefreshed : S_OK;
}

HRESULT CSyncOAuthPhysicalSystem::CloseSession(int32_t commit) {
  // Noted first because the base call clears the flag.
  const bool wasOpen = m_bSessionOpened != 0;
  const HRESULT closed = CSyncRemotePhysicalSystem::CloseSession(commit);
  if (wasOpen) WriteBackTokens();
  return closed;
}

}  // namespace qv
