// String objects from texts and values, and texts from string objects.
#pragma once

#include <string>
#include <string_view>

#include "framework/values/DaString.h"

// The text of a string object; any other value is rendered by the string
// master. A null value, or a rendering without result, gives the empty text
// and a reported error.
std::string StdStringToCString(const DaValue& value);
// A new, empty string object.
CTTPtr<CDaString> StringToStdString();
// A new string object holding a copy of the text.
CTTPtr<CDaString> CStringToStdString(std::string_view text);
// The string object the string master renders the value into, or null.
CSPtr ObjToString(const DaValue& value);
// The value as a string object: a string object itself (no copy), null for
// the null value, else the string master's rendering or null.
CSPtr ObjToDaString(const DaValue& value);
