// The values that pass between the program and page script. On the way to a
// page they are JSON texts: an integer is a number (its low 32 bits, signed),
// a key 32 upper-case hexadecimal digits, a string object its text, any other
// object {"external": id}, an id of the page's object table that its proxy
// carries, and nothing is null. On the way back a page sends the same forms;
// a number counts only when it is whole and fits in 32 bits, and arrays and
// the page's own objects have no counterpart.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "framework/core/DaValue.h"
#include "settings/documents/Json.h"
#include "ui/external/DomExternal.h"

namespace qv {

// The external objects a page holds proxies of, by the ids the page knows.
// The first id is the window's own object, the page's window.external: it
// stays while the window does, through the page's releases and reloads.
class PageObjectTable {
 public:
  static constexpr uint32_t kWindowHandle = 1;
  // Whether a call's handle names the window's own object: its first id, or
  // none from a host that keeps no table of the page's proxies.
  static constexpr bool NamesTheWindow(uint32_t handle) {
    return handle == 0 || handle == kWindowHandle;
  }

  // Without the window's own object: its window answers its page's calls
  // on window.external by itself.
  PageObjectTable() = default;
  // The window's own object under the first id.
  explicit PageObjectTable(CFunc* window);

  // A new id for an external object of the object; it keeps the object
  // alive only when `own` is set.
  uint32_t Add(CFunc* object, bool own);
  // A strong reference to the object of the id; null when the id is unknown
  // or its object is gone.
  CSPtr Find(uint32_t id) const;
  // The external object of the id; null for an id the page was never given
  // or has released.
  const CDomExternal* External(uint32_t id) const;
  // The page lets its proxies go; the window's own object stays.
  void Release(uint32_t id);
  void ReleaseAll();
  size_t Count() const { return entries_.size(); }

 private:
  std::map<uint32_t, std::unique_ptr<CDomExternal>> entries_;
  uint32_t lastId_ = kWindowHandle;
};

// Appends the text as a JSON string: quotes, backslashes and every control
// character escaped.
void AppendJsonString(std::string& json, std::string_view text);

// Appends the value as page script receives it; false, with nothing
// appended, when it has no script form.
bool AppendScriptValue(std::string& json, const DaValue& value, bool own, PageObjectTable& objects);

// The framework value of what the page sent. Null leaves `value` as it was
// and succeeds; a value without a framework counterpart fails, again
// leaving `value` alone.
bool ReadScriptValue(const JsonValue& script, const PageObjectTable& objects, DaValue& value);

}  // namespace qv
