// Stand-in renderer until the string master takes over these entry points.
#include <algorithm>
#include <vector>

#include "framework/ClassRegistry.h"
#include "framework/ConversionOptions.h"
#include "framework/ErrorReporting.h"
#include "framework/Invoke.h"
#include "framework/Keys.h"
#include "framework/StringObjects.h"
#include "framework/UnivMap.h"
#include "framework/TextRendering.h"
#include "platform/Format.h"

namespace {

// Objects whose text is being made; meeting one again prints its short form.
std::vector<CFunc*>& ObjectsInProgress() {
  // One list is shared by all nested renderings, which is how an inner call recognises an object
  // that an outer call is still printing.
  static std::vector<CFunc*> objects;
  return objects;
}

// Needs a value with an object. Only the low 32 bits of the address are printed: a strong
// reference to an object at 0x7F0012345678 ends in "(12345678)]".
std::string ShortForm(const DaValue& value) {
  const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value.GetPtr()));
  return qv::Format("%c[%s(%x)]", value.IsWeak() ? 'W' : 'a', value.GetPtr()->GetClassKey().ToString().c_str(),
                    address);
}

std::string ObjectText(const DaValue& value, const DaValue& options) {
  std::vector<CFunc*>& inProgress = ObjectsInProgress();
  CFunc* object = value.GetPtr();
  // This test comes first, so even a weak reference to a string object prints in short form.
  if (value.IsWeak() || std::find(inProgress.begin(), inProgress.end(), object) != inProgress.end())
    return ShortForm(value);
  std::string text;
  if (GetStringObjectText(value, text)) return text;
  DaValue conversion = options;
  if (!conversion.IsObject()) conversion = CreateObjectByClassKey(CUnivMap::ClassKey());
  // Pushed before the call, so that an object whose text leads back to itself ends in its short
  // form instead of endless recursion. It is popped afterwards, so the same object can print in
  // full again later.
  inProgress.push_back(object);
  DaValueList in{PR_StreamCharacteristics, conversion, PR_UseHexIfNotFound, 1, M_ToString}, out;
  bool failed;
  {
    // Errors of the object's own conversion stay in this scope and become a placeholder text; the
    // caller's context does not see them.
    ScopedErrorContext child;
    Invoke(object, in, out);
    // Must be read before the scope closes, as the error record goes with it.
    failed = child.HasError();
  }
  inProgress.pop_back();
  if (failed) return "(Failed on MToString)";
  if (!GetStringObjectText(out.LookupByKey(PR_Def), text)) return "(MToString Empty)";
  return text;
}

// Completeness picks the form: below 7000 the hex digits in braces, from 7000 the name, from 9000
// the name followed by the digits.
std::string KeyText(const CID& key, int64_t completeness) {
  const std::string hex = qv::Hex64(key.Word(0)) + qv::Hex64(key.Word(1));
  if (completeness < 7000) return "{" + hex + "}";
  const std::string name = key.ToString();
  return completeness < 9000 ? name : name + "{" + hex + "}";
}

}  // namespace

bool RenderValueText(const DaValue& value, const DaValue& options, std::string& text) {
  const int64_t completeness = ConversionCompleteness(options);
  if (value.IsObject()) {
    text = ObjectText(value, options);
  } else if (value.IsInteger()) {
    text = qv::Int64ToString(value.GetInt());
    // At 9000 and above, 255 becomes "255(0xFF)"; a negative number shows its 64-bit two's
    // complement form.
    if (completeness >= 9000) text += qv::Format("(0x%llX)", static_cast<unsigned long long>(value.GetInt()));
  } else if (value.IsKey()) {
    text = KeyText(value.GetKey(), completeness);
  } else {
    text = completeness >= 7000 ? "(Undefined)" : "";
  }
  return true;
}

bool RenderClassKeyText(CFunc* object, std::string& text) {
  text = object->GetClassKey().ToString();
  return true;
}
