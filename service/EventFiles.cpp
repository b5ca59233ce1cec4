/*
 * Saves, loads, lists and deletes events as single files in the service's data folder. The file
 * name carries the ID and the user, and the content is the event's record, from which the kind is
 * read when loading. Saving and loading share the limit of one page. Listing passes each name in
 * the folder through the same loader, so the strict name check is also what sorts event files from
 * the others kept there.
 */
#include "service/EventFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/AtomicFile.h"
#include "platform/ErrorCodes.h"
#include "platform/Format.h"
#include "service/ServicePaths.h"

namespace qv {
namespace {

constexpr std::string_view kEventSuffix = ".event";
constexpr uint32_t kBadName = 123;

bool IsDecimal(std::string_view text) {
  // The empty test is needed because all_of is true for an empty range.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The ID and the user of a name "<id>_<uid>.event".
bool ParseEventFileName(std::string_view name, int16_t& id, std::string& user) {
  if (name.size() <= kEventSuffix.size() || !name.ends_with(kEventSuffix)) return false;
  name.remove_suffix(kEventSuffix.size());
  const size_t separator = name.find('_');
  if (separator == std::string_view::npos) return false;
  const std::string_view idText = name.substr(0, separator);
  const std::string_view userText = name.substr(separator + 1);
  // IDs are signed 16-bit numbers, so "-5_1000.event" is a valid name, with ID -5 and user 1000.
  const std::string_view digits = idText.starts_with('-') ? idText.substr(1) : idText;
  if (!IsDecimal(digits) || !IsDecimal(userText)) return false;
  // Fails as well when the number does not fit: "40000" is out of range for int16_t.
  const auto [end, error] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
  if (error != std::errc() || end != idText.data() + idText.size()) return false;
  // Only the name the service writes for that ID and user, or two files
  // would hold one event.
  uint32_t uid = 0;
  const auto [uidEnd, uidError] =
      std::from_chars(userText.data(), userText.data() + userText.size(), uid);
  if (uidError != std::errc() || uidEnd != userText.data() + userText.size()) return false;
  user = userText;
  // Writing the numbers back catches extra zeros and "-0": "007" parses as 7, which is written
  // "7", so the name is refused.
  return std::to_string(id) == idText && std::to_string(uid) == user;
}

}  // namespace

std::string GetEventFilePath(int16_t id, const std::string& user) {
  return Format("%s%d%c%s%s", GetServiceDataFolder().c_str(), id, '_', user.c_str(),
                std::string(kEventSuffix).c_str());
}

uint32_t SaveEventFile(const ServiceEvent& event) {
  std::string record(GetSharedPageSize(), '\0');
  const size_t length = event.WriteRecord(reinterpret_cast<uint8_t*>(record.data()), record.size());
  // A length of 0 means no record was written; returning here leaves an existing file as it was.
  if (length == 0) return 8;
  AtomicFile file(GetEventFilePath(event.Id(), event.User()), 0600);
  if (!file.Open() || !file.Write(record.data(), length) || !file.Commit()) return file.ErrorCode();
  return 0;
}

uint32_t LoadEventFile(const std::string& name, std::unique_ptr<ServiceEvent>& event) {
  int16_t id = 0;
  std::string user;
  if (!ParseEventFileName(name, id, user)) return kBadName;
  // The accepted name holds only digits, a sign, the underscore and the suffix, so it has no slash
  // to lead out of the folder.
  const std::string path = GetServiceDataFolder() + name;
  // A link, or anything else than a plain file, is not read.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Win32ErrorFromErrno(errno);
  const size_t page = GetSharedPageSize();
  struct stat info {};
  // The extra byte makes growth visible: with a 4096-byte page, a read of 4097 bytes is refused
  // below.
  std::vector<uint8_t> record(page + 1);
  ssize_t length = -1;
  // O_NONBLOCK above keeps open from waiting on a FIFO, which is then turned away here. A refused
  // file leaves length at -1 and ends as error 13.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<size_t>(info.st_size) <= page) {
    do length = read(fd, record.data(), record.size());
    while (length < 0 && errno == EINTR);
  }
  close(fd);
  // A file that grew past the page while it was read is refused as well.
  if (length < 0 || static_cast<size_t>(length) > page) return 13;
  const uint16_t kind = GetFieldRecordCode(record.data(), static_cast<size_t>(length));
  return MakeEventFromRecord(id, user, record.data(), static_cast<size_t>(length), kind, event);
}

uint32_t EnumerateEventFiles(std::vector<std::unique_ptr<ServiceEvent>>& events) {
  if (!events.empty()) return kEventSetNotEmpty;
  DIR* folder = opendir(GetServiceDataFolder().c_str());
  // A data folder that cannot be opened counts as holding no events.
  if (!folder) return 0;
  while (const dirent* entry = readdir(folder)) {
    std::unique_ptr<ServiceEvent> event;
    if (LoadEventFile(entry->d_name, event) == 0) events.push_back(std::move(event));
  }
  closedir(folder);
  // readdir gives no useful order. The IDs compare as signed numbers, so negative ones come first.
  std::sort(events.begin(), events.end(),
            [](const auto& left, const auto& right) { return left->Id() < right->Id(); });
  return 0;
}

void DeleteEventFile(const ServiceEvent& event) {
  unlink(GetEventFilePath(event.Id(), event.User()).c_str());
}

}  // namespace qv
