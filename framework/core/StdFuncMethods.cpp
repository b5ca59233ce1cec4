// The generic methods every registered object answers.
#include <vector>

#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/core/ObjectTag.h"
#include "framework/core/RequiredParameter.h"
#include "framework/core/SharedConstants.h"
#include "framework/core/StdFunc.h"
#include "framework/core/TreeNesting.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/ConversionOptions.h"
#include "framework/values/StringMaster.h"
#include "framework/values/StringObjects.h"
#include "platform/Format.h"

QV_REGISTER_METHOD(CStdFunc, ToString)
QV_REGISTER_METHOD(CStdFunc, Copy)
QV_REGISTER_METHOD(CStdFunc, SetAtKey)
QV_REGISTER_METHOD(CStdFunc, GetAtKey)
QV_REGISTER_METHOD(CStdFunc, RemoveKey)
QV_REGISTER_METHOD(CStdFunc, ToMapOfMembers)

namespace {

// The objects being copied with their copies. A copy that meets its source again
// along strong references (a map that holds itself) refers to the copy being
// made, so a cycle is copied as a cycle instead of without end.
struct CopyInProgress {
  // Neither pointer owns its object; MCopy keeps the copy alive for as long as the entry stands.
  CFunc* source;
  CFunc* copy;
};

// Each guard removes the last entry, which is its own only if guards end in the reverse order of
// their making. Keeping them as scoped locals, without copies, ensures that.
class CopyGuard {
 public:
  CopyGuard(CFunc* source, CFunc* copy) { Copies().push_back({source, copy}); }
  ~CopyGuard() { Copies().pop_back(); }
  CopyGuard(const CopyGuard&) = delete;
  CopyGuard& operator=(const CopyGuard&) = delete;

  static CFunc* CopyOf(CFunc* source) {
    for (const CopyInProgress& entry : Copies())
      if (entry.source == source) return entry.copy;
    return nullptr;
  }

 private:
  // One list serves the copies of all classes, so that a nested MCopy sees the sources above it.
  // It has no lock: copying must stay on one thread at a time.
  static std::vector<CopyInProgress>& Copies() {
    static std::vector<CopyInProgress> copies;
    return copies;
  }
};

}  // namespace

CSPtr CStdFunc::CreateSameClass() {
  const CID classKey = GetClassKey();
  // The null key, which CStdFunc itself has, names no class that could be created, so it ends in
  // the error below.
  CSPtr created = classKey.IsNull() ? CSPtr() : CreateObjectByClassKey(classKey);
  if (!created) QV_GENERAL_ERROR("CStdFunc::CreateSameClass");
  return created;
}

void CStdFunc::MToString(DaValueList& in, DaValueList& out) {
  DaValue options;
  if (!RequiredParameter(in, PR_StreamCharacteristics, "PR_StreamCharacteristics", options)) return;
  const int64_t completeness = ConversionCompleteness(options);
  if (HasPendingError()) return;
  std::string text;
  // The class key text goes in front only above 3000; at 3000 or less it is not rendered at all.
  if (completeness > 3000 && !RenderClassKeyText(this, text)) {
    QV_GENERAL_ERROR("CStdFunc::MToString");
    return;
  }
  DaValueList ask{M_ToMapOfMembers}, answer;
  // Asked through Invoke and not by a direct call, so that a class with its own handler for this
  // method supplies the map.
  Invoke(this, ask, answer);
  if (HasPendingError()) return;
  const DaValue members = answer.LookupByKey(PR_Def);
  // Without a listed member there is no map, and the object is shown by its tag instead.
  if (!members.IsObject()) {
    text += qv::Format("CStdFunc(0x%x)", ObjectTag(this));
  } else {
    DaValueList rendered;
    // Dispatch reads the method from the list's last entry, so passing on the same list asks the
    // map for the same method with the same options.
    Invoke(members.GetPtr(), in, rendered);
    if (HasPendingError()) return;
    std::string membersText;
    if (GetStringObjectText(rendered.LookupByKey(PR_Def), membersText)) text += membersText;
  }
  const CSPtr result = NewStringObject(text);
  if (!result) {
    QV_GENERAL_ERROR("CStdFunc::MToString");
    return;
  }
  out.SetDef(DaValue(result));
}

void CStdFunc::MCopy(DaValueList&, DaValueList& out) {
  const CTreeNestingLevel level;
  // Nested objects come back through this method level by level, so the depth is tested before
  // anything is created.
  if (level.TooDeep("CStdFunc::MCopy")) return;
  if (CFunc* copy = CopyGuard::CopyOf(this)) {
    // The copy handed out here may still be only partly filled; the outer call that made it
    // finishes the work.
    out.SetDef(DaValue::Strong(copy));
    return;
  }
  const CSPtr copy = CreateSameClass();
  if (!copy) {
    QV_GENERAL_ERROR("CStdFunc::MCopy");
    return;
  }
  {
    // The entry must stand before the members are copied, because they may lead back to this
    // object. It ends with the block, so copying the same source again later makes a new copy.
    CopyGuard guard(this, copy.Get());
    copy->CopyFromOther(this);
  }
  // After an error the unfinished copy is dropped and not returned.
  if (!HasPendingError()) out.SetDef(DaValue(copy));
}

void CStdFunc::MSetAtKey(DaValueList& in, DaValueList&) {
  DaValue key;
  // Only the key is required. A missing value arrives as null and empties a member that holds a
  // reference.
  if (RequiredParameter(in, PR_Key, "PR_Key", key)) LSet(key, in.LookupByKey(PR_Value));
}

void CStdFunc::MGetAtKey(DaValueList& in, DaValueList& out) {
  DaValue key;
  if (RequiredParameter(in, PR_Key, "PR_Key", key)) out.SetDef(GetMember(key));
}

void CStdFunc::MRemoveKey(DaValueList& in, DaValueList&) {
  DaValue key;
  // Removing means setting null: the member stays registered, and a reference it held is released.
  if (RequiredParameter(in, PR_Key, "PR_Key", key)) LSet(key, NullValue);
}

void CStdFunc::MToMapOfMembers(DaValueList&, DaValueList& out) {
  CSPtr members;
  ToMapOfMembers(members);
  // With nothing to list this is an empty pointer, which MToString tests for.
  out.SetDef(DaValue(members));
}
