// The options of one text conversion, read from the object passed as
// "PR_StreamCharacteristics", with the defaults their readers supply.
#pragma once

#include <cstdint>

#include "framework/core/DaValue.h"

// "MM_Completeness"; 5000 when the options hold none, or 0.
int64_t ConversionCompleteness(const DaValue& options);
// "MM_IndentSize"; 0 when the options hold no integer.
int64_t ConversionIndent(const DaValue& options);
// "\r\n" when "MM_rnLineBreak" is the integer 1, else "\n".
const char* ConversionLineBreak(const DaValue& options);
