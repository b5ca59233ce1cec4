// The application's text rendering of any value: "M_ObjToString" on the
// global string master (CUserStringMaster), an object reached by its class key
// in the global object map. Every conversion that needs display text goes
// through here.
#pragma once

#include <string>

#include "framework/core/DaValue.h"

// The "PR_Def" the master answers for the value, with the stream options when
// given; the null value when the master fails (the error stays pending).
DaValue RenderThroughStringMaster(const DaValue& value,
                                  const DaValue& streamCharacteristics = DaValue());

// The value's text under the options of one conversion. False when the master
// cannot be had; errors of the rendering stay pending for the caller.
bool RenderValueText(const DaValue& value, const DaValue& options, std::string& text);

// The text the master gives for an object: its class key's text. False when
// the master cannot be had.
bool RenderClassKeyText(CFunc* object, std::string& text);

// The full text (completeness 7000, indent 1) of the value, rendered in an
// error context of its own so that nothing reaches the caller's context.
std::string ObjToStringWithOptions(const DaValue& value);
