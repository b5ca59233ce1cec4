/*
 * Finds, writes, reads and removes unit files in the folder of the user's service manager. The
 * file functions all get their path from UnitFilePath, which refuses a name that could lead out of
 * the folder before it looks the folder up. No state is kept between calls.
 */
#include "platform/UserUnits.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/FileOps.h"
#include "platform/InputFile.h"
#include "platform/Format.h"
#include "platform/Paths.h"
#include "platform/UserFolders.h"

namespace qv {
namespace {

constexpr char kFolderVariable[] = "QUELVAR_SYSTEMD_USER_DIR";
constexpr char kUserUnitsBelowConfig[] = "systemd/user";
constexpr uint64_t kMaxUnitFileSize = 64 * 1024;

// "." and ".." hold no slash but name folders, so they are tested by themselves.
bool IsPlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// "-" is left out because it starts an escape: if it were kept, the texts "{" and "-7B" would both
// become "-7B".
bool IsUnitNameByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.';
}

HRESULT UnitFilePath(std::string_view fileName, std::string& path) {
  if (!IsPlainName(fileName)) return HResultFromWin32(kWin32InvalidParameter);
  std::string folder;
  const HRESULT hr = UserUnitFolder(folder);
  if (hr != S_OK) return hr;
  path = JoinPath(folder, fileName);
  return S_OK;
}

}  // namespace

HRESULT UserUnitFolder(std::string& path) {
  if (AbsolutePathFromEnvironment(kFolderVariable, path)) return S_OK;
  std::string config;
  const HRESULT hr = ConfigHomeFolder(config);
  if (hr != S_OK) return hr;
  path = JoinPath(config, kUserUnitsBelowConfig);
  return S_OK;
}

std::string UnitNameOf(std::string_view text) {
  std::string name;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsUnitNameByte(byte)) {
      name += c;
      continue;
    }
    name += '-';
    AppendHexByte(name, byte);
  }
  return name;
}

HRESULT FindUserUnit(std::string_view fileName, bool& exists) {
  std::string path;
  const HRESULT hr = UnitFilePath(fileName, path);
  if (hr != S_OK) return hr;
  struct stat info {};
  // lstat does not follow links, so a link whose target is gone still counts as existing.
  if (lstat(path.c_str(), &info) == 0) {
    exists = true;
    return S_OK;
  }
  // ENOENT also covers a missing folder: no unit is there, which is an answer and not a failure.
  // After other errors `exists` keeps its old value.
  if (errno != ENOENT) return HResultFromErrno(errno);
  exists = false;
  return S_OK;
}

HRESULT WriteUserUnit(std::string_view fileName, std::string_view content) {
  std::string path;
  const HRESULT hr = UnitFilePath(fileName, path);
  if (hr != S_OK) return hr;
  return WriteWholeFile(path, content, 0644);
}

HRESULT RemoveUserUnit(std::string_view fileName) {
  std::string path;
  const HRESULT hr = UnitFilePath(fileName, path);
  if (hr != S_OK) return hr;
  return RemoveFile(path);
}

HRESULT ReadUserUnit(std::string_view fileName, std::string& content) {
  std::string path;
  const HRESULT hr = UnitFilePath(fileName, path);
  if (hr != S_OK) return hr;
  InputFile file;
  uint64_t size = 0;
  Win32Code code = file.Open(path);
  if (code == 0) code = file.GetSize(size);
  // Tested before the buffer is made, so the file's size cannot cause a large allocation. Exactly
  // 65536 bytes still pass.
  if (code == 0 && size > kMaxUnitFileSize) code = kWin32NotSupported;
  std::string read(static_cast<size_t>(code == 0 ? size : 0), '\0');
  size_t got = 0;
  if (code == 0) code = file.Read(read.data(), read.size(), got);
  if (code != 0) return HResultFromWin32(code);
  // The file may have shrunk since its size was asked, so the bytes really read set the length.
  read.resize(got);
  content = std::move(read);
  return S_OK;
}

}  // namespace qv
