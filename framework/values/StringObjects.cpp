/*
 * Gives callers the content of string, UTF-8 string and byte buffer objects without their needing
 * the concrete classes. Each accessor casts the object first and answers false when it is null or
 * of another class. A getter then leaves its output as it was, and a setter changes nothing.
 */
#include "framework/values/StringObjects.h"

#include "framework/core/CachedCast.h"
#include "framework/values/DaString.h"
#include "framework/values/DaUTF8String.h"
#include "framework/values/TypeBytebuf.h"

CSPtr NewStringObject(std::string_view text) { return NewDaStringFromText(text); }

bool GetStringObjectText(const DaValue& value, std::string& text) {
  const auto* string = CachedCast<const CDaString>(value.GetPtr());
  if (string) text = string->Text();
  return string != nullptr;
}

std::string StringObjectText(const DaValue& value) {
  std::string text;
  // The result can be ignored: `text` starts empty and stays so for any other value.
  GetStringObjectText(value, text);
  return text;
}

bool SetStringObjectText(CFunc* object, std::string_view text) {
  auto* string = dynamic_cast<CDaString*>(object);
  if (string) string->SetText(text);
  return string != nullptr;
}

bool AppendStringObjectText(CFunc* object, std::string_view text) {
  auto* string = dynamic_cast<CDaString*>(object);
  // The joined text is complete before SetText runs. Every append copies the whole text, so long
  // texts are better built outside and set once.
  if (string) string->SetText(string->Text() + std::string(text));
  return string != nullptr;
}

CSPtr NewUtf8StringObject() { return NewDaUTF8String({}); }

bool GetUtf8StringObjectText(CFunc* object, std::string& text) {
  const auto* string = dynamic_cast<const CDaUTF8String*>(object);
  if (string) text = string->GetText();
  return string != nullptr;
}

bool SetUtf8StringObjectText(CFunc* object, std::string_view text) {
  auto* string = dynamic_cast<CDaUTF8String*>(object);
  if (string) string->ConvertFromUnicodeString(text);
  return string != nullptr;
}

CSPtr NewByteBufferObject() { return CreateObjectByClassKey(CTypeBytebuf::ClassKey()); }

bool GetByteBufferBytes(CFunc* object, std::vector<uint8_t>& bytes) {
  auto* buffer = dynamic_cast<CTypeBytebuf*>(object);
  if (!buffer) return false;
  // Null and 0 stand for an empty buffer should the call leave them unset; the range is then empty
  // and `bytes` is cleared.
  const void* data = nullptr;
  uint64_t size = 0;
  buffer->GetHwBuf(data, size);
  const auto* first = static_cast<const uint8_t*>(data);
  bytes.assign(first, first + size);
  return true;
}

bool SetByteBufferBytes(CFunc* object, const uint8_t* bytes, size_t count) {
  auto* buffer = dynamic_cast<CTypeBytebuf*>(object);
  if (!buffer) return false;
  // The old content goes first, so `bytes` should not point into this same buffer.
  buffer->ClearHwBuf();
  buffer->SetHwBuf(bytes, count);
  return true;
}
