/*
 * Holds the steps the request handlers share: writing the reply, refusing changes while the
 * settings are administered, and turning the page's texts into jobs, groups and folders. A handler
 * gets the runner from Controller first, because the look-ups of jobs and groups need it, and then
 * finds a folder through its job. The look-ups hand out plain pointers, null for no match, which
 * the handlers must test.
 */
#include "engine/documents/TreeDocuments.h"
#include "engine/job/Job.h"
#include "engine/job/SlnDoProfileSync.h"
#include "framework/core/CachedCast.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/KeyConversions.h"
#include "platform/Text.h"
#include "settings/model/SettingsStateMaster.h"
#include "ui/rest/JsonWalk.h"
#include "ui/rest/RestFunctions.h"

namespace qv::rest {

int Reply(std::string& reply, std::string_view text) {
  reply = text;
  return kRestReplied;
}

int ReplyResult(std::string& reply, bool result) {
  return Reply(reply, result ? R"({"res":true})" : R"({"res":false})");
}

bool Denied(std::string& reply) {
  if (!AreSettingsAdministrated()) return false;
  Reply(reply, kAccessDenied);
  return true;
}

CSlnDoProfileSync* Controller(const char* place) {
  CSlnDoProfileSync* controller = FindProfileRunner();
  if (!controller) QV_GENERAL_ERROR(place);
  return controller;
}

IJob* FindJob(CSlnDoProfileSync& controller, std::string_view text) {
  // The profile holds the job.
  return LiveJob(controller.FindAssocByID(text).Get());
}

IJob* ActiveJob(CSlnDoProfileSync& controller) {
  if (IJob* selected = LiveJob(controller.GetActiveAssociationByDefault().Get())) return selected;
  IJob* first = nullptr;
  WalkCollectionObjects(controller.GetProfileDoc(), [&](CFunc* object) {
    // The walk goes on after a hit, so this test keeps the first job; objects that are no live job
    // give null and are passed over.
    if (!first) first = LiveJob(object);
  });
  return first;
}

CSyncGroupDoc* FindGroup(CSlnDoProfileSync& controller, std::string_view name) {
  return controller.GetSyncGroupByName(name).Peek();
}

CSyncSuperTreeDoc* FindFolder(IJob& job, std::string_view rootID) {
  const CID id = HexStrToID(TrimBlanks(rootID), true);
  // A text that yields no ID ends here, so the job is never asked for a null ID.
  return id.IsNull() ? nullptr : job.GetSuperTreeByID(id);
}

}  // namespace qv::rest
