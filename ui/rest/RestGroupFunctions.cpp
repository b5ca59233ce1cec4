// The functions on job groups. Groups are named by their names; a group
// holds the IDs of its jobs.
#include <optional>

#include "engine/documents/SyncGroupDoc.h"
#include "engine/job/Job.h"
#include "engine/job/SlnDoProfileSync.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/KeyConversions.h"
#include "ui/rest/JsonGroupObjects.h"
#include "ui/rest/JsonTexts.h"
#include "ui/rest/RestFunctions.h"

namespace qv::rest {
namespace {

// A request without a "fields" text gets the default JsonGroupFields, not an error.
JsonGroupFields RequestedFields(const JsonValue& request) {
  const std::string* fields = JsonTextMember(request, "fields");
  return fields ? ParseGroupFields(*fields) : JsonGroupFields{};
}

// The group and job of a membership change; the handler's result when the
// request ends here.
std::optional<int> FindMembership(const JsonValue& request, std::string& reply, const char* place,
                                  CSlnDoProfileSync*& controller, CSyncGroupDoc*& group,
                                  IJob*& job) {
  // Job and group are resolved in one place for AddJobToGroup and DeleteJobFromGroup. The caller
  // returns at once when the optional holds a value, since the reply or the failure is then
  // settled.
  const std::string* groupName = JsonTextMember(request, "groupID");
  const std::string* named = JsonTextMember(request, "jobID");
  if (!groupName || !named) return Reply(reply, kInvalidArguments);
  controller = Controller(place);
  if (!controller) return kRestFailed;
  job = FindJob(*controller, *named);
  // The group is looked up only for a known job, so a null group stands for either one missing.
  group = job ? FindGroup(*controller, *groupName) : nullptr;
  // A group without its list of IDs is refused here, because both callers use that list without a
  // test of their own.
  if (!group || !group->m_spAssociationIDs.Peek()) return Reply(reply, kInvalidArguments);
  // From here the controller, job, group and the group's ID list are all present, and the reply is
  // still to be written by the caller.
  return std::nullopt;
}

}  // namespace

// Nothing of the request is read. The group is created with an empty name passed to the
// controller, and the reply describes the result in the form GetJobGroupInfo uses, with all three
// field flags set.
int AddNewJobGroup(const JsonValue&, std::string& reply) {
  CSlnDoProfileSync* controller = Controller("AddNewJobGroup");
  if (!controller) return kRestFailed;
  CTTPtr<CSyncGroupDoc> group = controller->CreateNewSyncGroupByName("");
  if (!group.Peek()) {
    QV_GENERAL_ERROR("AddNewJobGroup");
    return kRestFailed;
  }
  std::string object;
  AppendJobGroupJson(object, JsonGroupFields{true, true, true}, *group.Peek());
  return Reply(reply, object);
}

int DeleteJobGroup(const JsonValue& request, std::string& reply) {
  if (Denied(reply)) return kRestReplied;
  const std::string* name = JsonTextMember(request, "groupID");
  if (!name) return Reply(reply, kInvalidArguments);
  CSlnDoProfileSync* controller = Controller("DeleteJobGroup");
  if (!controller) return kRestFailed;
  // The name is not looked up here first, so a group the controller does not remove gives
  // {"res":false}; invalid_args is kept for a request without "groupID".
  return ReplyResult(reply, controller->RemoveSyncGroupByName(*name) != 0);
}

int RenameJobGroup(const JsonValue& request, std::string& reply) {
  if (Denied(reply)) return kRestReplied;
  const std::string* name = JsonTextMember(request, "groupID");
  const std::string* newName = JsonTextMember(request, "newGroupName");
  // Both names must be there, but an empty new name is not refused here; the controller's answer
  // becomes the result.
  if (!name || !newName) return Reply(reply, kInvalidArguments);
  CSlnDoProfileSync* controller = Controller("RenameJobGroup");
  if (!controller) return kRestFailed;
  return ReplyResult(reply, controller->RenameSyncGroup(*name, *newName));
}

int ReorderJobGroup(const JsonValue& request, std::string& reply) {
  if (Denied(reply)) return kRestReplied;
  const std::string* name = JsonTextMember(request, "groupID");
  if (!name) return Reply(reply, kInvalidArguments);
  // Optional: a missing "groupIDBefore" and an empty one both reach the controller as an empty
  // text.
  const std::string* before = JsonTextMember(request, "groupIDBefore");
  CSlnDoProfileSync* controller = Controller("ReorderJobGroup");
  if (!controller) return kRestFailed;
  return ReplyResult(reply, controller->ReorderSyncGroup(*name, before ? *before : std::string()));
}

int AddJobToGroup(const JsonValue& request, std::string& reply) {
  if (Denied(reply)) return kRestReplied;
  CSlnDoProfileSync* controller = nullptr;
  CSyncGroupDoc* group = nullptr;
  IJob* job = nullptr;
  if (const auto ended = FindMembership(request, reply, "AddJobToGroup", controller, group, job))
    return *ended;
  // Adding twice is harmless: the second request finds the ID, leaves list and status alone and
  // still gets {"res":true}. Without this test the job's ID would stand in the list twice.
  if (!controller->FindAssocInSyncGroup(group, job->JobID())) {
    group->m_spAssociationIDs.Peek()->AddTail(DaValue(job->JobID()));
    // Runs after the list has changed, so that the status is worked out from the new membership.
    controller->RecalculateGroupStatusAttribute(group);
  }
  return ReplyResult(reply, true);
}

int DeleteJobFromGroup(const JsonValue& request, std::string& reply) {
  if (Denied(reply)) return kRestReplied;
  CSlnDoProfileSync* controller = nullptr;
  CSyncGroupDoc* group = nullptr;
  IJob* job = nullptr;
  if (const auto ended =
          FindMembership(request, reply, "DeleteJobFromGroup", controller, group, job))
    return *ended;
  // The position found is also the test: a job that is not in the group skips the removal, and the
  // reply is {"res":true} all the same, since the wished state already holds.
  if (const Position member = controller->FindAssocInSyncGroup(group, job->JobID())) {
    group->m_spAssociationIDs.Peek()->RemoveAt(member);
    // Must follow RemoveAt, or the removed job would still count towards the group's status.
    controller->RecalculateGroupStatusAttribute(group);
  }
  return ReplyResult(reply, true);
}

// Moves a job within one group. Unlike the two membership changes it hands texts to the
// controller, which finds the group and members itself, so an unknown group or job ends in the
// controller's result and not in invalid_args.
int ReorderJobInGroup(const JsonValue& request, std::string& reply) {
  if (Denied(reply)) return kRestReplied;
  const std::string* groupName = JsonTextMember(request, "groupID");
  const std::string* named = JsonTextMember(request, "jobID");
  if (!groupName || !named) return Reply(reply, kInvalidArguments);
  const std::string* before = JsonTextMember(request, "jobIDBefore");
  CSlnDoProfileSync* controller = Controller("ReorderJobInGroup");
  if (!controller) return kRestFailed;
  // The runner reads exact IDs; the page may name jobs in any letter case.
  const auto idText = [&](const std::string& text) {
    IJob* job = FindJob(*controller, text);
    // A text that names no job is passed on unchanged, which leaves the decision to the
    // controller.
    return job ? IDToHexText(job->JobID()) : text;
  };
  // An empty or missing "jobIDBefore" stays an empty text and is never looked up as a job.
  const std::string anchor = before && !before->empty() ? idText(*before) : std::string();
  return ReplyResult(reply,
                     controller->ReorderAssocInSyncGroup(*groupName, idText(*named), anchor));
}

int GetJobGroupInfo(const JsonValue& request, std::string& reply) {
  const std::string* name = JsonTextMember(request, "groupID");
  if (!name) return Reply(reply, kInvalidArguments);
  // The fields are read before the group is looked up; they only choose what AppendJobGroupJson
  // writes.
  const JsonGroupFields fields = RequestedFields(request);
  CSlnDoProfileSync* controller = Controller("GetJobGroupInfo");
  if (!controller) return kRestFailed;
  CSyncGroupDoc* group = FindGroup(*controller, *name);
  if (!group) return Reply(reply, kInvalidArguments);
  std::string object;
  AppendJobGroupJson(object, fields, *group);
  return Reply(reply, object);
}

int GetJobGroupsInfo(const JsonValue& request, std::string& reply) {
  const JsonGroupFields fields = RequestedFields(request);
  CSlnDoProfileSync* controller = Controller("GetJobGroupsInfo");
  if (!controller) return kRestFailed;
  CSyncProfileDoc* profile = controller->GetProfileDoc();
  // A runner without a profile document is an internal failure, so the page gets invalid_format
  // and not an empty list.
  if (!profile) {
    QV_GENERAL_ERROR("GetJobGroupsInfo");
    return kRestFailed;
  }
  std::string groups;
  JobGroupListToJson(profile->m_spSyncGroup.Peek(), fields, groups);
  return Reply(reply, '[' + groups + ']');
}

// Sets whether the group is shown collapsed. The flag may be a boolean or a number: true, 1 and
// -2.5 collapse the group, while false, 0 and 0.9 expand it.
int SetJobGroupCollapse(const JsonValue& request, std::string& reply) {
  const std::string* name = JsonTextMember(request, "groupID");
  const JsonValue* collapsed = JsonObjectFindMember(request, "collapsed");
  // The type is tested first because flag and number are read by type below; a quoted "true" is a
  // text and is refused.
  if (!name || !collapsed ||
      (collapsed->type != JsonType::Boolean && collapsed->type != JsonType::Number))
    return Reply(reply, kInvalidArguments);
  // A number counts when its whole part is not zero.
  const bool collapse = collapsed->type == JsonType::Boolean
                            ? collapsed->flag
                            : collapsed->number >= 1 || collapsed->number <= -1;
  CSlnDoProfileSync* controller = Controller("SetJobGroupCollapse");
  if (!controller) return kRestFailed;
  CSyncGroupDoc* group = FindGroup(*controller, *name);
  if (!group) return Reply(reply, kInvalidArguments);
  group->m_nState = collapse ? CSyncGroupDoc::kCollapsed : CSyncGroupDoc::kExpanded;
  return ReplyResult(reply, true);
}

}  // namespace qv::rest
