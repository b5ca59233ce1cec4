/*
 * Tries the known files in order and takes the first that holds a well-formed id, each pair of
 * digits becoming one byte.
 */
#include "platform/MachineId.h"

#include <cerrno>
#include <fstream>
#include <string>

namespace qv {
namespace {

constexpr const char* kMachineIdFiles[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The file holds 32 hexadecimal digits and a line feed.
bool ParseMachineId(const std::string& line, MachineId& id) {
  if (line.size() != 2 * id.size()) return false;
  for (size_t i = 0; i < id.size(); ++i) {
    const int high = HexDigitValue(line[2 * i]);
    const int low = HexDigitValue(line[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // The first digit is the high half: "a3" gives 10 << 4 | 3 = 163.
    id[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

}  // namespace

HRESULT ReadMachineId(MachineId& id) {
  // Stands only when neither file opens. One that opens but does not parse turns it into E_FAIL,
  // and the next is still tried.
  HRESULT failure = HResultFromErrno(ENOENT);
  for (const char* path : kMachineIdFiles) {
    std::ifstream file(path);
    if (!file) continue;
    std::string line;
    if (std::getline(file, line) && ParseMachineId(line, id)) return S_OK;
    failure = E_FAIL;
  }
  return failure;
}

}  // namespace qv
