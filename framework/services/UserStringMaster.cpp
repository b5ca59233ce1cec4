/*
 * Turns values into text for display. MObjToString chooses by kind: objects run their own
 * M_ToString, interface values go to a renderer set from outside, and the rest is formatted here
 * by completeness. One options object is handed down to the objects' conversions and carries the
 * record of printed objects, so the record is shared for as long as the same options are passed
 * on.
 */
#include "framework/services/UserStringMaster.h"

#include <atomic>
#include <string>

#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/ObjectTag.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/services/StreamCharacteristics.h"
#include "framework/values/ConversionOptions.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringConversions.h"
#include "platform/Format.h"

QV_REGISTER_CLASS(CUserStringMaster)
QV_REGISTER_METHOD(CUserStringMaster, ObjToString)

namespace {

// Null until SetInterfaceValueRenderer is called; atomic, so one thread can set it while another
// converts.
std::atomic<qv::InterfaceValueRenderer> g_interfaceRenderer{nullptr};

std::string ClassKeyText(const DaValue& value) {
  return value.IsObject() ? value.GetPtr()->GetClassKey().ToString() : std::string("(not a func)");
}

// The objects printed so far in this conversion; null after a reported failure.
CFunc* ProcessedObjects(CFunc* options) {
  const DaValue processed = options->GetMember(MM_ProcessedFuncs);
  if (processed.IsObject()) return processed.GetPtr();
  const CSPtr created = CreateObjectByClassKey(CUnivMap::ClassKey());
  if (!created) {
    QV_GENERAL_ERROR("CUserStringMaster::MObjToString");
    return nullptr;
  }
  options->LSet(MM_ProcessedFuncs, DaValue(created));
  return HasPendingError() ? nullptr : created.Get();
}

// An object prints once per conversion; a weak reference, or an object met
// again, prints as its short form, so cycles end.
DaValue ObjectText(const DaValue& value, CFunc* options) {
  CFunc* processed = ProcessedObjects(options);
  if (!processed) return DaValue();
  // A weak value is not entered in the record, so a later strong reference to the same object can
  // still print in full.
  if (value.IsWeak() || processed->GetMember(value).IsNotNull()) {
    const std::string shortForm =
        qv::Format("%c[%s(%x)]", value.IsWeak() ? 'W' : 'a', ClassKeyText(value).c_str(), ObjectTag(value.GetPtr()));
    return DaValue(CSPtr(CStringToStdString(shortForm)));
  }
  // Entered before M_ToString runs: if A holds B and B holds A, the inner A is already recorded
  // and prints as a[class(tag)].
  processed->LSet(value, NullCID);
  if (HasPendingError()) return DaValue();
  DaValueList in{PR_StreamCharacteristics, DaValue::Strong(options), PR_UseHexIfNotFound, 1,
                 M_ToString},
      out;
  bool failed;
  {
    // The child context takes the errors of the object's own conversion, so they become a fixed
    // text and do not stop the conversion around it.
    ScopedErrorContext child;
    Invoke(value.GetPtr(), in, out);
    failed = child.HasError();
  }
  if (failed) return DaValue(CSPtr(CStringToStdString("(Failed on MToString)")));
  const DaValue text = out.LookupByKey(PR_Def);
  return text.IsNotNull() ? text : DaValue(CSPtr(CStringToStdString("(MToString Empty)")));
}

// 255 gives "255" below 9000 and "255(0xFF)" from there on; -1 shows its 64 bits as sixteen F
// digits. A key gives only its hex text below 7000, its name from 7000 to 8999, and both from
// 9000.
std::string PlainValueText(const DaValue& value, int64_t completeness) {
  if (value.IsInteger()) {
    const int64_t number = value.GetInt();
    if (completeness < 9000) return qv::Int64ToString(number);
    return qv::Format("%s(0x%llX)", qv::Int64ToString(number).c_str(),
                      static_cast<unsigned long long>(number));
  }
  if (value.IsKey()) {
    const std::string hex = qv::IDToHexText(value.GetKey());
    if (completeness < 7000) return "{" + hex + "}";
    const std::string name = value.GetKey().ToString();
    return completeness < 9000 ? name : name + "{" + hex + "}";
  }
  return completeness >= 7000 ? "(Undefined)" : "";
}

}  // namespace

void CUserStringMaster::MObjToString(DaValueList& in, DaValueList& out) {
  QV_CHECK(!in.IsEmpty());
  const DaValue value = in.LookupByKey(PR_Def);
  DaValue options = in.LookupByKey(PR_StreamCharacteristics);
  if (!options.IsObject()) {
    // Without options from the caller, the new ones start with no record, so this call is a
    // conversion of its own.
    options = CreateObjectByClassKey(CStreamCharacteristics::ClassKey());
    if (!options.IsObject()) QV_GENERAL_ERROR("CUserStringMaster::MObjToString");
    if (HasPendingError()) return;
  }
  DaValue text;
  if (value.IsObject()) {
    text = ObjectText(value, options.GetPtr());
  } else if (value.IsCom()) {
    std::string attribute;
    // Loaded once, so the pointer tested is the one called even if it is replaced meanwhile.
    const qv::InterfaceValueRenderer renderer = g_interfaceRenderer.load();
    if (renderer && renderer(value.GetCom(), attribute))
      text = DaValue(CSPtr(CStringToStdString(attribute)));
  } else {
    text =
        DaValue(CSPtr(CStringToStdString(PlainValueText(value, ConversionCompleteness(options)))));
  }
  // An interface value that no renderer handles leaves the result unset, as does a failure to make
  // the text.
  if (text.IsNotNull()) out.SetDef(text);
}

void qv::SetInterfaceValueRenderer(InterfaceValueRenderer renderer) {
  g_interfaceRenderer = renderer;
}

CSPtr ObjToHWClassName(const DaValue& value) { return CStringToStdString(ClassKeyText(value)); }
