// CStdRegKey: a registry key opened for a configuration store, read-only or
// writable. Releasing the object closes its key.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/StdFunc.h"
#include "platform/Registry.h"

class CStdRegKey : public CStdFunc {
  QV_DECLARE_CLASS(CStdRegKey, CStdFunc)
 public:
  // Takes effect at the next OpenKeyPath.
  void SetWritable(bool writable) { m_bWritable = writable; }
  bool IsWritable() const { return m_bWritable; }
  bool IsOpen() const { return m_Key.IsOpen(); }

  // Opens the subkeys level by level below the hive's root; missing levels
  // are created only when writable. Any failing level leaves no key open.
  bool OpenKeyPath(qv::RegHive root, std::span<const std::string_view> names);

  // The buffer's bytes as a binary value, preceded by the dword "l" + name
  // holding its length. An empty buffer writes nothing and succeeds.
  bool WriteRegKeyBuf(const std::string& name, const std::vector<uint8_t>& buffer);
  // The value's raw bytes whatever its type; false, with nothing reported,
  // when it cannot be read.
  bool ReadRegKeyBuf(const std::string& name, std::vector<uint8_t>& buffer) const;
  // Succeeds also when the value or the key is gone.
  bool DeleteRegKeyValue(const std::string& name);

 private:
  qv::RegKey m_Key;
  bool m_bWritable = false;
};
