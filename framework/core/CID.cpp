/*
 * Writes a key as its name where the bytes allow it, otherwise as the hexadecimal digits of its
 * two words.
 */
#include "framework/core/CID.h"

#include "platform/Format.h"

std::string CID::ToString() const {
  std::string text;
  ToString(text);
  return text;
}

void CID::ToString(std::string& text) const {
  if (IsNull()) {
    text.assign("[CID]");
    return;
  }
  size_t length = 0;
  while (length < 16 && m_Bytes[length] != 0) ++length;
  bool printable = true;
  // The range starts above the space, so a name containing one comes out in hexadecimal.
  for (size_t i = 0; i < length; ++i) printable &= m_Bytes[i] >= 33 && m_Bytes[i] <= 126;
  for (size_t i = length; i < 16; ++i) printable &= m_Bytes[i] == 0;
  if (printable) {
    text.assign(reinterpret_cast<const char*>(m_Bytes.data()), length);
    return;
  }
  text.clear();
  qv::AppendHex64(text, Word(0));
  qv::AppendHex64(text, Word(1));
}
