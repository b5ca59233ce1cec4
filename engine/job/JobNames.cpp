// A job's ID and name as the pages and the profile runner ask for them.
#include "engine/job/JobKeys.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "framework/core/RequiredParameter.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"

namespace {

// Looked up anew at each call rather than kept; null when the job has no parent or its parent is
// no profile runner, so callers check before use.
CSlnDoProfileSync* ProfileRunnerOf(const CSlnDoAssocSync& job) {
  return dynamic_cast<CSlnDoProfileSync*>(job.Parent());
}

}  // namespace

bool CSlnDoAssocSync::GetGivenName(std::string& name) const {
  return m_sGivenName && !m_sGivenName->IsDestroyed() &&
         GetStringObjectText(DaValue(m_sGivenName), name);
}

std::string CSlnDoAssocSync::GetAssocName() {
  std::string name;
  if (GetGivenName(name)) return name;
  return CreateDefaultAssocName();
}

// The name is stored as if it had been given, so the next GetAssocName returns the same one
// instead of drawing another. Without a profile the answer is empty and nothing is stored, which
// lets a later call try again.
std::string CSlnDoAssocSync::CreateDefaultAssocName() {
  CSlnDoProfileSync* runner = ProfileRunnerOf(*this);
  CSyncProfileDoc* profile = runner ? runner->GetProfileDoc() : nullptr;
  if (!profile) return {};
  std::string name = profile->CreateNewAssociationName();
  m_sGivenName = NewStringObject(name);
  return name;
}

// True only when the name really changed. The present name, a missing profile and a name already
// used in the profile all give false, and only the missing profile raises an error.
bool CSlnDoAssocSync::SetAssocName(std::string_view name) {
  std::string current;
  if (m_sGivenName && GetStringObjectText(DaValue(m_sGivenName), current) && current == name)
    return false;
  CSlnDoProfileSync* runner = ProfileRunnerOf(*this);
  CSyncProfileDoc* profile = runner ? runner->GetProfileDoc() : nullptr;
  if (!profile) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::SetAssocName");
    return false;
  }
  if (profile->GetAssocByName(name).Peek()) return false;
  m_sGivenName = NewStringObject(name);
  // Sent after the member is set, so a listener that asks the job for its name already gets the
  // new one.
  DaValueList event{PR_Def, DaValue(CSPtr(this)), M_OnJobRenamed};
  FireEvent(event);
  runner->PostDelaySaveProfile();
  return true;
}

void CSlnDoAssocSync::MGetAssocID(DaValueList&, DaValueList& out) {
  out.SetDef(DaValue(NewStringObject(qv::IDToHexText(m_AssocID))));
}

void CSlnDoAssocSync::MGetAssocName(DaValueList&, DaValueList& out) {
  out.SetDef(DaValue(NewStringObject(GetAssocName())));
}

void CSlnDoAssocSync::MSetAssocName(DaValueList& in, DaValueList&) {
  DaValue name;
  if (!RequiredDef(in, name)) return;
  std::string text;
  if (GetStringObjectText(name, text)) SetAssocName(text);
}
