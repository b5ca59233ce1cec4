/*
 * Maps registry operations onto folder and file calls made relative to an open folder descriptor,
 * which is the main state a key carries besides its write permission and whether it belongs to the
 * machine-wide hive. Opening resolves the hive's folder, then walks the key path one level at a
 * time, matching names by listing each folder. Reads and writes first gather the files that share
 * a value's folded name, sorted so that the current one is in front; writing, enumerating and
 * deleting all lean on that order or grouping. Key methods check the handle, write permission and
 * names before they touch the disk.
 */
#include "platform/Registry.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/AtomicFile.h"
#include "platform/ErrorCodes.h"
#include "platform/Format.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/UserFolders.h"

namespace qv {
namespace {

// Must run before any further call that can change errno, so callers that still have to close a
// descriptor take the code first.
uint32_t LastErrorCode() { return Win32ErrorFromErrno(errno); }

// ---- Names ----

bool NamesEqual(std::string_view a, std::string_view b) {
  return a.size() == b.size() && AsciiLower(a) == AsciiLower(b);
}

// Case-insensitive order, exact order between names that differ only in case.
bool NameLess(std::string_view a, std::string_view b) {
  // The folded comparison puts "a" before "B", which raw bytes would not. The tie-break on raw
  // bytes puts "Foo" before "foo", so two different names never compare as equal and sorted
  // results do not depend on the listing order.
  const std::string la = AsciiLower(a), lb = AsciiLower(b);
  return la != lb ? la < lb : a < b;
}

// The set of refused characters is given with its length because the NUL inside it would otherwise
// end the literal early.
bool IsValidKeyName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// The views point into `path`, so the caller's text must outlive them. "a\\b" written with two
// separators yields "a", "" and "b", and the empty name is then refused by IsValidKeyName. A
// closing separator yields no extra name, which is why IsValidRegKeyPath tests the ends itself.
std::vector<std::string_view> SplitKeyPath(std::string_view path) {
  std::vector<std::string_view> names;
  while (!path.empty()) {
    const size_t end = std::min(path.find('\\'), path.size());
    names.push_back(path.substr(0, end));
    path.remove_prefix(std::min(end + 1, path.size()));
  }
  return names;
}

struct TypeSuffix {
  RegType type;
  std::string_view suffix;
};
// Used in both directions: writing turns a type into its suffix, listing turns a suffix back into
// a type. A new type needs an entry here, or its files would be passed over when values are
// listed.
constexpr TypeSuffix kTypeSuffixes[] = {{RegType::Sz, "sz"},
                                        {RegType::Binary, "binary"},
                                        {RegType::Dword, "dword"},
                                        {RegType::Qword, "qword"}};

std::string_view SuffixOf(RegType type) {
  for (const auto& entry : kTypeSuffixes)
    if (entry.type == type) return entry.suffix;
  return {};
}

// "<name>.<type>", the type in any letter case; temporary files and anything
// else do not parse.
bool ParseValueFileName(std::string_view file, std::string_view& name, RegType& type) {
  // The last dot separates the type, so value names may hold dots themselves: "a.b.sz" is the
  // string value "a.b", and ".sz" gives the empty name of the default value.
  const size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return false;
  for (const auto& entry : kTypeSuffixes) {
    if (NamesEqual(file.substr(dot + 1), entry.suffix)) {
      name = file.substr(0, dot);
      type = entry.type;
      return IsValidRegValueName(name);
    }
  }
  return false;
}

// ---- Folders ----

std::string UserRegistryFolder() {
  // An empty result means the user's configuration folder could not be determined; RegHiveFolder
  // passes it on and OpenHiveRoot turns it into an error.
  std::string config;
  return UserConfigFolder(config) == S_OK ? JoinPath(config, "registry") : std::string();
}

// Machine-wide keys and values are readable by all users and writable by the owner; the per-user
// hives are closed to everyone else. The process umask can narrow the folder modes further.
mode_t FolderMode(bool machineWide) { return machineWide ? 0755 : 0700; }
mode_t FileMode(bool machineWide) { return machineWide ? 0644 : 0600; }

// Calls mkdir on each prefix that ends before a "/" or at the end of the path: "/a/b" makes "/a",
// then "/a/b". Starting at 1 skips the leading slash. A prefix that already exists is passed over,
// whatever created it.
uint32_t CreateFolderWithParents(const std::string& folder, mode_t mode) {
  for (size_t end = 1; end <= folder.size(); ++end) {
    if (end < folder.size() && folder[end] != '/') continue;
    if (mkdir(folder.substr(0, end).c_str(), mode) != 0 && errno != EEXIST) return LastErrorCode();
  }
  return kRegOk;
}

// On success the caller owns `fd`. Folders are created only when the first open reports a missing
// path and `create` is set; other failures, such as denied access, are returned at once.
uint32_t OpenHiveRoot(RegHive hive, bool create, int& fd) {
  const std::string folder = RegHiveFolder(hive);
  if (folder.empty()) return 3;
  fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) return kRegOk;
  if (errno != ENOENT || !create) return LastErrorCode();
  if (const uint32_t code =
          CreateFolderWithParents(folder, FolderMode(hive == RegHive::LocalMachine)))
    return code;
  fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return fd >= 0 ? kRegOk : LastErrorCode();
}

// Symbolic links fall under Other, so they count neither as keys nor as values, though RemoveTree
// still unlinks them.
enum class EntryKind { Folder, File, Other };

struct Entry {
  std::string name;
  EntryKind kind;
};

EntryKind KindOf(mode_t mode) {
  return S_ISDIR(mode) ? EntryKind::Folder : S_ISREG(mode) ? EntryKind::File : EntryKind::Other;
}

// Entries are appended in the order the file system returns them, so callers sort or search for
// themselves. If reading breaks off, the entries found so far stay in the vector beside the error
// code.
uint32_t ListFolder(int folderFd, std::vector<Entry>& entries) {
  // A fresh open of "." has its own read position, so listing always starts at the beginning, and
  // closedir can close this descriptor without closing the caller's.
  const int fd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastErrorCode();
  DIR* dir = fdopendir(fd);
  if (!dir) {
    const uint32_t code = LastErrorCode();
    // Until fdopendir succeeds the descriptor still belongs to this function; afterwards closedir
    // releases it.
    close(fd);
    return code;
  }
  uint32_t code = kRegOk;
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart, so it
    // has to be cleared before each call.
    errno = 0;
    const dirent* entry = readdir(dir);
    if (!entry) {
      if (errno != 0) code = LastErrorCode();
      break;
    }
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    EntryKind kind = entry->d_type == DT_DIR   ? EntryKind::Folder
                     : entry->d_type == DT_REG ? EntryKind::File
                                               : EntryKind::Other;
    // Some file systems do not report the type in the listing, so it is looked up there. If the
    // lookup fails the entry stays Other.
    struct stat info {};
    if (entry->d_type == DT_UNKNOWN &&
        fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
      kind = KindOf(info.st_mode);
    entries.push_back({std::string(name), kind});
  }
  closedir(dir);
  return code;
}

// The subkey folder of that name: the exact spelling first, then the first in order.
uint32_t FindSubKeyFolder(int folderFd, std::string_view name, std::string& found) {
  std::vector<Entry> entries;
  if (const uint32_t code = ListFolder(folderFd, entries)) return code;
  // Folders that differ only in case can coexist. With "Foo" and "FOO" on disk, asking for "foo"
  // picks "FOO", the first by NameLess, whatever order the listing came in; asking for "Foo" gets
  // exactly that one.
  found.clear();
  for (const Entry& entry : entries) {
    if (entry.kind != EntryKind::Folder || !NamesEqual(entry.name, name)) continue;
    if (entry.name == name) {
      found = entry.name;
      return kRegOk;
    }
    if (found.empty() || NameLess(entry.name, found)) found = entry.name;
  }
  return found.empty() ? kRegNotFound : kRegOk;
}

// One value file as found on disk. `name` keeps the spelling on disk for enumeration and
// rewriting, `foldedName` is what sorting and matching use, and `fileName` is needed to open or
// unlink it.
struct ValueFile {
  std::string fileName;
  std::string name;
  std::string foldedName;
  RegType type;
  timespec modified;
};

// Per name, the value's current file comes first: the latest written, because
// an interrupted change of type can leave the older file beside it.
bool ValueFileBefore(const ValueFile& a, const ValueFile& b) {
  // Grouping by folded name comes first so that all files of one value are neighbours, which
  // EnumValues relies on. File names settle equal times: "x.dword" then comes before "x.sz".
  if (a.foldedName != b.foldedName) return a.foldedName < b.foldedName;
  if (a.modified.tv_sec != b.modified.tv_sec) return a.modified.tv_sec > b.modified.tv_sec;
  if (a.modified.tv_nsec != b.modified.tv_nsec) return a.modified.tv_nsec > b.modified.tv_nsec;
  return a.fileName < b.fileName;
}

uint32_t ListValueFiles(int folderFd, std::vector<ValueFile>& files) {
  std::vector<Entry> entries;
  if (const uint32_t code = ListFolder(folderFd, entries)) return code;
  for (const Entry& entry : entries) {
    std::string_view name;
    RegType type;
    struct stat info {};
    // A file that disappears between the listing and fstatat is skipped rather than failing the
    // whole listing.
    if (entry.kind != EntryKind::File || !ParseValueFileName(entry.name, name, type) ||
        fstatat(folderFd, entry.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
      continue;
    files.push_back({entry.name, std::string(name), AsciiLower(name), type, info.st_mtim});
  }
  std::sort(files.begin(), files.end(), ValueFileBefore);
  return kRegOk;
}

// Filtering keeps the sorted order, so `matches.front()` is the value's current file. No match
// leaves the vector empty and still returns kRegOk; callers decide what absence means.
uint32_t FindValueFiles(int folderFd, std::string_view name, std::vector<ValueFile>& matches) {
  if (const uint32_t code = ListValueFiles(folderFd, matches)) return code;
  const std::string folded = AsciiLower(name);
  std::erase_if(matches, [&](const ValueFile& file) { return file.foldedName != folded; });
  return kRegOk;
}

// The file's bytes, no more than a value may hold.
uint32_t ReadWholeFile(int folderFd, const std::string& fileName, std::string& bytes) {
  // O_NONBLOCK keeps the open from hanging if a pipe has taken the file's place, and O_NOFOLLOW
  // refuses a symbolic link. The type is checked again on the open descriptor because the name may
  // have been replaced since the listing.
  const int fd = openat(folderFd, fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return LastErrorCode();
  uint32_t code = kRegOk;
  struct stat info {};
  if (fstat(fd, &info) != 0)
    code = LastErrorCode();
  else if (!S_ISREG(info.st_mode))
    code = kRegInvalidData;
  else if (static_cast<uint64_t>(info.st_size) > kRegMaxValueBytes)
    code = kRegValueTooLarge;
  bytes.clear();
  if (code == kRegOk) bytes.reserve(static_cast<size_t>(info.st_size));
  char buffer[8192];
  while (code == kRegOk) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      // After an interrupted read the code is still kRegOk and the loop tries again; any other
      // error ends it through the loop condition.
      if (errno != EINTR) code = LastErrorCode();
      continue;
    }
    // The file may have grown since it was measured.
    if (bytes.size() + static_cast<size_t>(got) > kRegMaxValueBytes)
      code = kRegValueTooLarge;
    else
      bytes.append(buffer, static_cast<size_t>(got));
  }
  // A failed read hands back no partial content.
  if (code != kRegOk) bytes.clear();
  close(fd);
  return code;
}

// A text ends at its first NUL, as the registry's strings do.
std::string_view TextBeforeNul(std::string_view bytes) { return bytes.substr(0, bytes.find('\0')); }

// Writes a sibling temporary file and renames it over `target`; on failure the
// old file stays as it was.
uint32_t ReplaceFile(int folderFd, const std::string& target, std::string_view bytes, mode_t mode) {
  AtomicFile file(folderFd, target, mode);
  // The steps stop at the first failure, and ErrorCode then reports it. Until Commit succeeds the
  // value's old content remains in place.
  if (file.Open() && file.Write(bytes.data(), bytes.size()) && file.Commit()) return kRegOk;
  return file.ErrorCode();
}

// Works depth first, since a folder must be empty before it can be removed. A failing entry does
// not stop the others from being deleted; the first error is kept and the folder itself then
// stays. Deletion is therefore not all or nothing.
uint32_t RemoveTree(int folderFd, const std::string& name) {
  // O_NOFOLLOW keeps the deletion from leaving the tree through a link put in the folder's place.
  const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return LastErrorCode();
  std::vector<Entry> entries;
  uint32_t code = ListFolder(fd, entries);
  for (const Entry& entry : entries) {
    const uint32_t step = entry.kind == EntryKind::Folder            ? RemoveTree(fd, entry.name)
                          : unlinkat(fd, entry.name.c_str(), 0) == 0 ? kRegOk
                                                                     : LastErrorCode();
    if (code == kRegOk) code = step;
  }
  close(fd);
  if (code == kRegOk && unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0) code = LastErrorCode();
  return code;
}

// For example, 258 with size 4 becomes the bytes 02 01 00 00. `size` must not exceed 8, as the
// shift would otherwise pass the width of the value.
std::string LittleEndian(uint64_t value, size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

uint32_t QueryNumber(const RegKey& key, std::string_view name, RegType type, size_t size,
                     uint64_t& out) {
  RegValue value;
  if (const uint32_t code = key.QueryValue(name, value)) return code;
  if (value.type != type) return kRegUnsupportedType;
  // The raw query does not check lengths, so a number file that was cut short or has extra bytes
  // is caught here. `out` is written only after this check; 02 01 00 00 then gives 2 + 256 = 258.
  if (value.data.size() != size) return kRegInvalidData;
  out = 0;
  for (size_t i = 0; i < size; ++i) out |= uint64_t(value.data[i]) << (8 * i);
  return kRegOk;
}

}  // namespace

// An absolute path in the environment variable wins for each hive. Without it, the machine hive
// has a fixed place and the other two live under the user's configuration folder; the result is
// empty when that folder is unknown.
std::string RegHiveFolder(RegHive hive) {
  struct Hive {
    RegHive hive;
    const char* variable;
    const char* folder;
  };
  static constexpr Hive kHives[] = {{RegHive::CurrentUser, "QUELVAR_REGISTRY_HKCU", "HKCU"},
                                    {RegHive::LocalMachine, "QUELVAR_REGISTRY_HKLM", "HKLM"},
                                    {RegHive::ClassesRoot, "QUELVAR_REGISTRY_HKCR", "HKCR"}};
  for (const Hive& entry : kHives) {
    if (entry.hive != hive) continue;
    std::string folder;
    if (AbsolutePathFromEnvironment(entry.variable, folder)) return folder;
    if (hive == RegHive::LocalMachine) return std::string("/etc/quelvar/registry/") + entry.folder;
    const std::string user = UserRegistryFolder();
    return user.empty() ? user : user + "/" + entry.folder;
  }
  return {};
}

bool IsValidRegKeyPath(std::string_view path) {
  if (path.empty()) return true;
  // SplitKeyPath drops a closing separator silently, so "a\" would otherwise pass as "a".
  if (path.front() == '\\' || path.back() == '\\') return false;
  const auto names = SplitKeyPath(path);
  return std::all_of(names.begin(), names.end(), IsValidKeyName);
}

// Unlike a key name, a value name may be empty, meaning the default value, and may contain a
// backslash.
bool IsValidRegValueName(std::string_view name) {
  return name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The default member values make this a closed key first, so the Close inside the assignment has
// nothing to release.
RegKey::RegKey(RegKey&& other) noexcept { *this = std::move(other); }

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    writable_ = other.writable_;
    machineWide_ = other.machineWide_;
    // Ownership of the descriptor moves, so the source must forget it, or both destructors would
    // close the same number.
    other.fd_ = -1;
    other.writable_ = false;
  }
  return *this;
}

RegKey::~RegKey() { Close(); }

void RegKey::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  writable_ = false;
}

uint32_t RegKey::Open(RegHive hive, std::string_view path, RegOpenMode mode) {
  Close();
  // Checked before the hive is opened, so a refused path does not create the hive's folder as a
  // side effect.
  if (!IsValidRegKeyPath(path)) return kRegBadPathname;
  RegKey root;
  if (const uint32_t code = OpenHiveRoot(hive, mode == RegOpenMode::ReadWrite, root.fd_))
    return code;
  // The temporary root needs the write flag because OpenFolder refuses writing modes on a
  // read-only key. The root's own descriptor is closed when this function returns.
  root.writable_ = mode != RegOpenMode::Read;
  root.machineWide_ = hive == RegHive::LocalMachine;
  return root.OpenSubKey(path, mode, *this);
}

uint32_t RegKey::OpenSubKey(std::string_view path, RegOpenMode mode, RegKey& out) const {
  int fd = -1;
  // The new folder is opened before `out` is closed, which lets a key be replaced by its own
  // subkey. On failure `out` ends up closed, even when it is this key.
  const uint32_t code = OpenFolder(path, mode, fd);
  const bool machineWide = machineWide_;
  out.Close();  // `out` may be this key
  if (code != kRegOk) return code;
  out.fd_ = fd;
  out.writable_ = mode != RegOpenMode::Read;
  out.machineWide_ = machineWide;
  return kRegOk;
}

// Walks `path` level by level from this key's folder.
uint32_t RegKey::OpenFolder(std::string_view path, RegOpenMode mode, int& fd) const {
  if (!IsOpen()) return kRegInvalidHandle;
  if (!IsValidRegKeyPath(path)) return kRegBadPathname;
  if (mode != RegOpenMode::Read && !writable_) return kRegAccessDenied;
  // Starting from a separate descriptor lets the loop close each level as it moves on without
  // closing this key. With an empty path the loop does not run, and the caller gets its own
  // descriptor for the same folder.
  int current = openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (current < 0) return LastErrorCode();
  for (const std::string_view name : SplitKeyPath(path)) {
    std::string found;
    uint32_t code = FindSubKeyFolder(current, name, found);
    if (code == kRegNotFound && mode == RegOpenMode::ReadWrite) {
      // An existing entry is tolerated because another process may have created the key since the
      // search; the second search then finds it. Levels created before a later failure remain.
      if (mkdirat(current, std::string(name).c_str(), FolderMode(machineWide_)) != 0 &&
          errno != EEXIST) {
        code = LastErrorCode();
      } else {
        code = FindSubKeyFolder(current, name, found);
        if (code == kRegNotFound) code = 183;  // a value file holds the name
      }
    }
    const int next = code == kRegOk ? openat(current, found.c_str(),
                                             O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                    : -1;
    if (code == kRegOk && next < 0) code = LastErrorCode();
    // The error code is taken before this close, which could change errno. The parent is released
    // on success and failure alike.
    close(current);
    if (code != kRegOk) return code;
    current = next;
  }
  fd = current;
  return kRegOk;
}

uint32_t RegKey::ReadValueFile(std::string_view name, RegType& type, std::string& bytes) const {
  if (!IsOpen()) return kRegInvalidHandle;
  if (!IsValidRegValueName(name)) return kRegInvalidParameter;
  std::vector<ValueFile> files;
  if (const uint32_t code = FindValueFiles(fd_, name, files)) return code;
  if (files.empty()) return kRegNotFound;
  type = files.front().type;
  return ReadWholeFile(fd_, files.front().fileName, bytes);
}

uint32_t RegKey::WriteValueFile(std::string_view name, RegType type, std::string_view bytes) {
  if (!IsOpen()) return kRegInvalidHandle;
  if (bytes.size() > kRegMaxValueBytes) return kRegValueTooLarge;
  if (!writable_) return kRegAccessDenied;
  if (!IsValidRegValueName(name)) return kRegInvalidParameter;
  std::vector<ValueFile> files;
  if (const uint32_t code = FindValueFiles(fd_, name, files)) return code;
  // An existing value keeps its spelling: setting "Width" as a dword over "width.sz" writes
  // "width.dword" and then removes "width.sz".
  const std::string spelling = files.empty() ? std::string(name) : files.front().name;
  const std::string target = spelling + "." + std::string(SuffixOf(type));
  if (const uint32_t code = ReplaceFile(fd_, target, bytes, FileMode(machineWide_))) return code;
  bool removed = false;
  // Old files go only after the new one is in place, so an interruption leaves at least one
  // readable file. A failed removal is not reported, as readers take the latest file. This also
  // clears a same-type file with another suffix case, such as "width.SZ".
  for (const ValueFile& file : files)
    if (file.fileName != target) removed |= unlinkat(fd_, file.fileName.c_str(), 0) == 0;
  if (removed) fsync(fd_);
  return kRegOk;
}

uint32_t RegKey::QueryValue(std::string_view name, RegValue& out) const {
  std::string bytes;
  RegType type;
  if (const uint32_t code = ReadValueFile(name, type, bytes)) return code;
  out.type = type;
  if (type != RegType::Sz) {
    out.data.assign(bytes.begin(), bytes.end());
    return kRegOk;
  }
  // Strings are stored as UTF-8 but handed out as UTF-16LE, low byte first, with two zero bytes at
  // the end: "A" becomes 41 00 00 00. The final size is thus twice the number of units plus 2.
  const std::u16string text = Utf8ToUtf16(TextBeforeNul(bytes));
  out.data.clear();
  out.data.reserve(2 * text.size() + 2);
  for (const char16_t unit : text) {
    out.data.push_back(static_cast<uint8_t>(unit));
    out.data.push_back(static_cast<uint8_t>(unit >> 8));
  }
  out.data.insert(out.data.end(), {0, 0});
  return kRegOk;
}

uint32_t RegKey::QueryDword(std::string_view name, uint32_t& out) const {
  uint64_t value = 0;
  const uint32_t code = QueryNumber(*this, name, RegType::Dword, 4, value);
  // The caller's number is left alone on failure, so it can hold a default beforehand.
  if (code == kRegOk) out = static_cast<uint32_t>(value);
  return code;
}

uint32_t RegKey::QueryQword(std::string_view name, uint64_t& out) const {
  return QueryNumber(*this, name, RegType::Qword, 8, out);
}

uint32_t RegKey::QueryBinary(std::string_view name, std::vector<uint8_t>& out) const {
  RegValue value;
  if (const uint32_t code = QueryValue(name, value)) return code;
  if (value.type != RegType::Binary) return kRegUnsupportedType;
  out = std::move(value.data);
  return kRegOk;
}

uint32_t RegKey::QueryString(std::string_view name, std::string& utf8) const {
  std::string bytes;
  RegType type;
  if (const uint32_t code = ReadValueFile(name, type, bytes)) return code;
  if (type != RegType::Sz) return kRegUnsupportedType;
  // The detour through UTF-16 applies the same decoding as QueryValue, so both queries are built
  // from the same text.
  utf8 = Utf16ToUtf8(Utf8ToUtf16(TextBeforeNul(bytes)));
  return kRegOk;
}

uint32_t RegKey::SetDword(std::string_view name, uint32_t value) {
  return WriteValueFile(name, RegType::Dword, LittleEndian(value, 4));
}

uint32_t RegKey::SetQword(std::string_view name, uint64_t value) {
  return WriteValueFile(name, RegType::Qword, LittleEndian(value, 8));
}

uint32_t RegKey::SetBinary(std::string_view name, std::span<const uint8_t> bytes) {
  return WriteValueFile(
      name, RegType::Binary,
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

uint32_t RegKey::SetString(std::string_view name, std::string_view utf8) {
  // The bytes are stored unchanged and the size limit counts UTF-8 bytes. Anything after an
  // embedded NUL reaches the file but is not returned by the queries.
  return WriteValueFile(name, RegType::Sz, utf8);
}

uint32_t RegKey::EnumSubKeys(std::vector<std::string>& names) const {
  if (!IsOpen()) return kRegInvalidHandle;
  std::vector<Entry> entries;
  if (const uint32_t code = ListFolder(fd_, entries)) return code;
  names.clear();
  // A folder whose name holds a backslash is left out, since no key path could address it.
  for (Entry& entry : entries)
    if (entry.kind == EntryKind::Folder && IsValidKeyName(entry.name))
      names.push_back(std::move(entry.name));
  std::sort(names.begin(), names.end(), NameLess);
  return kRegOk;
}

uint32_t RegKey::EnumValues(std::vector<RegValueInfo>& values) const {
  if (!IsOpen()) return kRegInvalidHandle;
  std::vector<ValueFile> files;
  if (const uint32_t code = ListValueFiles(fd_, files)) return code;
  values.clear();
  // Files of one value are neighbours with the current one first, so taking the first of each
  // group lists a value once, with its current type, even when an older file is left beside it.
  for (size_t i = 0; i < files.size(); ++i)
    if (i == 0 || files[i].foldedName != files[i - 1].foldedName)
      values.push_back({files[i].name, files[i].type});
  return kRegOk;
}

uint32_t RegKey::DeleteValue(std::string_view name) {
  if (!IsOpen()) return kRegInvalidHandle;
  if (!writable_) return kRegAccessDenied;
  if (!IsValidRegValueName(name)) return kRegInvalidParameter;
  std::vector<ValueFile> files;
  if (const uint32_t code = FindValueFiles(fd_, name, files)) return code;
  if (files.empty()) return kRegNotFound;
  uint32_t code = kRegOk;
  // Files of every type under this name are removed, because a leftover older one would become the
  // value again. The loop goes on after a failure and returns the first error.
  for (const ValueFile& file : files)
    if (unlinkat(fd_, file.fileName.c_str(), 0) != 0 && code == kRegOk) code = LastErrorCode();
  fsync(fd_);
  return code;
}

uint32_t RegKey::DeleteSubKeyTree(std::string_view path) {
  if (!IsOpen()) return kRegInvalidHandle;
  if (!writable_) return kRegAccessDenied;
  if (path.empty() || !IsValidRegKeyPath(path)) return kRegBadPathname;
  // "a\b\c" splits into the parent "a\b" and the leaf "c"; a single name has an empty parent path,
  // which opens this key's own folder again.
  const size_t split = path.rfind('\\');
  const std::string_view parentPath =
      split == std::string_view::npos ? std::string_view() : path.substr(0, split);
  const std::string_view leaf = split == std::string_view::npos ? path : path.substr(split + 1);
  RegKey parent;
  // WriteExisting gives the write access needed without creating missing parents just to delete
  // below them.
  if (const uint32_t code = OpenSubKey(parentPath, RegOpenMode::WriteExisting, parent)) return code;
  std::string found;
  if (const uint32_t code = FindSubKeyFolder(parent.fd_, leaf, found)) return code;
  const uint32_t code = RemoveTree(parent.fd_, found);
  // Flushes the parent folder even after a partial failure, since some entries may already be
  // gone.
  fsync(parent.fd_);
  return code;
}

}  // namespace qv
