/*
 * Keeps the one installed source of drive records, derives the key that names a volume, and finds
 * the recorded mount that holds a path. DeviceRecords asks the source on each call, so a newly
 * installed source counts from the next call on.
 */
#include "storage/locations/DeviceRecords.h"

#include <utility>

#include "platform/Windows1252.h"

namespace qv {
namespace {

DeviceRecordsSource g_source = nullptr;

}  // namespace

DeviceRecordsSource SetDeviceRecordsSource(DeviceRecordsSource source) {
  return std::exchange(g_source, source);
}

IDeviceRecords* DeviceRecords() { return g_source ? g_source() : nullptr; }

CID MakeDeviceID(std::optional<uint64_t> serial, std::optional<uint64_t> size,
                 std::optional<std::string_view> label) {
  const CID base = label && !label->empty() ? CID(Utf8ToWindows1252(*label)) : CID();
  return CID::FromWords(base.Word(0) + serial.value_or(0), base.Word(1) + size.value_or(0));
}

std::string MountOfPath(IDeviceRecords& records, std::string_view path) {
  if (!path.starts_with('/')) return {};
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  for (std::string_view candidate = path;;) {
    if (records.FindDrive(candidate)) return std::string(candidate);
    if (candidate == "/") return {};
    const size_t slash = candidate.find_last_of('/');
    // A slash at position 0 is kept, so "/home/me" is tried as "/home/me", "/home" and "/", where
    // the loop ends; cut to an empty text it would never end.
    candidate = candidate.substr(0, slash == 0 ? 1 : slash);
  }
}

}  // namespace qv
