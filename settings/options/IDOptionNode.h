// CIDOptionNode: an option node whose value is a 16-byte key, shown as its 32
// hexadecimal digits.
#pragma once

#include "settings/options/OptionNode.h"

class CIDOptionNode : public COptionNode {
  QV_DECLARE_CLASS(CIDOptionNode, COptionNode)
 public:
  void PostConstruct() override;
  void Clear() override;
  // The empty text resets the key and is refused. A text naming the key held
  // already changes nothing, not even the text's case.
  int SetValue(std::string_view text) override;
  void ResetValue(std::string_view text) override;

  const CID& IDValue() const { return m_cidValue; }
  // A different key is a change of the node; answers the key held.
  CID SetIDValue(const CID& id);
  void ResetID() { SetIDValue(NullCID); }

  // Sixteen zero bytes until post-construct holds the null key.
  CID m_cidValue;

 protected:
  void TakeValueText() override;
};
