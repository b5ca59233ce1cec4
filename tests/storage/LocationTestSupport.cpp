/*
 * Swaps the source of device records for the length of a scope, and turns paths and member lists
 * into plain strings that tests can compare. Both constructors install a source function and keep
 * the one it replaced, which the destructor puts back, so overlapping scopes must end in reverse
 * order.
 */
#include "tests/storage/LocationTestSupport.h"

namespace qv::test {
namespace {

// InstalledFake takes no argument that could carry an object, so it finds the current fake through
// this pointer.
FakeDeviceRecords* g_installedFake = nullptr;
IDeviceRecords* InstalledFake() { return g_installedFake; }
IDeviceRecords* Nothing() { return nullptr; }

std::string TextOrNone(CPathBase* path, bool (CPathBase::*text)(std::string&)) {
  std::string result;
  return path && (path->*text)(result) ? result : "<none>";
}

}  // namespace

FakeDeviceRecords::FakeDeviceRecords() : previous_(SetDeviceRecordsSource(&InstalledFake)) {
  g_installedFake = this;
}

FakeDeviceRecords::~FakeDeviceRecords() {
  g_installedFake = nullptr;
  SetDeviceRecordsSource(previous_);
}

const DriveRecord* FakeDeviceRecords::FindDrive(std::string_view mountPoint) {
  const auto found = drives.find(mountPoint);
  // Points into the map itself, so the record is valid only until its entry is erased or the fake
  // is destroyed.
  return found != drives.end() ? &found->second : nullptr;
}

std::string FakeDeviceRecords::GetDriveLabel(std::string_view mountPoint) {
  const DriveRecord* record = FindDrive(mountPoint);
  return record ? record->label : std::string();
}

std::string FakeDeviceRecords::MountPointOfDevice(const CID& deviceId) {
  // Counted before the lookup, so a device that is mounted nowhere counts as well.
  ++rereads;
  const auto found = mountedAt.find(deviceId);
  return found != mountedAt.end() ? found->second : std::string();
}

NoDeviceRecords::NoDeviceRecords() : previous_(SetDeviceRecordsSource(&Nothing)) {}
NoDeviceRecords::~NoDeviceRecords() { SetDeviceRecordsSource(previous_); }

std::string PlainText(CPathBase* path) { return TextOrNone(path, &CPathBase::GetAsString); }
std::string DisplayText(CPathBase* path) { return TextOrNone(path, &CPathBase::GetDisplayString); }
std::string TextWithoutPrefix(CPathBase* path) {
  return TextOrNone(path, &CPathBase::GetAsStringWithoutPrefix);
}

CTTPtr<CCombinedPath> LocationOf(std::initializer_list<CPathBase*> legs) {
  CTTPtr<CCombinedPath> location = MakeNewObject<CCombinedPath>();
  location->GetLegList();
  for (CPathBase* leg : legs) location->AddPathLeg(leg);
  return location;
}

std::vector<std::string> KeysOf(CUnivList* list) {
  std::vector<std::string> keys;
  if (!list) return keys;
  for (Position position = list->GetHeadPosition(); position;)
    keys.push_back(list->GetNext(position).GetKey().ToString());
  return keys;
}

}  // namespace qv::test
