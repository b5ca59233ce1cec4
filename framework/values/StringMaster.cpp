/*
 * Renders values as text by sending a message to the global string master.
 * RenderThroughStringMaster makes the call; the other functions check that the master exists,
 * choose options or take the text out of the resulting string object.
 */
#include "framework/values/StringMaster.h"

#include "framework/core/DaValueList.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/services/StreamCharacteristics.h"
#include "framework/services/UserStringMaster.h"
#include "framework/values/StringConversions.h"

namespace {
DaValue StringMaster() {
  return GetGlobalObject(CUserStringMaster::ClassKey(), CUserStringMaster::ClassKey());
}
}  // namespace

DaValue RenderThroughStringMaster(const DaValue& value, const DaValue& streamCharacteristics) {
  const DaValue master = StringMaster();
  DaValueList in{PR_Def, value};
  if (streamCharacteristics.IsNotNull())
    in.AddPair(PR_StreamCharacteristics, streamCharacteristics);
  // The message follows its arguments in the same list; the answer comes back in `out` under the
  // key the value went in with.
  in.Add(M_ObjToString);
  DaValueList out;
  Invoke(master.GetPtr(), in, out);
  // An error that was pending before the call also makes the result null.
  return HasPendingError() ? DaValue() : out.LookupByKey(PR_Def);
}

bool RenderValueText(const DaValue& value, const DaValue& options, std::string& text) {
  // Checked first so that false means a missing master; a rendering that fails still answers true,
  // with an empty text.
  if (!StringMaster().IsObject()) return false;
  const DaValue rendered = RenderThroughStringMaster(value, options);
  const auto* string = dynamic_cast<const CDaString*>(rendered.GetPtr());
  text = string ? string->Text() : std::string();
  return true;
}

bool RenderClassKeyText(CFunc* object, std::string& text) {
  if (!StringMaster().IsObject()) return false;
  const CSPtr name = ObjToHWClassName(DaValue::Strong(object));
  const auto* string = dynamic_cast<const CDaString*>(name.Get());
  // Also false when the name is no string object; `text` is then unchanged.
  if (!string) return false;
  text = string->Text();
  return true;
}

std::string ObjToStringWithOptions(const DaValue& value) {
  ScopedErrorContext context;
  CSPtr options = CreateObjectByClassKey(CStreamCharacteristics::ClassKey());
  if (!options) {
    QV_GENERAL_ERROR("ObjToStringWithOptions");
    return {};
  }
  options->LSet(MM_Completeness, 7000);
  // The second option is set only if the first raised no error.
  if (!HasPendingError()) options->LSet(MM_IndentSize, 1);
  if (HasPendingError()) return {};
  DaValue strong = value;
  // A weak value is replaced by a strong one, which holds the object while it is rendered.
  if (strong.IsWeak()) strong = DaValue(strong.GetSPtr());
  const DaValue text = RenderThroughStringMaster(strong, options);
  if (HasPendingError() || !text.IsObject()) return {};
  return StdStringToCString(text);
}
