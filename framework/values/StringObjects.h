// Plain access to the typed values that members and containers hold: string
// objects (CDaString, the text of every "M_ToString" result), UTF-8 strings
// (CDaUTF8String) and byte buffers (CTypeBytebuf). Texts are UTF-8 here
// whatever the object keeps inside.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/core/DaValue.h"

// A new string object holding the text; null when it cannot be made.
CSPtr NewStringObject(std::string_view text = {});
// False when the value holds no string object.
bool GetStringObjectText(const DaValue& value, std::string& text);
// The text of a string object; empty for any other value.
std::string StringObjectText(const DaValue& value);
bool SetStringObjectText(CFunc* object, std::string_view text);
bool AppendStringObjectText(CFunc* object, std::string_view text);

CSPtr NewUtf8StringObject();
// The text of the object's UTF-8 bytes, up to the first zero byte.
bool GetUtf8StringObjectText(CFunc* object, std::string& text);
bool SetUtf8StringObjectText(CFunc* object, std::string_view text);

CSPtr NewByteBufferObject();
bool GetByteBufferBytes(CFunc* object, std::vector<uint8_t>& bytes);
bool SetByteBufferBytes(CFunc* object, const uint8_t* bytes, size_t count);
