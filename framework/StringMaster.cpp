/*
 * Turns values into display text by invoking the global string master. One function passes the
 * caller's options and leaves errors pending; the other builds its own options, calls the first
 * inside a private error context and answers an empty string on failure.
 */
#include "framework/StringMaster.h"

#include "framework/DaValueList.h"
#include "framework/ErrorReporting.h"
#include "framework/GeneralError.h"
#include "framework/Globals.h"
#include "framework/Invoke.h"
#include "framework/Keys.h"
#include "framework/StringConversions.h"

DaValue RenderThroughStringMaster(const DaValue& value, const DaValue& streamCharacteristics) {
  const DaValue master = GetGlobalObject(C_CUserStringMaster, C_CUserStringMaster);
  DaValueList in{PR_Def, value};
  if (streamCharacteristics.IsNotNull()) in.AddPair(PR_StreamCharacteristics, streamCharacteristics);
  in.Add(M_ObjToString);
  DaValueList out;
  Invoke(master.GetPtr(), in, out);
  // An error that was already pending in the caller's context also gives the null value here.
  return HasPendingError() ? DaValue() : out.LookupByKey(PR_Def);
}

std::string ObjToStringWithOptions(const DaValue& value) {
  ScopedErrorContext context;
  CSPtr options = CreateObjectByClassKey(C_CStreamCharacteristics);
  if (!options) {
    QV_GENERAL_ERROR("ObjToStringWithOptions");
    return {};
  }
  // A failed member write leaves an error pending in the private context, which stops the steps
  // after it.
  options->LSet(MM_Completeness, 7000);
  if (!HasPendingError()) options->LSet(MM_IndentSize, 1);
  if (HasPendingError()) return {};
  DaValue strong = value;
  // The string master prints weak references in short form only, so the reference is made strong
  // to get the full text.
  if (strong.IsWeak()) strong = DaValue(strong.GetSPtr());
  const DaValue text = RenderThroughStringMaster(strong, options);
  if (HasPendingError() || !text.IsObject()) return {};
  return StdStringToCString(text);
}
