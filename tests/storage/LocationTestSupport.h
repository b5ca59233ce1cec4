// What the location tests share: a drive manager of fixed records installed
// for one test, and small helpers for making and reading legs.
#pragma once

#include <map>
#include <string>
#include <unordered_map>

#include "framework/core/FuncPtr.h"
#include "framework/values/StringObjects.h"
#include "storage/locations/CombinedPath.h"
#include "storage/locations/DeviceRecords.h"
#include "tests/support/ContainerTestSupport.h"
#include "tests/support/NewObject.h"

namespace qv::test {

// Mount points with their records, and where each device ID is mounted; the
// test moves volumes by changing `mountedAt`.
class FakeDeviceRecords final : public IDeviceRecords {
 public:
  FakeDeviceRecords();
  ~FakeDeviceRecords() override;
  FakeDeviceRecords(const FakeDeviceRecords&) = delete;
  FakeDeviceRecords& operator=(const FakeDeviceRecords&) = delete;

  void Add(const std::string& mountPoint, DriveRecord record) { drives[mountPoint] = record; }

  const DriveRecord* FindDrive(std::string_view mountPoint) override;
  bool CheckDrive(std::string_view mountPoint) override { return FindDrive(mountPoint); }
  std::string GetDriveLabel(std::string_view mountPoint) override;
  std::string MountPointOfDevice(const CID& deviceId) override;

  std::map<std::string, DriveRecord, std::less<>> drives;
  std::unordered_map<CID, std::string, CIDHash> mountedAt;
  int rereads = 0;

 private:
  DeviceRecordsSource previous_;
};

// Installs no drive manager for the scope.
class NoDeviceRecords {
 public:
  NoDeviceRecords();
  ~NoDeviceRecords();

 private:
  DeviceRecordsSource previous_;
};

inline DaValue StringOf(std::string_view text) { return DaValue(NewStringObject(text)); }

// The three texts of a path; "<none>" where it gives none.
std::string PlainText(CPathBase* path);
std::string DisplayText(CPathBase* path);
std::string TextWithoutPrefix(CPathBase* path);

// A location with a leg list holding the legs, in order.
CTTPtr<CCombinedPath> LocationOf(std::initializer_list<CPathBase*> legs);

// The keys of a defined-member list, as texts.
std::vector<std::string> KeysOf(CUnivList* list);

}  // namespace qv::test
