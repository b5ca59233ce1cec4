/*
 * Reads the mount table through libmount into plain strings and sorts file system types into
 * kernel, network and other ones, with gvfs judged here rather than by libmount.
 */
#include "platform/MountTable.h"

#include <libmount/libmount.h>

#include <cerrno>
#include <memory>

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
  // Cleared first, so a failed read leaves an empty list rather than an old one.
  mounts.clear();
  std::unique_ptr<libmnt_table, TableDeleter> table(mnt_new_table());
  if (!table) return E_OUTOFMEMORY;
  // libmount reports a system error as a negative errno, so -2 becomes ENOENT; a positive result
  // carries no errno and becomes EINVAL.
  if (const int result = mnt_table_parse_file(table.get(), mountInfoFile); result != 0)
    return HResultFromErrno(result < 0 ? -result : EINVAL);
  std::unique_ptr<libmnt_iter, IterDeleter> iter(mnt_new_iter(MNT_ITER_FORWARD));
  if (!iter) return E_OUTOFMEMORY;
  libmnt_fs* fs = nullptr;
  while (mnt_table_next_fs(table.get(), iter.get(), &fs) == 0)
    mounts.push_back(MountEntry{TextOf(mnt_fs_get_target(fs)), TextOf(mnt_fs_get_source(fs)),
                                TextOf(mnt_fs_get_fstype(fs)), TextOf(mnt_fs_get_root(fs))});
  return S_OK;
}

bool IsPseudoFileSystem(std::string_view type) {
  // These types are settled before libmount is asked, as it would count them among the pseudo file
  // systems.
  if (type == "tmpfs" || type == "overlay" || IsDesktopNetworkMount(type)) return false;
  return mnt_fstype_is_pseudofs(std::string(type).c_str()) != 0;
}

bool IsNetworkFileSystem(std::string_view type) {
  return IsDesktopNetworkMount(type) || mnt_fstype_is_netfs(std::string(type).c_str()) != 0;
}

}  // namespace qv
