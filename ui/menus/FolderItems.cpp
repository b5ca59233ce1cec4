/*
 * Opens a folder path or the trash in the desktop's file manager. A path that parses as a share is
 * looked up in the user's mount table and opened below its mount point, or by an smb address when
 * no mount matches. Any other path goes to the opener unchanged. PostConstruct empties
 * m_sFolderPath, so it has to be set after that and before the entry is run.
 */
#include "ui/menus/FolderItems.h"

#include <optional>
#include <vector>

#include "platform/Browser.h"
#include "platform/MountTable.h"
#include "platform/PathKind.h"
#include "platform/Text.h"

QV_REGISTER_CLASS(CMenuItemOpenFolder)
QV_REGISTER_CLASS(CMenuItemOpenRecycleBin)

namespace {

// "\\server\share\rest" in its parts; rest is "/"-separated, maybe empty.
struct SharePath {
  std::string server;
  std::string share;
  std::string rest;
};

// Doubled and trailing separators leave empty parts, which the rest drops: "\\srv\docs\a\\b/"
// gives "srv", "docs" and "a/b". "\\srv" has no second part and is refused.
std::optional<SharePath> ParseSharePath(std::string_view path) {
  if (!path.starts_with("\\\\")) return std::nullopt;
  std::vector<std::string> parts(1);
  for (const char c : path.substr(2)) {
    if (c == '\\' || c == '/')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) return std::nullopt;
  SharePath share{parts[0], parts[1], {}};
  for (size_t at = 2; at < parts.size(); ++at)
    if (!parts[at].empty()) share.rest += (share.rest.empty() ? "" : "/") + parts[at];
  return share;
}

std::vector<qv::MountEntry> UserMountTable() {
  std::vector<qv::MountEntry> table;
  // An unreadable table counts as no mounts, so a share then opens by its smb address.
  if (qv::Failed(qv::ReadMountTable(table))) return {};
  return qv::UserMounts(table);
}

// Where the share is mounted; empty when it is not.
std::string MountPointOfShare(const SharePath& share) {
  const std::string source = qv::AsciiLower("//" + share.server + "/" + share.share);
  for (const qv::MountEntry& mount : UserMountTable())
    if (qv::IsNetworkFileSystem(mount.fileSystem) && qv::AsciiLower(mount.source) == source)
      return mount.mountPoint;
  return {};
}

bool IsOnNetworkMount(std::string_view path) {
  const std::vector<qv::MountEntry> mounts = UserMountTable();
  const qv::MountEntry* mount = qv::MountHoldingPath(mounts, path);
  return mount && qv::IsNetworkFileSystem(mount->fileSystem);
}

}  // namespace

void CMenuItemOpenFolder::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  m_UserCommandID = ClassKey();
  m_sFolderPath.clear();
}

int CMenuItemOpenFolder::IsEnabled() {
  // A share or a network folder is offered unasked: the network may be slow.
  if (m_sFolderPath.starts_with("\\\\")) return 1;
  // The mount table is asked first, so that KindOfPath is not called for a folder on a network
  // mount.
  if (m_sFolderPath.starts_with('/') && IsOnNetworkMount(m_sFolderPath)) return 1;
  return qv::KindOfPath(m_sFolderPath) == qv::PathKind::Folder ? 1 : 0;
}

void CMenuItemOpenFolder::ExecuteImpl() {
  const std::optional<SharePath> share = ParseSharePath(m_sFolderPath);
  if (!share) {
    qv::OpenLocalFolder(m_sFolderPath);
    return;
  }
  const std::string mountPoint = MountPointOfShare(*share);
  // The slash is added only to a rest that exists: "a/b" on "/mnt/docs" opens "/mnt/docs/a/b",
  // while an empty rest opens the mount point itself.
  const std::string rest = share->rest.empty() ? "" : "/" + share->rest;
  if (!mountPoint.empty())
    qv::OpenLocalFolder(mountPoint + rest);
  else
    qv::OpenDesktopPlace("smb://" + share->server + "/" + share->share + rest);
}

void CMenuItemOpenRecycleBin::PostConstruct() {
  CMenuItemDescrBase::PostConstruct();
  m_UserCommandID = ClassKey();
}

void CMenuItemOpenRecycleBin::ExecuteImpl() { qv::OpenDesktopPlace("trash:///"); }
