// CUserStringMaster: the application-wide text renderer. Its "M_ObjToString"
// turns any value into display text under the options of one conversion.
#pragma once

#include <string>

#include "framework/core/StdFunc.h"
#include "platform/Com.h"

class CUserStringMaster : public CStdFunc {
  QV_DECLARE_CLASS(CUserStringMaster, CStdFunc)
 public:
  // "PR_Def" = the value, "PR_StreamCharacteristics" (optional) -> "PR_Def":
  // a string object; absent when nothing could be printed.
  void MObjToString(DaValueList& in, DaValueList& out);
};

// A new string object with the text of the object's class key; "(not a func)"
// for a value that is no object reference.
CSPtr ObjToHWClassName(const DaValue& value);

namespace qv {
// Renders an interface value ("<attribute key> = <value>" of a storage
// attribute); false when it gives no text. The storage value layer installs it.
using InterfaceValueRenderer = bool (*)(IComUnknown* value, std::string& text);
void SetInterfaceValueRenderer(InterfaceValueRenderer renderer);
}  // namespace qv
