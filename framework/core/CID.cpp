#include "framework/core/CID.h"

#include "platform/Format.h"

std::string CID::ToString() const {
  if (IsNull()) return "[CID]";
  size_t length = 0;
  while (length < 16 && m_Bytes[length] != 0) ++length;
  bool printable = true;
  for (size_t i = 0; i < length; ++i) printable &= m_Bytes[i] >= 33 && m_Bytes[i] <= 126;
  for (size_t i = length; i < 16; ++i) printable &= m_Bytes[i] == 0;
  if (printable) return std::string(reinterpret_cast<const char*>(m_Bytes.data()), length);
  return qv::Hex64(Word(0)) + qv::Hex64(Word(1));
}
