// The functions on jobs.
#include "engine/job/Job.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/ProfileKeys.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/KeyConversions.h"
#include "ui/rest/JsonJobObjects.h"
#include "ui/rest/JsonTexts.h"
#include "ui/rest/RestFunctions.h"

namespace qv::rest {

int GetJobs(const JsonValue&, std::string& reply) {
  CSlnDoProfileSync* controller = Controller("GetJobs");
  if (!controller) return kRestFailed;
  std::string jobs;
  // The entries are gathered in one text and the brackets added afterwards, so a profile that
  // yields no entries gives "[]".
  JobListToJson(controller->GetProfileDoc(), jobs);
  return Reply(reply, '[' + jobs + ']');
}

int GetJobInfo(const JsonValue& request, std::string& reply) {
  const std::string* named = JsonTextMember(request, "jobID");
  CSlnDoProfileSync* controller = Controller("GetJobInfo");
  if (!controller) return kRestFailed;
  // A missing or empty "jobID" asks for the active job. An ID that matches nothing does not fall
  // back to it but gets invalid_args.
  IJob* job = named && !named->empty() ? FindJob(*controller, *named) : ActiveJob(*controller);
  if (!job) return Reply(reply, kInvalidArguments);
  return Reply(reply, JobToJson(*job));
}

int AddNewJob(const JsonValue&, std::string& reply) {
  if (Denied(reply)) return kRestReplied;
  CSlnDoProfileSync* controller = Controller("AddNewJob");
  if (!controller) return kRestFailed;
  // Keep this pointer until the reply is built: the job below is a plain pointer obtained through
  // it.
  const CTTPtr<CSlnDoAssocSync> made = controller->CreateNewAssoc();
  IJob* job = LiveJob(made.Get());
  if (!job) {
    QV_GENERAL_ERROR("AddNewJob");
    // The empty text counts as a reply, so ProcessRestRequest passes it on and does not put
    // invalid_format in its place.
    return Reply(reply, "");
  }
  return Reply(reply, JobToJson(*job));
}

int DeleteJob(const JsonValue& request, std::string& reply) {
  if (Denied(reply)) return kRestReplied;
  const std::string* named = JsonTextMember(request, "jobID");
  if (!named) return Reply(reply, kInvalidArguments);
  CSlnDoProfileSync* controller = Controller("DeleteJob");
  if (!controller) return kRestFailed;
  IJob* job = FindJob(*controller, *named);
  if (!job) return Reply(reply, kInvalidArguments);
  // Holds the job's object during the removal. The profile is what otherwise holds it, and
  // RemoveAssoc works on a controller reached through this job.
  const CSPtr held(&job->Object());
  return ReplyResult(reply, controller->RemoveAssoc(&job->Controller()) != 0);
}

int RenameJob(const JsonValue& request, std::string& reply) {
  if (Denied(reply)) return kRestReplied;
  const std::string* named = JsonTextMember(request, "jobID");
  const std::string* name = JsonTextMember(request, "newJobName");
  if (!named || !name) return Reply(reply, kInvalidArguments);
  CSlnDoProfileSync* controller = Controller("RenameJob");
  if (!controller) return kRestFailed;
  IJob* job = FindJob(*controller, *named);
  if (!job) return Reply(reply, kInvalidArguments);
  // The job judges the new name, an empty one included; its refusal is answered with
  // {"res":false}.
  return ReplyResult(reply, job->SetAssocName(*name));
}

int ReorderJob(const JsonValue& request, std::string& reply) {
  if (Denied(reply)) return kRestReplied;
  const std::string* named = JsonTextMember(request, "jobID");
  if (!named) return Reply(reply, kInvalidArguments);
  const std::string* before = JsonTextMember(request, "jobIDBefore");
  CSlnDoProfileSync* controller = Controller("ReorderJob");
  if (!controller) return kRestFailed;
  CSyncProfileDoc* profile = controller->GetProfileDoc();
  IJob* job = FindJob(*controller, *named);
  // Without a "jobIDBefore" the anchor stays null, and the move is then asked for with an empty
  // text.
  IJob* anchor = before && !before->empty() ? FindJob(*controller, *before) : nullptr;
  // An anchor that was named but not found must stop the request, or it would pass for a move
  // without an anchor. These cases give {"res":false}, while a missing "jobID" gives invalid_args.
  if (!profile || !job || (before && !before->empty() && !anchor)) return ReplyResult(reply, false);
  // The page may have named the jobs by name, so both are turned into their ID digits for the
  // profile document.
  if (!profile->MoveAssocBefore(IDToHexText(job->JobID()),
                                anchor ? IDToHexText(anchor->JobID()) : ""))
    return ReplyResult(reply, false);
  // Only a move that succeeded gets here: listeners are told of the new order and a delayed save
  // is requested.
  controller->FireEventByKey(M_OnJobsReordered);
  controller->PostDelaySaveProfile();
  return ReplyResult(reply, true);
}

int GetActiveJob(const JsonValue&, std::string& reply) {
  CSlnDoProfileSync* controller = Controller("GetActiveJob");
  if (!controller) return kRestFailed;
  IJob* job = ActiveJob(*controller);
  // ActiveJob already falls back to the first job, so null means the profile has none; that is
  // answered as an internal failure.
  if (!job) {
    QV_GENERAL_ERROR("GetActiveJob");
    return kRestFailed;
  }
  // Groups go by name in this interface, so "groupID" carries the name of the selected group,
  // quoted as JSON text.
  return Reply(reply, "{\"jobID\":" + JsonIdentifier(job->JobID()) +
                          ",\"groupID\":" + JsonQuoted(controller->GetSelectGroupName()) + '}');
}

int SetActiveJob(const JsonValue& request, std::string& reply) {
  const std::string* named = JsonTextMember(request, "jobID");
  if (!named) return Reply(reply, kInvalidArguments);
  const std::string* group = JsonTextMember(request, "groupID");
  // A local copy, so that the controller always gets a valid pointer; without "groupID" it points
  // to an empty name.
  const std::string groupName = group ? *group : std::string();
  CSlnDoProfileSync* controller = Controller("SetActiveJob");
  if (!controller) return kRestFailed;
  IJob* job = FindJob(*controller, *named);
  if (!job) return Reply(reply, kInvalidArguments);
  return ReplyResult(reply,
                     controller->SetActiveAssociationByDefault(&job->Controller(), &groupName));
}

}  // namespace qv::rest
