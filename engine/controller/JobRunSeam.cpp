/*
 * Holds the one table of run services in use, starting with two defaults that
 * InstallJobRunServices can replace. The defaults count the super trees that report ready, and
 * stop the job with a note naming it.
 */
#include "engine/controller/JobRunSeam.h"

#include "engine/SlnDoChildrenSync.h"
#include "engine/TreeDocuments.h"
#include "engine/documents/JobTrees.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "framework/values/StringObjects.h"
#include "messages/MessageKeys.h"
#include "messages/UserMessage.h"
#include "settings/localisation/LocText.h"

namespace qv::controller {
namespace {

int64_t CountReadySuperTrees(CSlnDoAssocSync& job) {
  int64_t ready = 0;
  ForEachSuperTree(job, [&ready](CSyncSuperTreeDoc& superTree) {
    if (superTree.IsTreeReady()) ++ready;
    return true;
  });
  return ready;
}

void StopWithIgnoredRunNote(CSlnDoAssocSync& job) {
  constexpr int32_t kActivitySeverity = 2000;
  // The stop is sent before the message is made, so a failure to create the note does not keep the
  // run going.
  Invoke1(&job, M_SetUserCommand, PR_Def, COMMAND_STOP);
  CTTPtr<CUserMessage> message(CreateObjectByClassKey(CUserMessage::ClassKey()));
  if (!message.Peek()) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::CreateErrorMessageAndStop");
    return;
  }
  const std::string text = GetLocText1(CID("msg_ignore_sync_action"), job.GetAssocName());
  Invoke2(message.Peek(), M_AddError, EATTR_MSG_TXT, DaValue(NewStringObject(text)), EATTR_SEVERITY,
          kActivitySeverity);
  if (HasPendingError()) return;
  message.Peek()->m_Severity = kActivitySeverity;
  job.AddUserMessage(CSPtr(message.Peek()), 0);
}

JobRunServices& Installed() {
  // A local static is built on first use, so installing works even while other static objects are
  // still being set up.
  static JobRunServices services{CountReadySuperTrees, StopWithIgnoredRunNote};
  return services;
}

}  // namespace

const JobRunServices& RunServices() { return Installed(); }

JobRunServices InstallJobRunServices(const JobRunServices& services) {
  // Copied before the overwrite, so the caller can put the old services back by installing the
  // returned value.
  const JobRunServices previous = Installed();
  Installed() = services;
  return previous;
}

}  // namespace qv::controller
