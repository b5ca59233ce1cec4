/*
 * Converts between texts, values and string objects. A value that already is a string object is
 * used directly; other non-null values go through the string master.
 */
#include "framework/values/StringConversions.h"

#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringMaster.h"

std::string StdStringToCString(const DaValue& value) {
  if (auto* string = dynamic_cast<CDaString*>(value.GetPtr())) return string->Text();
  DaValue rendered;
  // A null value is not rendered, so `rendered` stays null and takes the error path below.
  if (value.IsNotNull()) rendered = RenderThroughStringMaster(value);
  if (!rendered.IsObject()) {
    QV_GENERAL_ERROR("StdStringToCString");
    return {};
  }
  auto* string = dynamic_cast<CDaString*>(rendered.GetPtr());
  // An object of another class gives the empty text without a further error.
  return string && !HasPendingError() ? string->Text() : std::string();
}

CTTPtr<CDaString> StringToStdString() {
  CTTPtr<CDaString> result;
  if (!NewDaString(result)) QV_GENERAL_ERROR("StringToStdString");
  return result;
}

CTTPtr<CDaString> CStringToStdString(std::string_view text) {
  CTTPtr<CDaString> result = NewDaStringFromText(text);
  if (!result.Peek()) QV_GENERAL_ERROR("CStringToStdString");
  return result;
}

CSPtr ObjToString(const DaValue& value) {
  const DaValue rendered = RenderThroughStringMaster(value);
  return rendered.IsObject() ? rendered.GetSPtr() : CSPtr();
}

CSPtr ObjToDaString(const DaValue& value) {
  if (!value.IsNotNull()) return CSPtr();
  // Compares the exact class key, so an object of a class derived from CDaString is rendered,
  // whereas StdStringToCString takes its text directly.
  if (CFunc* object = value.GetPtr(); object && object->GetClassKey() == CDaString::ClassKey())
    return CSPtr(object);
  return ObjToString(value);
}
