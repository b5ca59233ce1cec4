#include "storage/zip/ArchiveObject.h"

#include <vector>

#include "platform/Text.h"
#include "storage/zip/ArchivePath.h"

namespace qv {
namespace {

constexpr char kMetadataFolder[] = "_quelvar";

std::string ParentPath(std::string_view path) {
  const size_t separator = path.rfind(kArchivePathSeparator);
  return separator == std::string_view::npos ? std::string()
                                             : std::string(path.substr(0, separator));
}

// Keys below `path` in an ordered index lie in [path + "/", path + "0"): '0'
// follows '/' in every ordering of bytes.
std::string DescendantsBegin(std::string_view path) {
  return std::string(path) + kArchivePathSeparator;
}
std::string DescendantsEnd(std::string_view path) {
  return std::string(path) + static_cast<char>(kArchivePathSeparator + 1);
}

// Staged deletes never leave a tree half marked, so a folder is only deleted
// when everything below it can be.
bool CanBeDeleted(const CArchiveItem& item) {
  switch (item.GetChange()) {
    case CArchiveItem::Change::kNone:
    case CArchiveItem::Change::kDeleted:
      return true;
    case CArchiveItem::Change::kContent:
      return item.ArchiveIndex() < 0;  // an entry staged in this session
    case CArchiveItem::Change::kMoved:
      return false;
  }
  return false;
}

bool CanBeMoved(const CArchiveItem& item) {
  return item.GetChange() == CArchiveItem::Change::kNone ||
         item.GetChange() == CArchiveItem::Change::kDeleted;
}

ArchiveItemValues NewFolderValues(std::string_view path) {
  const bool metadata = AsciiLower(path) == kMetadataFolder;
  return {0, kArchiveDirectoryAttribute | (metadata ? kArchiveHiddenAttribute : 0u), 0};
}

}  // namespace

CArchiveObject::CArchiveObject()
    : root_(std::make_unique<CArchiveItem>(-1, std::string(),
                                           ArchiveItemValues{0, kArchiveDirectoryAttribute, 0})) {}

CArchiveObject::~CArchiveObject() = default;

void CArchiveObject::RemoveAll() {
  children_.clear();
  paths_.clear();
}

CArchiveItem* CArchiveObject::FindRecord(std::string_view path) const {
  const auto found = paths_.find(path);
  return found == paths_.end() ? nullptr : found->second.get();
}

const CArchiveItem* CArchiveObject::Find(std::string_view path) const {
  return path.empty() ? root_.get() : FindRecord(path);
}

CArchiveObject::ChildPosition CArchiveObject::GetFirstChild(std::string_view folderPath) const {
  const auto [first, end] = children_.equal_range(folderPath);
  return ChildPosition(first, end);
}

const CArchiveItem* CArchiveObject::GetNextChild(ChildPosition& position) const {
  if (!position) return nullptr;
  return (position.at_++)->second;
}

bool CArchiveObject::InsertItem(std::unique_ptr<CArchiveItem> item) {
  const std::string folder = ParentPath(item->Path());
  const CArchiveItem* parent = folder.empty() ? root_.get() : FindRecord(folder);
  if (!parent) parent = CreateParentFolders(folder);
  if (!parent || !parent->IsFolder()) return false;
  CArchiveItem* record = item.get();
  if (!paths_.try_emplace(record->Path(), std::move(item)).second) return false;
  // The hint puts the new child before those already filed under the folder.
  children_.emplace_hint(children_.lower_bound(folder), folder, record);
  return true;
}

// Made from the deepest existing folder down, so that no path depth can run
// the stack out.
CArchiveItem* CArchiveObject::CreateParentFolders(std::string_view folderPath) {
  std::vector<std::string> missing;
  std::string existing(folderPath);
  while (!existing.empty() && !FindRecord(existing)) {
    missing.push_back(existing);
    existing = ParentPath(existing);
  }
  CArchiveItem* folder = existing.empty() ? root_.get() : FindRecord(existing);
  if (!folder->IsFolder()) return nullptr;
  for (auto path = missing.rbegin(); path != missing.rend(); ++path) {
    auto implied = std::make_unique<CArchiveItem>(
        -1, *path, ArchiveItemValues{0, kArchiveDirectoryAttribute, 0});
    folder = implied.get();
    if (!InsertItem(std::move(implied))) return nullptr;
  }
  return folder;
}

void CArchiveObject::Unfile(const CArchiveItem& item) {
  auto [at, end] = children_.equal_range(ParentPath(item.Path()));
  for (; at != end; ++at) {
    if (at->second == &item) {
      children_.erase(at);
      return;
    }
  }
}

void CArchiveObject::Erase(const CArchiveItem& item) {
  const std::string path = item.Path();
  const std::string begin = DescendantsBegin(path), end = DescendantsEnd(path);
  children_.erase(children_.lower_bound(begin), children_.lower_bound(end));
  children_.erase(path);
  paths_.erase(paths_.lower_bound(begin), paths_.lower_bound(end));
  Unfile(item);
  paths_.erase(path);
}

bool CArchiveObject::HasLiveChild(std::string_view folderPath) const {
  const auto end = paths_.lower_bound(DescendantsEnd(folderPath));
  for (auto at = paths_.lower_bound(DescendantsBegin(folderPath)); at != end; ++at) {
    if (!at->second->IsDeleted() && !at->second->IsImpliedFolder()) return true;
  }
  return false;
}

// A record marked deleted, or an implied folder with nothing left in it, is
// taken out for a record that comes onto its path; a deleted entry's stored
// data stays left out of the next archive.
bool CArchiveObject::CanGiveWay(const CArchiveItem& item) const {
  return item.IsDeleted() || (item.IsImpliedFolder() && !HasLiveChild(item.Path()));
}

bool CArchiveObject::AddFile(const std::string& path, const std::string& sourcePath, uint64_t size,
                             uint32_t attributes, uint64_t modificationTime) {
  if (path.empty()) return false;
  const ArchiveItemValues values{size, attributes, modificationTime};
  if (CArchiveItem* item = FindRecord(path)) {
    if (item->ArchiveIndex() < 0 || item->HasChange() || item->IsFolder()) return false;
    item->SetContent({values, sourcePath});
    return true;
  }
  if (!CreateFolder(ParentPath(path))) return false;
  auto item = std::make_unique<CArchiveItem>(-1, path, values);
  item->SetContent({std::nullopt, sourcePath});
  return InsertItem(std::move(item));
}

bool CArchiveObject::CreateFolder(const std::string& path) {
  // Up to the first folder that stands as it is; every folder on the way is
  // made, cleared of its deleted marker, or turned from implied into staged.
  std::vector<std::string> missing;
  std::string at = path;
  for (; !at.empty(); at = ParentPath(at)) {
    CArchiveItem* item = FindRecord(at);
    if (!item) {
      missing.push_back(at);
      continue;
    }
    if (!item->IsFolder()) return false;
    if (item->IsDeleted()) {
      item->SetChange(CArchiveItem::Change::kNone);
    } else if (item->IsImpliedFolder() && at == path) {
      item->SetContent({});  // asked for, so it stays when what implied it goes
    } else {
      break;
    }
  }
  for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
    auto item = std::make_unique<CArchiveItem>(-1, *folder, NewFolderValues(*folder));
    item->SetContent({});
    if (!InsertItem(std::move(item))) return false;
  }
  return true;
}

bool CArchiveObject::DeleteItem(const std::string& path) {
  CArchiveItem* item = FindRecord(path);
  if (!item) return true;
  const auto begin = paths_.lower_bound(DescendantsBegin(path));
  const auto end = paths_.lower_bound(DescendantsEnd(path));
  if (!CanBeDeleted(*item)) return false;
  for (auto at = begin; at != end; ++at) {
    if (!CanBeDeleted(*at->second)) return false;
  }
  for (auto at = begin; at != end; ++at) {
    if (!at->second->IsDeleted()) at->second->SetChange(CArchiveItem::Change::kDeleted);
  }
  if (!item->IsDeleted()) item->SetChange(CArchiveItem::Change::kDeleted);
  return true;
}

void CArchiveObject::MoveFile(CArchiveItem& item, const std::string& to) {
  Unfile(item);
  auto node = paths_.extract(item.Path());
  node.key() = to;
  item.path_ = to;
  item.SetChange(CArchiveItem::Change::kMoved);
  const std::string folder = ParentPath(to);
  children_.emplace_hint(children_.lower_bound(folder), folder, &item);
  paths_.insert(std::move(node));
}

bool CArchiveObject::MoveItem(const std::string& from, const std::string& to) {
  CArchiveItem* item = FindRecord(from);
  if (!item) return false;
  if (item->HasChange()) return item->IsDeleted();
  if (to.empty() || IsArchivePathWithin(to, from)) return false;
  if (item->IsFolder()) {
    const auto end = paths_.lower_bound(DescendantsEnd(from));
    for (auto at = paths_.lower_bound(DescendantsBegin(from)); at != end; ++at) {
      if (!CanBeMoved(*at->second)) return false;
    }
  }
  const CArchiveItem* target = FindRecord(to);
  if (target && !CanGiveWay(*target)) return false;
  if (!CreateFolder(ParentPath(to))) return false;
  if (target) Erase(*target);
  if (!item->IsFolder()) {
    MoveFile(*item, to);
    return true;
  }
  // An empty folder is made at the target too, so that renaming it keeps it.
  if (!CreateFolder(to)) return false;
  std::vector<std::string> children;
  for (ChildPosition position = GetFirstChild(from); position;) {
    children.push_back(GetNextChild(position)->Path());
  }
  for (const std::string& child : children) {
    if (!MoveItem(child, JoinArchivePath(to, ArchiveLeafName(child)))) return false;
  }
  item->SetChange(CArchiveItem::Change::kDeleted);
  return true;
}

}  // namespace qv
