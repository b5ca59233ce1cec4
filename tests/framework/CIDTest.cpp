/*
 * Checks how a 16-byte key is built from a name, printed, compared and hashed. The first 15
 * characters are stored as they are, and byte 15 holds a value summed from the rest. Keys that do
 * not print as a name come out as 32 hex digits, two 64-bit words with the highest digit first.
 */
#include <gtest/gtest.h>

#include "framework/core/CID.h"

TEST(CID, KeysOfNamesAndTheirTextForms) {
  struct Case {
    const char* name;
    uint8_t byte15;
    const char* text;
  } cases[] = {
      {"EATTR_METHOD_ID", 0, "EATTR_METHOD_ID"},         // 15 characters: no checksum
      {"C_CAdminSettings", 115, "C_CAdminSettings"},     // sum 115 lies in 64..126
      {"M_AddEventHandler", 93, "M_AddEventHandl]"},     // 215 -> 215 % 62 + 64
      {"M_RemoveEventHandler", 85, "M_RemoveEventHaU"},  // 533 & 255 = 21 -> 21 + 64
  };
  for (const auto& c : cases) {
    const CID key(c.name);
    EXPECT_EQ(key.Bytes()[15], c.byte15) << c.name;
    EXPECT_EQ(key.ToString(), c.text) << c.name;
  }
}

TEST(CID, NullKeyAndKeysThatPrintAsHex) {
  EXPECT_EQ(NullCID.ToString(), "[CID]");
  // Two different keys share the text "[CID]", so a printed key does not always tell which one it
  // was.
  EXPECT_NE(CID("[CID]"), NullCID);
  EXPECT_EQ(CID("[CID]").ToString(), "[CID]");
  EXPECT_EQ(CID(""), CID());
  const CID empty("");
  for (uint8_t b : empty.Bytes()) EXPECT_EQ(b, 0);

  EXPECT_EQ(CID("a b").ToString(),
            "0000000000622061"
            "0000000000000000");
  std::array<uint8_t, 16> gap{'a', 0, 'b'};
  EXPECT_EQ(CID(gap).ToString(),
            "0000000000620061"
            "0000000000000000");
  std::array<uint8_t, 16> high{'a', 200};
  EXPECT_EQ(CID(high).ToString().size(), 32u);
}

TEST(CID, ComparesAllSixteenBytesAndHashesTheFirstFour) {
  EXPECT_EQ(CID("PR_Def"), CID("PR_Def"));
  EXPECT_NE(CID("M_AddEventHandler"), CID("M_AddEventHandlex"));  // differ only in the checksum
  // Byte 0 is the lowest: 'A' is 0x41, and "xyz" adds nothing.
  EXPECT_EQ(CID("ABCDxyz").Hash(), 0x44434241u);
  static_assert(CID("PR_Def") == CID("PR_Def"), "keys are built at compile time");
}
