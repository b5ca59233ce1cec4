// Display text of values, as the application's string master renders them.
#pragma once

#include <string>

#include "framework/DaValue.h"

// The text of any value under the options of one conversion (`options`: the
// stream-characteristics object, or a value without object). False when no
// renderer can be had; errors of the rendering are left pending for the caller.
bool RenderValueText(const DaValue& value, const DaValue& options, std::string& text);

// The display text of an object's class key; false when no renderer can be had.
bool RenderClassKeyText(CFunc* object, std::string& text);
