// CSealedSecret: a stored secret that could not be opened (sealed under
// another key, damaged, or the key file cannot serve). A secret member holds
// it in place of the secret, so that the stored text is written back as it
// was and the secret is not lost; read as a text it gives nothing.
#pragma once

#include <string>
#include <string_view>

#include "framework/core/StdFunc.h"

class CSealedSecret : public CStdFunc {
  QV_DECLARE_CLASS(CSealedSecret, CStdFunc)
 public:
  const std::string& StoredText() const { return m_StrStored; }
  int CopyFromOther(CFunc* other) override;
  int NeedsSerialization() override { return 0; }

 private:
  friend CSPtr NewSealedSecret(std::string_view stored);
  std::string m_StrStored;
};

CSPtr NewSealedSecret(std::string_view stored);
// The stored text when the object is a sealed secret.
const std::string* SealedSecretText(const CSPtr& object);
