/*
 * Writes jobs, their folders and the attributes of a folder's location as JSON. The first live
 * tree of a folder stands for the whole folder: its device type and its path are the ones
 * reported. The walks build inner lists first and wrap them afterwards, since AppendJsonListItem
 * decides on the comma by whether the text is still empty.
 */
#include "ui/rest/JsonJobObjects.h"

#include "engine/documents/TreeDocuments.h"
#include "engine/job/Job.h"
#include "framework/core/CachedCast.h"
#include "framework/core/MemberDescriptor.h"
#include "framework/values/StringObjects.h"
#include "storage/locations/PathBase.h"
#include "ui/rest/JsonTexts.h"
#include "ui/rest/JsonWalk.h"

namespace qv {
namespace {

// Looks the member up in the object's own member table and takes the secret mark from its
// descriptor. A member the table does not list counts as not secret.
bool IsSecretMember(const CFunc& object, const CID& member) {
  const auto* described = dynamic_cast<const CStdFunc*>(&object);
  bool secret = false;
  if (described)
    ForEachMemberDescriptor(described->GetMemberTable(),
                            [&](const CID& key, const CMemberDescriptor& descriptor) {
                              // True goes on to the next descriptor, false ends the walk at the
                              // match.
                              if (key != member) return true;
                              secret = descriptor.IsSecret();
                              return false;
                            });
  return secret;
}

// "deviceID", "rootID" and "url" of a folder whose first tree is `tree`.
std::string FolderMembers(CSyncSuperTreeDoc& folder, CSyncTreeDoc& tree) {
  std::string url;
  GetStringObjectText(DaValue(folder.GetViewName()), url);
  return "\"deviceID\":" + std::to_string(tree.GetDeviceType()) +
         ",\"rootID\":" + JsonIdentifier(folder.m_cidTreeID) + ",\"url\":" + JsonQuoted(url);
}

}  // namespace

// Entries that are not live trees are passed over, so this may be a later entry than the folder's
// first.
CSyncTreeDoc* GetFirstTreeDoc(CSyncSuperTreeDoc* folder) {
  CSyncTreeDoc* first = nullptr;
  if (!folder) return nullptr;
  for (Position position = folder->GetFirstPosition(); position && !first;)
    first = LiveCast<CSyncTreeDoc>(folder->GetNextValue(position).GetPtr());
  return first;
}

void AppendFolderJson(std::string& list, CSyncSuperTreeDoc& folder) {
  CSyncTreeDoc* tree = GetFirstTreeDoc(&folder);
  if (!tree) return;
  AppendJsonListItem(list, '{' + FolderMembers(folder, *tree) + '}');
}

void FolderListToJson(IJob& job, std::string& list) {
  WalkCollectionObjects(job.SuperTrees(), [&](CFunc* object) {
    if (auto* folder = LiveCast<CSyncSuperTreeDoc>(object)) AppendFolderJson(list, *folder);
  });
}

// A job without writable folders still has "folders":[], because the list text is then simply
// empty.
std::string JobToJson(IJob& job) {
  std::string folders;
  FolderListToJson(job, folders);
  return "{\"jobID\":" + JsonIdentifier(job.JobID()) +
         ",\"name\":" + JsonQuoted(job.GetAssocName()) +
         ",\"status\":" + std::to_string(job.GetAggregatedGeneralStatus()) + ",\"folders\":[" +
         folders + "]}";
}

void AppendJobJson(std::string& list, IJob* job) {
  if (job) AppendJsonListItem(list, JobToJson(*job));
}

void JobListToJson(CFunc* jobs, std::string& list) {
  WalkCollectionObjects(jobs, [&](CFunc* object) { AppendJobJson(list, LiveJob(object)); });
}

// The leg is found through the path of the first tree, so a folder without a tree has none.
CPathBase* FolderDeviceLeg(CSyncSuperTreeDoc& folder) {
  CSyncTreeDoc* tree = GetFirstTreeDoc(&folder);
  return tree ? GetDeviceLegOfPath(tree->m_TreeStorePathPtr.Peek()) : nullptr;
}

void AppendPathAttributeJson(std::string& list, CPathBase& leg, const CID& member,
                             const char* name) {
  // Tested before the value is read, so a secret never reaches the text.
  if (IsSecretMember(leg, member)) return;
  const DaValue value = leg.GetMember(DaValue(member));
  std::string text;
  if (value.IsInteger()) {
    AppendJsonListItem(
        list, JsonQuoted(name) + ':' + std::to_string(static_cast<int32_t>(value.GetInt())));
  } else if (value.IsObject() && GetStringObjectText(value, text)) {
    // Values that are neither integers nor text objects, such as keys, add nothing.
    AppendJsonListItem(list, JsonQuoted(name) + ':' + JsonQuoted(text));
  }
}

std::string PathAttributesToJson(CSyncSuperTreeDoc& folder) {
  CSyncTreeDoc* tree = GetFirstTreeDoc(&folder);
  CPathBase* leg = FolderDeviceLeg(folder);
  if (!tree || !leg) return {};
  // Left without braces on purpose: the attributes are appended to these members as further list
  // items, and because the text is not empty each of them gets its comma. The braces follow at the
  // end.
  std::string members = FolderMembers(folder, *tree);
  for (const LegAttributeNames::Entry& entry : leg->GetAttributeNameTable().AllEntries())
    AppendPathAttributeJson(members, *leg, entry.member, entry.name);
  return '{' + members + '}';
}

}  // namespace qv
