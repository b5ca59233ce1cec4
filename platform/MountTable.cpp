#include "platform/MountTable.h"

#include <libmount/libmount.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/Volume.h"

namespace qv {
namespace {

struct TableDeleter {
  void operator()(libmnt_table* table) const { mnt_unref_table(table); }
};
struct IterDeleter {
  void operator()(libmnt_iter* iter) const { mnt_free_iter(iter); }
};

std::string TextOf(const char* text) { return text ? text : ""; }

// gvfs serves the desktop's network mounts through one FUSE daemon, which
// libmount counts among the pseudo file systems.
bool IsDesktopNetworkMount(std::string_view type) { return type.starts_with("fuse.gvfs"); }

}  // namespace

HRESULT ReadMountTable(std::vector<MountEntry>& mounts, const char* mountInfoFile) {
  mounts.clear();
  std::unique_ptr<libmnt_table, TableDeleter> table(mnt_new_table());
  if (!table) return E_OUTOFMEMORY;
  if (const int result = mnt_table_parse_file(table.get(), mountInfoFile); result != 0)
    return HResultFromErrno(result < 0 ? -result : EINVAL);
  std::unique_ptr<libmnt_iter, IterDeleter> iter(mnt_new_iter(MNT_ITER_FORWARD));
  if (!iter) return E_OUTOFMEMORY;
  libmnt_fs* fs = nullptr;
  while (mnt_table_next_fs(table.get(), iter.get(), &fs) == 0)
    mounts.push_back(MountEntry{TextOf(mnt_fs_get_target(fs)), TextOf(mnt_fs_get_source(fs)),
                                TextOf(mnt_fs_get_fstype(fs)), TextOf(mnt_fs_get_root(fs)),
                                TextOf(mnt_fs_get_fs_options(fs)), mnt_fs_get_id(fs)});
  return S_OK;
}

HRESULT FindMountOf(std::string_view path, MountEntry& mount, const char* mountInfoFile) {
  std::string mountPoint;
  HRESULT hr = MountPointOf(path, mountPoint);
  if (Failed(hr)) return hr;
  std::vector<MountEntry> mounts;
  hr = ReadMountTable(mounts, mountInfoFile);
  if (Failed(hr)) return hr;
  for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
    if (it->mountPoint == mountPoint) {
      mount = *it;
      return S_OK;
    }
  }
  return E_FAIL;
}

std::vector<MountEntry> UserMounts(const std::vector<MountEntry>& table) {
  std::vector<MountEntry> mounts;
  for (auto mount = table.begin(); mount != table.end(); ++mount) {
    const bool hidden = std::any_of(mount + 1, table.end(), [&](const MountEntry& later) {
      return later.mountPoint == mount->mountPoint;
    });
    if (!hidden && !IsPseudoFileSystem(mount->fileSystem)) mounts.push_back(*mount);
  }
  return mounts;
}

std::vector<MountChange> DiffMounts(const std::vector<MountEntry>& before,
                                    const std::vector<MountEntry>& after) {
  const auto find = [](const std::vector<MountEntry>& mounts, const std::string& point) {
    return std::find_if(mounts.begin(), mounts.end(),
                        [&](const MountEntry& mount) { return mount.mountPoint == point; });
  };
  const auto same = [](const MountEntry& a, const MountEntry& b) {
    return a.mountId == b.mountId && a.source == b.source;
  };
  std::vector<MountChange> changes;
  for (const MountEntry& old : before)
    if (const auto now = find(after, old.mountPoint); now == after.end() || !same(old, *now))
      changes.push_back({old.mountPoint, false});
  for (const MountEntry& now : after)
    if (const auto old = find(before, now.mountPoint); old == before.end() || !same(*old, now))
      changes.push_back({now.mountPoint, true});
  return changes;
}

const MountEntry* MountHoldingPath(const std::vector<MountEntry>& mounts, std::string_view path) {
  const MountEntry* holder = nullptr;
  for (const MountEntry& mount : mounts) {
    const std::string_view point = mount.mountPoint;
    const bool holds =
        path.starts_with(point) &&
        (path.size() == point.size() || point.ends_with('/') || path[point.size()] == '/');
    if (holds && (!holder || point.size() > holder->mountPoint.size())) holder = &mount;
  }
  return holder;
}

bool IsCaseInsensitiveFileSystem(std::string_view type) {
  constexpr std::string_view kTypes[] = {"vfat", "msdos", "exfat", "ntfs", "ntfs3", "cifs", "smb3"};
  return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

bool IsPseudoFileSystem(std::string_view type) {
  if (type == "tmpfs" || type == "overlay" || IsDesktopNetworkMount(type)) return false;
  return mnt_fstype_is_pseudofs(std::string(type).c_str()) != 0;
}

bool IsNetworkFileSystem(std::string_view type) {
  return IsDesktopNetworkMount(type) || mnt_fstype_is_netfs(std::string(type).c_str()) != 0;
}

}  // namespace qv
