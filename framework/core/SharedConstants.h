// Values passed as defaults and compared against throughout the library.
#pragma once

#include "framework/core/DaValue.h"

extern const CSPtr NullSPtr;      // a strong pointer without object
extern const DaValue NullValue;   // type word 2, payload 0
extern const DaValue FalseValue;  // the integer 0
extern const DaValue TrueValue;   // the integer 1
