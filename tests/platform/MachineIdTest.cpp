/*
 * Checks that ReadMachineId succeeds and yields the bytes whose lowercase hex form is the 32-digit
 * id in /etc/machine-id or, failing that, in D-Bus's file.
 */
#include <gtest/gtest.h>

#include "platform/Format.h"
#include "platform/MachineId.h"
#include "tests/support/Programs.h"

namespace qv {

TEST(MachineId, IsTheSystemsMachineId) {
  const std::string expected =
      test::ToolOutput("cat /etc/machine-id 2>/dev/null || cat /var/lib/dbus/machine-id");
  ASSERT_EQ(expected.size(), 32u) << "this system has no machine id";
  MachineId id{};
  ASSERT_EQ(ReadMachineId(id), S_OK);
  std::string hex;
  for (const uint8_t byte : id) hex += Format("%02x", byte);
  EXPECT_EQ(hex, expected);
}

}  // namespace qv
