/*
 * Converts values between the framework and a page's JSON. Integers, keys, null and strings travel
 * by value; other objects stay here, and the page gets a number that PageObjectTable maps back to
 * the object. AppendScriptValue adds table entries and ReadScriptValue looks them up, so both
 * directions must use the same table.
 */
#include "ui/bridge/ScriptValues.h"

#include <cmath>

#include "framework/values/StringObjects.h"
#include "platform/Format.h"

namespace qv {
namespace {

// The lower bound is that of a signed 32-bit integer and the upper that of an unsigned one, so
// either reading of 32 bits is accepted.
constexpr double kLowestScriptInteger = -2147483648.0;
constexpr double kHighestScriptInteger = 4294967295.0;

}  // namespace

// The window has a fixed number that Release and ReleaseAll spare, so the page can reach it for as
// long as the table exists.
PageObjectTable::PageObjectTable(CFunc* window) {
  if (window)
    entries_.emplace(kWindowHandle, std::make_unique<CDomExternal>(window, false, kWindowHandle));
}

uint32_t PageObjectTable::Add(CFunc* object, bool own) {
  // The counter is not turned back by a release, so a number the page still remembers does not
  // soon come to mean another object.
  const uint32_t id = ++lastId_;
  entries_.emplace(id, std::make_unique<CDomExternal>(object, own, id));
  return id;
}

CSPtr PageObjectTable::Find(uint32_t id) const {
  const CDomExternal* external = External(id);
  // A weakly held object that was destroyed leaves only its bare header.
  CFunc* object = external ? external->Object() : nullptr;
  // Returns a strong reference, which keeps the object alive while the caller uses it.
  return object && object->IsDestroyed() == 0 ? CSPtr(object) : CSPtr();
}

void PageObjectTable::Release(uint32_t id) {
  if (id != kWindowHandle) entries_.erase(id);
}

void PageObjectTable::ReleaseAll() {
  std::erase_if(entries_, [](const auto& entry) { return entry.first != kWindowHandle; });
}

const CDomExternal* PageObjectTable::External(uint32_t id) const {
  const auto found = entries_.find(id);
  return found == entries_.end() ? nullptr : found->second.get();
}

void AppendJsonString(std::string& json, std::string_view text) {
  json += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      json += "\\u00";
      AppendHexByte(json, byte);
    } else {
      json += c;
    }
  }
  json += '"';
}

bool AppendScriptValue(std::string& json, const DaValue& value, bool own, PageObjectTable& objects) {
  if (value.IsInteger()) {
    // Keeps the low 32 bits and reads them as signed: 4294967295 is written as -1.
    json += std::to_string(static_cast<int32_t>(static_cast<uint32_t>(value.GetInt())));
    return true;
  }
  if (value.IsKey()) {
    const CID key = value.GetKey();
    json += '"' + Hex64(key.Word(0)) + Hex64(key.Word(1)) + '"';
    return true;
  }
  CFunc* object = value.GetPtr();
  if (!object) {
    json += "null";
    return true;
  }
  std::string text;
  // Strings are objects too, so this test must come before the table entry, or the page would get
  // a number instead of text.
  if (GetStringObjectText(value, text)) {
    AppendJsonString(json, text);
    return true;
  }
  // Each pass makes a new entry, so an object sent twice has two numbers, released separately.
  json += "{\"external\":" + std::to_string(objects.Add(object, own)) + "}";
  return true;
}

bool ReadScriptValue(const JsonValue& script, const PageObjectTable& objects, DaValue& value) {
  switch (script.type) {
    case JsonType::Null:
      // Succeeds without touching the value, so the caller should pass in a fresh one.
      return true;
    case JsonType::Boolean:
      value = script.flag ? 1 : 0;
      return true;
    case JsonType::Number: {
      const double number = script.number;
      // Fractions are refused, and so is NaN, which compares unequal to itself.
      if (std::trunc(number) != number || number < kLowestScriptInteger || number > kHighestScriptInteger) {
        return false;
      }
      const auto whole = static_cast<int64_t>(number);
      // Negative numbers come out as their unsigned 32-bit form: -1 becomes 4294967295, which
      // AppendScriptValue writes as -1 again.
      value = static_cast<int64_t>(static_cast<uint32_t>(whole));
      return true;
    }
    case JsonType::String: {
      CSPtr text = NewStringObject(script.text);
      if (!text) return false;
      value = text;
      return true;
    }
    case JsonType::Object: {
      const auto external = script.members.find("external");
      if (script.members.size() != 1 || external == script.members.end() ||
          external->second->type != JsonType::Number) {
        return false;
      }
      const double id = external->second->number;
      // The range is checked before the cast, since converting a double outside the target's range
      // is undefined.
      if (std::trunc(id) != id || id < 1 || id > kHighestScriptInteger) return false;
      CSPtr object = objects.Find(static_cast<uint32_t>(id));
      if (!object) return false;
      value = object;
      return true;
    }
    case JsonType::Array:
      return false;
  }
  return false;
}

}  // namespace qv
