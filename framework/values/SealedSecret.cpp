/*
 * Carries a stored text inside a framework object and gives it back unchanged.
 */
#include "framework/values/SealedSecret.h"

QV_REGISTER_CLASS(CSealedSecret)

int CSealedSecret::CopyFromOther(CFunc* other) {
  // An object of another class leaves the text as it was; the answer is 1 regardless.
  if (const auto* sealed = dynamic_cast<CSealedSecret*>(other)) m_StrStored = sealed->m_StrStored;
  return 1;
}

CSPtr NewSealedSecret(std::string_view stored) {
  CSPtr object = CreateObjectByClassKey(CSealedSecret::ClassKey());
  if (auto* sealed = dynamic_cast<CSealedSecret*>(object.Get())) sealed->m_StrStored = stored;
  return object;
}

// The pointer leads into the object and must not outlive it.
const std::string* SealedSecretText(const CSPtr& object) {
  const auto* sealed = dynamic_cast<const CSealedSecret*>(object.Get());
  return sealed ? &sealed->StoredText() : nullptr;
}
