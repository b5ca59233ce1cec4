// One entry of a ZIP archive as the entry list keeps it, with the change
// staged against it for the next rewrite of the archive.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

inline constexpr uint32_t kArchiveDirectoryAttribute = 0x10;
inline constexpr uint32_t kArchiveHiddenAttribute = 0x02;
inline constexpr uint32_t kArchiveNormalAttribute = 0x80;

// What an entry's record describes of it.
struct ArchiveItemValues {
  uint64_t size = 0;
  uint32_t attributes = 0;        // Windows attribute bits; 0x10 marks a folder
  uint64_t modificationTime = 0;  // FILETIME, UTC
};

// New content for an entry, read from a local file when the archive is written.
struct CArchiveItemChange {
  // The values the entry takes; absent for an entry that is itself new, whose
  // record already carries them.
  std::optional<ArchiveItemValues> replacement;
  // Empty for a new folder.
  std::string sourcePath;
};

class CArchiveItem {
 public:
  enum class Change { kNone, kDeleted, kMoved, kContent };

  CArchiveItem(int32_t archiveIndex, std::string path, const ArchiveItemValues& values)
      : archiveIndex_(archiveIndex), path_(std::move(path)), values_(values) {}

  // The index in the opened archive; -1 for an entry it does not hold (staged
  // since it was read, or implied by the path of another entry).
  int32_t ArchiveIndex() const { return archiveIndex_; }
  const std::string& Path() const { return path_; }
  std::string_view GetName() const;
  // The values as stored (for a new entry, as staged).
  const ArchiveItemValues& Values() const { return values_; }
  uint64_t Size() const { return values_.size; }
  uint32_t Attributes() const { return values_.attributes; }
  uint64_t ModificationTime() const { return values_.modificationTime; }
  bool IsFolder() const { return (values_.attributes & kArchiveDirectoryAttribute) != 0; }

  Change GetChange() const { return change_; }
  bool HasChange() const { return change_ != Change::kNone; }
  bool IsDeleted() const { return change_ == Change::kDeleted; }
  // The staged content; null unless the change is kContent.
  const CArchiveItemChange* Content() const { return content_.get(); }
  // The values the next archive gives the entry.
  const ArchiveItemValues& ValuesToWrite() const;
  // A folder that only exists because entries below it do.
  bool IsImpliedFolder() const { return archiveIndex_ < 0 && change_ == Change::kNone; }

 private:
  friend class CArchiveObject;

  void SetChange(Change change) {
    change_ = change;
    content_.reset();
  }
  void SetContent(CArchiveItemChange content) {
    change_ = Change::kContent;
    content_ = std::make_unique<CArchiveItemChange>(std::move(content));
  }

  int32_t archiveIndex_;
  std::string path_;
  ArchiveItemValues values_;
  Change change_ = Change::kNone;
  std::unique_ptr<CArchiveItemChange> content_;
};

}  // namespace qv
