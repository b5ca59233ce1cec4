/*
 * Stores and reads back the three session IDs of a location and shares location objects between
 * states with equal triples. The holder keeps weak references keyed by the triple, so it does not
 * keep a location alive; the states that use it do. A location takes its own entry out of the
 * holder when it is torn down, and a lookup that meets a dead entry replaces it.
 */
#include "engine/metadata/LocationOnSyncGraph.h"

#include "framework/core/Globals.h"
#include "framework/core/Serialization.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "settings/documents/SerializableClasses.h"

QV_REGISTER_CLASS(CLocationOnSyncGraph)
QV_REGISTER_SERIALIZABLE_CLASS(CLocationOnSyncGraph)
QV_REGISTER_METHOD(CLocationOnSyncGraph, ToString)
QV_REGISTER_CLASS(CLocationSyncGraphMaster)

void CLocationOnSyncGraph::PreDestruct() {
  // Looked up, never made: a location that outlives the holder has nothing to leave.
  const DaValue master = LookupGlobalObject(CLocationSyncGraphMaster::ClassKey());
  if (auto* holder = dynamic_cast<CLocationSyncGraphMaster*>(master.GetPtr()))
    holder->ForgetLocation(this);
  // ForgetLocation finds the entry by the session IDs held here, so it has to run before the base
  // class tears the object down.
  CStdFunc::PreDestruct();
}

void CLocationOnSyncGraph::SetSessions(const CID& beforeChange, const CID& afterChange,
                                       const CID& lastCheck) {
  m_SessionIDBeforeChange = beforeChange;
  m_SessionIDAfterChange = afterChange;
  m_SessionIDLastTimeCheck = lastCheck;
}

int CLocationOnSyncGraph::Serialize(CObjectVisitor& visitor) {
  const std::pair<const CID*, CID> fields[] = {{&m_SessionIDBeforeChange, kKeySessionBeforeChange},
                                               {&m_SessionIDAfterChange, kKeySessionAfterChange},
                                               {&m_SessionIDLastTimeCheck, kKeySessionLastCheck}};
  // A null session is left out, which on reading leaves the member at its NullCID default. The
  // first visit that is refused ends the method with 0.
  for (const auto& [session, key] : fields)
    if (!session->IsNull() && !visitor.Visit(DaValue(*session), DaValue(key), this)) return 0;
  return 1;
}

int CLocationOnSyncGraph::SetSessionByKey(const DaValue& key, const DaValue& value) {
  if (!value.IsKey() || !key.IsKey()) return 0;
  const CID field = key.GetKey();
  if (field == kKeySessionBeforeChange)
    m_SessionIDBeforeChange = value.GetKey();
  else if (field == kKeySessionAfterChange)
    m_SessionIDAfterChange = value.GetKey();
  else if (field == kKeySessionLastCheck)
    m_SessionIDLastTimeCheck = value.GetKey();
  else
    return 0;
  return 1;
}

int CLocationOnSyncGraph::DeserializeChildren(CReadingContext&, const DaValue& value,
                                              const DaValue& key) {
  // The two methods take their arguments in opposite order: value first here, key first there.
  return SetSessionByKey(key, value);
}

void CLocationOnSyncGraph::MToString(DaValueList& in, DaValueList& out) {
  CStdFunc::MToString(in, out);
  std::string text;
  if (HasPendingError() || !GetStringObjectText(out.LookupByKey(PR_Def), text)) return;
  for (const CID* session :
       {&m_SessionIDBeforeChange, &m_SessionIDAfterChange, &m_SessionIDLastTimeCheck})
    if (!session->IsNull()) text += " " + session->ToString();
  out.SetDef(DaValue(NewStringObject(text)));
}

// Collisions are harmless because the map compares the full triples. Part hashes of 1, 2 and 3
// give 961 + 62 + 3 = 1026; larger sums wrap around.
size_t CLocationSyncGraphMaster::SessionsHash::operator()(const Sessions& sessions) const {
  const CIDHash hash;
  return hash(sessions.beforeChange) * 31 * 31 + hash(sessions.afterChange) * 31 +
         hash(sessions.lastCheck);
}

CLocationSyncGraphMaster::Sessions CLocationSyncGraphMaster::SessionsOf(
    const CLocationOnSyncGraph& location) {
  return {location.m_SessionIDBeforeChange, location.m_SessionIDAfterChange,
          location.m_SessionIDLastTimeCheck};
}

CTTPtr<CLocationOnSyncGraph> CLocationSyncGraphMaster::GetGraphLocation(const CID& beforeChange,
                                                                        const CID& afterChange,
                                                                        const CID& lastCheck) {
  const Sessions wanted{beforeChange, afterChange, lastCheck};
  auto found = m_Locations.find(wanted);
  if (found != m_Locations.end()) {
    CSPtr held = found->second.Lock();
    if (held && !held->IsDestroyed()) return CTTPtr<CLocationOnSyncGraph>(held);
    // An entry whose location is gone or already destroyed must be erased first: emplace leaves an
    // existing key alone, so the new location would otherwise not be entered.
    m_Locations.erase(found);
  }
  CTTPtr<CLocationOnSyncGraph> created(CreateObjectByClassKey(CLocationOnSyncGraph::ClassKey()));
  if (!created) {
    QV_GENERAL_ERROR("CLocationSyncGraphMaster::GetGraphLocation");
    return {};
  }
  created.Peek()->SetSessions(beforeChange, afterChange, lastCheck);
  m_Locations.emplace(wanted, CWPtr(created.Get()));
  return created;
}

void CLocationSyncGraphMaster::ForgetLocation(const CLocationOnSyncGraph* location) {
  const auto found = m_Locations.find(SessionsOf(*location));
  // The pointer test matters because another location with the same sessions may own the entry by
  // now, such as one made after this one was destroyed; that entry has to stay.
  if (found != m_Locations.end() && found->second.Get() == location) m_Locations.erase(found);
}
