/*
 * Opens a registry key by walking down from a hive's root, then reads, writes and deletes values
 * through the one handle it keeps.
 */
#include "settings/stores/StdRegKey.h"

QV_REGISTER_CLASS(CStdRegKey)

bool CStdRegKey::OpenKeyPath(qv::RegHive root, std::span<const std::string_view> names) {
  const qv::RegOpenMode mode = m_bWritable ? qv::RegOpenMode::ReadWrite : qv::RegOpenMode::Read;
  if (m_Key.Open(root, "", mode) != qv::kRegOk) return false;
  // m_Key is both parent and result, so each pass moves the handle one level down. Without names
  // the root itself stays open.
  for (const std::string_view name : names)
    if (m_Key.OpenSubKey(name, mode, m_Key) != qv::kRegOk)
      return false;  // the failure closed m_Key
  return true;
}

bool CStdRegKey::WriteRegKeyBuf(const std::string& name, const std::vector<uint8_t>& buffer) {
  if (buffer.empty()) return true;
  // For the name "Key" and 16 bytes this writes lKey = 16, then Key.
  return m_Key.SetDword("l" + name, static_cast<uint32_t>(buffer.size())) == qv::kRegOk &&
         m_Key.SetBinary(name, buffer) == qv::kRegOk;
}

bool CStdRegKey::ReadRegKeyBuf(const std::string& name, std::vector<uint8_t>& buffer) const {
  qv::RegValue value;
  if (m_Key.QueryValue(name, value) != qv::kRegOk) return false;
  buffer = std::move(value.data);
  return true;
}

bool CStdRegKey::DeleteRegKeyValue(const std::string& name) {
  const uint32_t code = m_Key.DeleteValue(name);
  return code == qv::kRegOk || code == qv::kRegNotFound;
}
