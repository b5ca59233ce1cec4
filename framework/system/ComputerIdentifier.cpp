/*
 * Takes the application drive's volume serial as the identifier, or the folded machine id when
 * that serial is unusable.
 */
#include "framework/system/ComputerIdentifier.h"

#include <string>

#include "framework/system/SystemPaths.h"
#include "platform/Volume.h"

qv::HRESULT GetVolumeSerial(std::string_view folder, uint32_t& serial) {
  return qv::VolumeSerialOf(folder, serial);
}

uint32_t FoldMachineId(const qv::MachineId& bytes) {
  uint32_t identifier = 0;
  // Each byte moves the sum by only four bits, so neighbours overlap: 12 then 34 (hexadecimal)
  // gives 120 + 34 = 154.
  for (size_t i = 0; i < 6; ++i) identifier = (identifier << 4) + bytes[i];
  return identifier;
}

qv::HRESULT GetAdapterAddress(uint32_t& identifier) {
  std::string root;
  const qv::HRESULT hr = GetAppDriveRoot(root);
  if (hr != qv::S_OK) return hr;
  // A failed lookup becomes 0, which the range test below rejects.
  if (GetVolumeSerial(root, identifier) != qv::S_OK) identifier = 0;
  if (identifier >= 2 && identifier <= 0xFFFFFFFE) return qv::S_OK;
  identifier = 0;
  qv::MachineId machineId{};
  if (qv::ReadMachineId(machineId) != qv::S_OK) return qv::E_FAIL;
  identifier = FoldMachineId(machineId);
  return qv::S_OK;
}
