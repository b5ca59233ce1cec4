// A file-backed registry with the hives HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE
// and HKEY_CLASSES_ROOT.
//
// Layout: each hive is a folder, each key a folder below it, each value a file
// named "<value name>.<type>" with type "sz" (UTF-8 text up to its first NUL), "dword" (4 bytes
// little-endian), "qword" (8 bytes little-endian) or "binary" (raw bytes). The
// default value of a key has the empty name, so its file is ".sz" (or
// ".dword", ...). Key and value names compare ASCII case-insensitively; new
// entries take the caller's spelling. Every value is written to a sibling
// temporary file, flushed and renamed into place.
//
// Hive folders: HKCU and HKCR are "$XDG_CONFIG_HOME/quelvar/registry/HKCU" and
// ".../HKCR" (default "~/.config/quelvar"), HKLM is "/etc/quelvar/registry/HKLM";
// QUELVAR_REGISTRY_HKCU, QUELVAR_REGISTRY_HKCR and QUELVAR_REGISTRY_HKLM name
// the hive folder instead.
//
// Results are Win32 error codes: 0 on success.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr uint32_t kRegOk = 0;
inline constexpr uint32_t kRegNotFound = 2;
inline constexpr uint32_t kRegAccessDenied = 5;
inline constexpr uint32_t kRegInvalidHandle = 6;
inline constexpr uint32_t kRegInvalidData = 13;
inline constexpr uint32_t kRegInvalidParameter = 87;   // a refused value name
inline constexpr uint32_t kRegBadPathname = 161;       // a refused key path
inline constexpr uint32_t kRegUnsupportedType = 1630;  // typed query of another type
inline constexpr uint32_t kRegValueTooLarge = 223;     // past kRegMaxValueBytes

// Far above what the settings keep in one value; larger values are neither
// written nor read.
inline constexpr size_t kRegMaxValueBytes = 64 << 20;

enum class RegHive { CurrentUser, LocalMachine, ClassesRoot };

// The numbers are the registry's own type codes.
enum class RegType : uint32_t { Sz = 1, Binary = 3, Dword = 4, Qword = 11 };

enum class RegOpenMode {
  Read,           // read-only; a missing key is not found
  ReadWrite,      // missing keys along the path are created
  WriteExisting,  // read and write, but a missing key is not found
};

// A value as the registry hands it out raw: "sz" as UTF-16LE with a closing NUL.
struct RegValue {
  RegType type = RegType::Binary;
  std::vector<uint8_t> data;
};

struct RegValueInfo {
  std::string name;
  RegType type = RegType::Binary;
};

std::string RegHiveFolder(RegHive hive);

// A key path is key names separated by "\" (empty: the key itself). A key name
// is refused when empty, "." or "..", or when it holds "/" or NUL; a value name
// is refused when "." or "..", or when it holds "/" or NUL.
bool IsValidRegKeyPath(std::string_view path);
bool IsValidRegValueName(std::string_view name);

// An open key. Closing it (or destroying it) releases the folder it holds; a
// key deleted while open answers not found.
class RegKey {
 public:
  RegKey() = default;
  RegKey(RegKey&& other) noexcept;
  RegKey& operator=(RegKey&& other) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  ~RegKey();

  // Opens `path` below the hive's root, closing what this object held.
  uint32_t Open(RegHive hive, std::string_view path, RegOpenMode mode);
  // Opens `path` below this key into `out`.
  uint32_t OpenSubKey(std::string_view path, RegOpenMode mode, RegKey& out) const;
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  bool IsWritable() const { return writable_; }

  uint32_t QueryValue(std::string_view name, RegValue& out) const;
  uint32_t QueryDword(std::string_view name, uint32_t& out) const;
  uint32_t QueryQword(std::string_view name, uint64_t& out) const;
  uint32_t QueryBinary(std::string_view name, std::vector<uint8_t>& out) const;
  uint32_t QueryString(std::string_view name, std::string& utf8) const;

  // Setting a value replaces one of the same name whatever its type.
  uint32_t SetDword(std::string_view name, uint32_t value);
  uint32_t SetQword(std::string_view name, uint64_t value);
  uint32_t SetBinary(std::string_view name, std::span<const uint8_t> bytes);
  uint32_t SetString(std::string_view name, std::string_view utf8);

  // Names in ASCII case-insensitive order.
  uint32_t EnumSubKeys(std::vector<std::string>& names) const;
  uint32_t EnumValues(std::vector<RegValueInfo>& values) const;

  // A missing value or key answers kRegNotFound.
  uint32_t DeleteValue(std::string_view name);
  // Deletes the key at `path` (not empty) below this key, with all it holds.
  uint32_t DeleteSubKeyTree(std::string_view path);

 private:
  uint32_t OpenFolder(std::string_view path, RegOpenMode mode, int& fd) const;
  uint32_t ReadValueFile(std::string_view name, RegType& type, std::string& bytes) const;
  uint32_t WriteValueFile(std::string_view name, RegType type, std::string_view bytes);

  int fd_ = -1;
  bool writable_ = false;
  bool machineWide_ = false;
};

}  // namespace qv
