// The entry list of one ZIP archive and the changes staged against it, from
// which a complete new archive is written in one pass: entries without a
// change are taken over from the opened archive without recompression.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Com.h"
#include "storage/zip/ArchiveItem.h"
#include "storage/zip/ZipFunc.h"

namespace qv {

// Called while an archive is written; answering 1 stops the writing.
using ArchiveProgressFunction = int (*)(uint64_t total, uint64_t completed, void* userData);

class CArchiveObject {
  using PathIndex = std::map<std::string, std::unique_ptr<CArchiveItem>, std::less<>>;
  using ChildrenIndex = std::multimap<std::string, CArchiveItem*, std::less<>>;

 public:
  // Where a walk over a folder's children stands.
  class ChildPosition {
   public:
    ChildPosition() = default;
    explicit operator bool() const { return at_ != end_; }

   private:
    friend class CArchiveObject;
    ChildPosition(ChildrenIndex::const_iterator at, ChildrenIndex::const_iterator end)
        : at_(at), end_(end) {}
    ChildrenIndex::const_iterator at_{}, end_{};
  };

  CArchiveObject();
  ~CArchiveObject();
  CArchiveObject(const CArchiveObject&) = delete;
  CArchiveObject& operator=(const CArchiveObject&) = delete;

  // Fills the empty list from the archive file, opening `handler` on it; the
  // handler keeps the file open until it is closed. A missing file answers
  // 0x80070002 (0x80070003 for a missing folder), another file than a ZIP
  // archive or a malformed listing 0x8007000B.
  HRESULT ReadArchive(const ZipArchiveHandler& handler, const std::string& archivePath);

  // Writes the list with its changes as a new archive at `newArchivePath`.
  // S_FALSE when no entry has a change: then no file is made. When entries
  // changed and none remains, an archive without entries is written.
  // `progress` may be null.
  HRESULT UpdateArchive(const ZipArchiveHandler& handler, const std::string& newArchivePath,
                        const std::string& password, uint32_t encryptionIndex, uint32_t levelIndex,
                        uint32_t methodIndex, ArchiveProgressFunction progress, void* userData);

  // Extracts the stored data of one entry (also of one with staged content)
  // to `targetPath`. An entry that is absent or not in the opened archive
  // answers 0x80070002; a probable wrong password 0x80070056 (when one is
  // given), other damage E_FAIL.
  HRESULT ExtractItem(const ZipArchiveHandler& handler, const std::string& password,
                      const std::string& path, const std::string& targetPath);

  // Stages the bytes of `sourcePath` (read when the archive is written) as
  // the content of the file entry `path`. An entry receives new content at
  // most once, and an existing one only when the opened archive holds it and
  // it has no other change.
  bool AddFile(const std::string& path, const std::string& sourcePath, uint64_t size,
               uint32_t attributes, uint64_t modificationTime);
  // Makes sure a folder entry exists with its parents; a deleted marker on it
  // is cleared. False where a file entry has the path.
  bool CreateFolder(const std::string& path);
  // Marks the entry and everything below it deleted. False when an entry
  // there has new content or was moved.
  bool DeleteItem(const std::string& path);
  // Renames a file or a folder tree. The target may only be taken by a
  // record marked deleted or by an implied folder with nothing left in it.
  bool MoveItem(const std::string& from, const std::string& to);

  // The entry of `path`, or null; the empty path is the root entry.
  const CArchiveItem* Find(std::string_view path) const;
  const CArchiveItem& Root() const { return *root_; }
  // Walks the entries directly inside a folder, the last filed first (for a
  // freshly read archive: in reverse archive order).
  ChildPosition GetFirstChild(std::string_view folderPath) const;
  // The entry at `position`, which moves on; null at the end.
  const CArchiveItem* GetNextChild(ChildPosition& position) const;
  // The number of entries, the root not counted.
  size_t GetCount() const { return paths_.size(); }

  // Frees every entry.
  void RemoveAll();

 private:
  CArchiveItem* FindRecord(std::string_view path) const;
  // Files the record in both indexes under its folder, whose record is made
  // (as an implied folder) when missing. False when the path is taken or the
  // folder part names a file.
  bool InsertItem(std::unique_ptr<CArchiveItem> item);
  CArchiveItem* CreateParentFolders(std::string_view folderPath);
  void Unfile(const CArchiveItem& item);
  // Takes a record and everything below it out of the list.
  void Erase(const CArchiveItem& item);
  bool CanGiveWay(const CArchiveItem& item) const;
  void MoveFile(CArchiveItem& item, const std::string& to);
  bool HasLiveChild(std::string_view folderPath) const;

  PathIndex paths_;
  ChildrenIndex children_;
  std::unique_ptr<CArchiveItem> root_;
};

}  // namespace qv
