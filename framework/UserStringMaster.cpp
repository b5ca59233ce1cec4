/*
 * Renders any value as a string object for the "ObjToString" method. Objects are asked for their
 * own text through M_ToString, storage attributes are read through their interfaces, and plain
 * values are formatted according to the completeness in the options. The options object also
 * carries the map of objects printed so far, so nested conversions that receive the same options
 * share it.
 */
#include "framework/UserStringMaster.h"

#include <string>

#include "framework/Assert.h"
#include "framework/ConversionOptions.h"
#include "framework/ErrorReporting.h"
#include "framework/GeneralError.h"
#include "framework/Invoke.h"
#include "framework/KeyConversions.h"
#include "framework/Keys.h"
#include "framework/StreamCharacteristics.h"
#include "framework/StringConversions.h"
#include "platform/Format.h"
#include "storage/SyncAttributes.h"

QV_REGISTER_CLASS(CUserStringMaster)
QV_REGISTER_METHOD(CUserStringMaster, ObjToString)

namespace {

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
  // The raw pointer relies on the options object holding the map, since `created` drops its own
  // reference on return.
  return HasPendingError() ? nullptr : created.Get();
}

// An object prints once per conversion; a weak reference, or an object met
// again, prints as its short form, so cycles end.
DaValue ObjectText(const DaValue& value, CFunc* options) {
  CFunc* processed = ProcessedObjects(options);
  if (!processed) return DaValue();
  if (value.IsWeak() || processed->GetMember(value).IsNotNull()) {
    const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value.GetPtr()));
    return DaValue(CSPtr(CStringToStdString(qv::Format("%c[%s(%x)]", value.IsWeak() ? 'W' : 'a',
                                                       ClassKeyText(value).c_str(), address))));
  }
  // Entered before the object is asked for its text: if A prints B and B refers back to A, the
  // inner A comes out in short form. Nothing here removes the entry, so reusing the options object
  // shortens objects printed earlier.
  processed->LSet(value, NullCID);
  // This also stops when an error was pending in the caller's context before the conversion began.
  if (HasPendingError()) return DaValue();
  DaValueList in{PR_StreamCharacteristics, DaValue::Strong(options), PR_UseHexIfNotFound, 1,
                 M_ToString},
      out;
  bool failed;
  {
    // The child context keeps a failing object from failing the whole conversion: its errors are
    // dropped and a placeholder takes the place of its text.
    ScopedErrorContext child;
    Invoke(value.GetPtr(), in, out);
    failed = child.HasError();
  }
  if (failed) return DaValue(CSPtr(CStringToStdString("(Failed on MToString)")));
  const DaValue text = out.LookupByKey(PR_Def);
  // An object that succeeds without answering a text gets a placeholder of its own, distinct from
  // the failure text.
  return text.IsNotNull() ? text : DaValue(CSPtr(CStringToStdString("(MToString Empty)")));
}

// By COM rules a successful query returns a counted reference, so the result must be released; the
// callers wrap it in Queried for that. An unsupported interface gives null.
template <typename Interface>
Interface* Query(qv::IComUnknown* com, const qv::InterfaceId& iid) {
  void* found = nullptr;
  return qv::Succeeded(com->QueryInterface(iid, &found)) ? static_cast<Interface*>(found) : nullptr;
}

// Releases a queried interface when it goes.
template <typename Interface>
struct Queried {
  // Initialise it in place and do not copy it, as each copy would release the same reference
  // again.
  Interface* p;
  ~Queried() {
    if (p) p->Release();
  }
};

// "<attribute key> = <value>" of a storage attribute; false when it gives none.
bool AttributeText(qv::IComUnknown* com, std::string& text) {
  const Queried<qv::ISyncAttribute> attribute{
      Query<qv::ISyncAttribute>(com, qv::IID_ISyncAttribute)};
  CID id;
  // The null test must come first, because the id is read through the queried pointer.
  if (!attribute.p || qv::Failed(attribute.p->GetAttributeId(id))) return false;
  std::string value;
  uint64_t number = 0;
  // The value interfaces are tried in turn: file time, number, then string. Variables declared in
  // these conditions live to the end of the whole chain, so the interfaces found are released only
  // after the value has been read.
  if (const Queried<qv::ISyncFileTimeAttribute> time{
          Query<qv::ISyncFileTimeAttribute>(com, qv::IID_ISyncFileTimeAttribute)};
      time.p) {
    if (qv::Failed(time.p->GetFileTime(number))) return false;
    // The file time is printed as its raw number, not as a calendar date.
    value = qv::Int64ToString(static_cast<int64_t>(number));
  } else if (const Queried<qv::ISyncNumberAttribute> count{
                 Query<qv::ISyncNumberAttribute>(com, qv::IID_ISyncNumberAttribute)};
             count.p) {
    if (qv::Failed(count.p->GetNumber(number))) return false;
    value = qv::Int64ToString(static_cast<int64_t>(number));
  } else if (const Queried<qv::ISyncStringAttribute> string{
                 Query<qv::ISyncStringAttribute>(com, qv::IID_ISyncStringAttribute)};
             string.p) {
    if (qv::Failed(string.p->GetText(value))) return false;
  } else {
    return false;
  }
  text = id.ToString() + " = " + value;
  return true;
}

// Completeness sets the detail. The integer 255 gives "255" below 9000 and "255(0xFF)" from there
// on. A key gives its hex digits in braces below 7000, its name from 7000, and both from 9000.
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
  // Values that are neither integer nor key end here; below 7000 they print as empty text.
  return completeness >= 7000 ? "(Undefined)" : "";
}

}  // namespace

void CUserStringMaster::MObjToString(DaValueList& in, DaValueList& out) {
  QV_CHECK(!in.IsEmpty());
  const DaValue value = in.LookupByKey(PR_Def);
  DaValue options = in.LookupByKey(PR_StreamCharacteristics);
  // Without an options object a new one is made, so the map of printed objects starts empty for
  // this call.
  if (!options.IsObject()) {
    options = CreateObjectByClassKey(CStreamCharacteristics::ClassKey());
    if (!options.IsObject()) QV_GENERAL_ERROR("CUserStringMaster::MObjToString");
    if (HasPendingError()) return;
  }
  DaValue text;
  if (value.IsObject()) {
    text = ObjectText(value, options.GetPtr());
  } else if (value.IsCom()) {
    std::string attribute;
    // An interface that yields no attribute text leaves `text` null without reporting an error.
    if (AttributeText(value.GetCom(), attribute))
      text = DaValue(CSPtr(CStringToStdString(attribute)));
  } else {
    text =
        DaValue(CSPtr(CStringToStdString(PlainValueText(value, ConversionCompleteness(options)))));
  }
  // With no text the answer list gets no entry, so a caller looking up PR_Def finds the null
  // value.
  if (text.IsNotNull()) out.SetDef(text);
}

// A value without an object gives the text "(not a func)" rather than a null pointer.
CSPtr ObjToHWClassName(const DaValue& value) { return CStringToStdString(ClassKeyText(value)); }
