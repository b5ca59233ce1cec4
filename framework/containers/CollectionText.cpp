/*
 * Builds the display text of a container by letting the container walk itself. ContainerToString
 * makes a string object and starts the walk method with the container as its own callback;
 * AppendElementText then answers for one element at a time and adds a line to that object. The two
 * share the buffer under PR_StringBuf and the conversion options, whose indent is raised before
 * the walk.
 */
#include "framework/containers/CollectionText.h"

#include <string>

#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/ConversionOptions.h"
#include "framework/values/StringMaster.h"
#include "framework/values/StringObjects.h"
#include "platform/Format.h"

namespace {

// The value's display text; false when it cannot be had or leaves an error pending.
bool ValueText(const DaValue& value, const DaValue& options, const char* place, std::string& text) {
  if (!RenderValueText(value, options, text)) {
    QV_GENERAL_ERROR(place);
    return false;
  }
  // A pending error counts as failure even when rendering succeeded, but no further general error
  // is raised for it.
  return !HasPendingError();
}

}  // namespace

void ContainerToString(CCollectionObject& container, const ContainerTextForm& form, DaValueList& in,
                       DaValueList& out) {
  DaValue options;
  if (!RequiredParameter(in, PR_StreamCharacteristics, "PR_StreamCharacteristics", options)) return;
  std::string header;
  if (ConversionCompleteness(options) > 5000) {
    std::string className;
    if (!RenderClassKeyText(&container, className)) {
      QV_GENERAL_ERROR(form.toStringPlace);
      return;
    }
    header = qv::Format(form.header, container.GetCount(), className.c_str());
  }
  const CSPtr buffer = NewStringObject(header);
  if (!buffer) {
    QV_GENERAL_ERROR(form.toStringPlace);
    return;
  }
  const int64_t indent = ConversionIndent(options);
  if (options.IsObject()) options.GetPtr()->LSet(MM_IndentSize, indent + 2);
  DaValueList walk{
      PR_Method,    M_AddAnythingToStringBuf, PR_CallbackFunc, DaValue::Strong(&container),
      PR_StringBuf, DaValue(buffer),          form.walkMethod};
  // AppendElementText requires PR_StreamCharacteristics, which the list above does not name; it
  // comes from the caller's parameters.
  walk.ParamsToIDLists(in);
  DaValueList ignored;
  Invoke(&container, walk, ignored);
  if (HasPendingError()) return;
  if (options.IsObject()) options.GetPtr()->LSet(MM_IndentSize, indent);
  out.SetDef(DaValue(buffer));
}

void AppendElementText(const DaValueList& in, const DaValue* key, const DaValue& value,
                       const ContainerTextForm& form) {
  DaValue options;
  if (!RequiredParameter(in, PR_StreamCharacteristics, "PR_StreamCharacteristics", options)) return;
  const DaValue buffer = in.LookupByKey(PR_StringBuf);
  if (!buffer.IsObject()) {
    QV_GENERAL_ERROR(form.addPlace);
    return;
  }
  const int64_t indent = ConversionIndent(options);
  // A negative indent must not reach the cast, where it would become a huge size; it gives no
  // spaces.
  std::string line(indent > 0 ? static_cast<size_t>(indent) : 0, ' ');
  std::string text;
  if (key) {
    if (!ValueText(*key, options, form.addPlace, text)) return;
    line += text + " = ";
  }
  if (!ValueText(value, options, form.addPlace, text)) return;
  line += text;
  if (!in.LookupByKey(PR_FlagLast).IsTrue()) line += ConversionLineBreak(options);
  AppendStringObjectText(buffer.GetPtr(), line);
}
