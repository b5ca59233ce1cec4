// The application's text rendering of any value: "M_ObjToString" on the
// global string master, an object reached by its class key in the global
// object map. Every conversion that needs display text goes through here.
#pragma once

#include <string>

#include "framework/DaValue.h"

inline constexpr CID C_CUserStringMaster("C_CUserStringMaster");
inline constexpr CID C_CStreamCharacteristics("C_CStreamCharacteristics");

// The "PR_Def" the master answers for the value, with the stream options when
// given; the null value when the master fails (the error stays pending).
DaValue RenderThroughStringMaster(const DaValue& value, const DaValue& streamCharacteristics = DaValue());

// The full text (completeness 7000, indent 1) of the value, rendered in an
// error context of its own so that nothing reaches the caller's context.
std::string ObjToStringWithOptions(const DaValue& value);
