// The application's drive manager over a mount source of the test's.
#pragma once

#include <memory>
#include <utility>

#include "app/DeviceManager.h"

namespace qv::test {

inline CTTPtr<CDeviceManager> NewManager(std::unique_ptr<IMountRecordSource> source) {
  CTTPtr<CDeviceManager> manager(new CDeviceManager(std::move(source)));
  manager.Peek()->PostConstruct();
  return manager;
}

}  // namespace qv::test
