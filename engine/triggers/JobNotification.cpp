// The user's notification programs of a job: started when a run begins, when
// it ends and when an important message comes, with the job's values in
// their arguments.
#include <string>
#include <thread>
#include <vector>

#include "engine/decisions/DecisionKeys.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/TriggerKeys.h"
#include "engine/solution/SlnRoot.h"
#include "engine/triggers/JobOptions.h"
#include "engine/triggers/NotificationCommand.h"
#include "framework/core/Invoke.h"
#include "framework/core/Keys.h"
#include "framework/errors/GeneralError.h"
#include "framework/system/SystemTexts.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/ShortDateTimeText.h"
#include "framework/values/StringObjects.h"
#include "messages/UserMessage.h"
#include "platform/FileTime.h"
#include "platform/Process.h"
#include "settings/localisation/LocText.h"
#include "settings/model/AppSettingsSource.h"

namespace {

constexpr char kVersion[] = "20-0-3";
constexpr char kProfileName[] = "default profile";

enum class Moment { kRunStart, kRunEnd, kMessage };

// Missing settings and a missing option both give an empty text, which the caller takes as no
// program to start.
std::string OptionText(CBaseSettings* settings, const std::string& name) {
  COptionNode* node = settings ? settings->OptionNode(name) : nullptr;
  return node ? node->ValueText() : std::string();
}

// A missing object, or a member that is not an integer, counts as 0, so the placeholders built
// from it still get a number.
int64_t IntegerMember(CFunc* object, const char* member) {
  const DaValue value = object ? object->GetMember(CID(member)) : DaValue();
  return value.IsInteger() ? value.GetInt() : 0;
}

// Without a parent the list holds the version alone, so the other placeholders get no value in
// that case.
std::vector<qv::Placeholder> CommonPlaceholders(CSlnDoAssocSync& job) {
  std::vector<qv::Placeholder> values{{"%ver%", kVersion}};
  // The rest needs the profile the job belongs to.
  if (!job.Parent()) return values;
  const std::string errors = job.RunErrorText().empty() ? "No error" : job.RunErrorText();
  values.insert(values.end(), {{"%ps%", kProfileName},
                               {"%jn%", qv::IDToHexText(job.m_AssocID)},
                               {"%js%", job.GetAssocName()},
                               {"%cts%", TimeStampText(qv::CurrentFileTime())},
                               {"%bts%", TimeStampText(job.RunBegin())},
                               {"%errs%", errors}});
  return values;
}

// Extends the common list. The counters need the job's statistics object; without it just the end
// time is added.
std::vector<qv::Placeholder> RunEndPlaceholders(CSlnDoAssocSync& job) {
  std::vector<qv::Placeholder> values = CommonPlaceholders(job);
  if (CFunc* statistics = job.m_SessionStatisticsPtr.Get()) {
    const auto bytesProcessed =
        static_cast<uint64_t>(IntegerMember(statistics, "m_DaBytesProcessed"));
    const auto bytesCopied = static_cast<uint64_t>(IntegerMember(statistics, "m_DaBytesCopied"));
    const auto number = [](uint64_t value) { return std::to_string(static_cast<int64_t>(value)); };
    // The shifts divide by 1024 twice or three times and drop the remainder: 5000000000 bytes give
    // 4768 for "%mbpn%" and 4 for "%gbpn%", and anything under 1048576 bytes gives 0 for both.
    values.insert(values.end(), {{"%ipn%", number(IntegerMember(statistics, "m_DaFilesProcessed"))},
                                 {"%icn%", number(IntegerMember(statistics, "m_DaFilesCopied"))},
                                 {"%bpn%", number(bytesProcessed)},
                                 {"%mbpn%", number(bytesProcessed >> 20)},
                                 {"%gbpn%", number(bytesProcessed >> 30)},
                                 {"%bcn%", number(bytesCopied)},
                                 {"%mbcn%", number(bytesCopied >> 20)},
                                 {"%gbcn%", number(bytesCopied >> 30)}});
  }
  values.push_back({"%ets%", TimeStampText(qv::CurrentFileTime())});
  return values;
}

// A message the notification program gives the job, in its activity list.
void TellJob(CSlnDoAssocSync& job, const std::string& text) { job.CreateMessage(text); }

// Starts the program; with "%wait%" the job, and the whole user-interface
// thread, waits until it ends. A program that cannot start is reported and
// never fails the run.
void StartNotificationProgram(CSlnDoAssocSync& job, const qv::NotificationCommand& command) {
  TellJob(job, GetLocText1(CID("msg_startProcessNotification"), command.text));
  qv::ProcessId process = 0;
  // A command that yields no arguments is not started at all; it takes the Win32 code 2, file not
  // found, and so goes through the same error message as a failed start.
  const qv::Win32Code code =
      command.arguments.empty() ? qv::Win32Code{2} : qv::StartProcess(command.arguments, process);
  if (code != 0) {
    TellJob(job, GetLocText2(CID("msg_errorProcessNotification"), command.text,
                             FormatSystemErrorText(code, false)));
    // There is no process to wait for or collect after a failed start, so the rest must be
    // skipped.
    return;
  }
  int exitCode = 0;
  // The exit code is not looked at in either branch. The detached thread holds a copy of the
  // process ID and nothing of the job, so it may outlive both this call and the job.
  if (command.wait) {
    qv::WaitForProcess(process, exitCode);
  } else {
    // Nobody waits for it: it is collected when it ends, not left a zombie.
    std::thread([process] {
      int ignored = 0;
      qv::WaitForProcess(process, ignored);
    }).detach();
  }
}

}  // namespace

// Accepts the key for the start of a run, the key for its end, or a live message object. Other
// values, including a destroyed message, are ignored without a report.
void CSlnDoAssocSync::CreateExternalNotification(const DaValue& what) {
  Moment moment;
  std::string option;
  if (what.IsKey() && what.GetKey() == ACTION_STATE_INIT) {
    moment = Moment::kRunStart;
    option = "BeforeSync";
  } else if (what.IsKey() && what.GetKey() == ACTION_STATE_DONE) {
    moment = Moment::kRunEnd;
    option = "AfterSync";
  } else if (what.IsObject() && !what.GetPtr()->IsDestroyed()) {
    moment = Moment::kMessage;
    option = "ErrorSync";
  } else {
    return;
  }
  // Anything but the integer 1 counts as a manual run. The suffix completes the option's name: the
  // start of an automatic run reads "BeforeSync_aut", the end of a manual one "AfterSync_man".
  const bool automatic = m_DaDoingAutoSync.IsInteger() && m_DaDoingAutoSync.GetInt() == 1;
  option += automatic ? "_aut" : "_man";
  CAssociationSettings* settings = m_Settings.Peek();
  const bool global = settings && qv::OptionIsOn(settings->Use_global_action);
  const std::string own = OptionText(settings, option);
  // A job without programs needs nothing of the application.
  if (own.empty() && !global) return;

  CSlnRoot* root = CSlnRoot::Find();
  if (!root) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::CreateExternalNotification");
    return;
  }
  // No new program is started once the application is stopping.
  if (root->m_bStopping) return;
  const CTTPtr<CAppSettings> application = GetAppSettings();
  // An error raised while getting the application's settings is left pending for the caller, not
  // covered by a second, general one.
  if (HasPendingError()) return;
  if (!application.Peek()) {
    QV_GENERAL_ERROR("CSlnDoAssocSync::CreateExternalNotification");
    return;
  }
  // The job's own program comes first, then the application's under the same option name. Both run
  // when both are set, and with "%wait%" in the first, the second starts after it has ended.
  for (const std::string& pattern : {own, global ? OptionText(application.Peek(), option) : ""}) {
    if (pattern.empty()) continue;
    // Built anew for each program, so that the current time is right for the second one even after
    // a long wait for the first.
    const std::vector<qv::Placeholder> values =
        moment == Moment::kRunEnd ? RunEndPlaceholders(*this) : CommonPlaceholders(*this);
    StartNotificationProgram(*this, qv::MakeNotificationCommand(pattern, values));
  }
}
