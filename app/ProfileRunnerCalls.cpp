/*
 * Answers command-line requests about the profile from its document: selecting a job stores the
 * job's association ID there, and a group is found by walking the document's groups. A missing
 * profile or document ends a call without effect.
 */
#include "app/ProfileRunnerCalls.h"

#include "engine/SlnDoChildrenSync.h"
#include "engine/SyncGroupDoc.h"
#include "engine/job/SlnDoProfileSync.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/values/StringObjects.h"

namespace qv {

void SelectJobInProfile(CSlnDoProfileSync* profile, CSlnDoAssocSync* job) {
  CSyncProfileDoc* document = profile ? profile->GetProfileDoc() : nullptr;
  if (!document || !job) return;
  document->m_SelectAssociationCID = job->m_AssocID;
}

CSlnDoAssocSync* AddNewJobByFolder(CSlnDoProfileSync*, std::string_view, bool) { return nullptr; }

CSyncGroupDoc* FindSyncGroupByName(CSlnDoProfileSync* profile, std::string_view name) {
  CSyncProfileDoc* document = profile ? profile->GetProfileDoc() : nullptr;
  if (!document || !document->m_spSyncGroup.Peek()) return nullptr;
  CSyncGroupDoc* found = nullptr;
  // The walk goes on after a match, so the test of found keeps the first group when several share
  // the name. Groups whose name yields no text are passed over, even for an empty name.
  ForEachElement<CSyncGroupDoc>(document->m_spSyncGroup, [&](CSyncGroupDoc* group) {
    std::string text;
    if (!found && GetStringObjectText(DaValue(group->m_spGroupName), text) && text == name)
      found = group;
  });
  return found;
}

}  // namespace qv
