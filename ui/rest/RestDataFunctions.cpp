// The functions on storage kinds, folder locations and the trace list.
#include "engine/documents/TreeDocuments.h"
#include "engine/job/Job.h"
#include "engine/job/SlnDoProfileSync.h"
#include "framework/errors/GeneralError.h"
#include "messages/TraceMessages.h"
#include "storage/locations/PathBase.h"
#include "ui/rest/JsonEventLogObjects.h"
#include "ui/rest/JsonJobObjects.h"
#include "ui/rest/JsonTexts.h"
#include "ui/rest/JsonValueSetters.h"
#include "ui/rest/RestFunctions.h"

namespace qv::rest {
namespace {

// Both ends are included, so GetDevices describes 18 kinds, 2 to 19.
constexpr int32_t kFirstDeviceKind = 2;
constexpr int32_t kLastDeviceKind = 19;

// The words match in lower case only. Any other word, "Warn" for example, gives 0, and
// AddEventLogMsg still adds the message with that value.
int64_t SeverityOf(std::string_view word) {
  if (word == "info") return 2000;
  if (word == "warn") return 5000;
  if (word == "err") return 7000;
  return 0;
}

// Reports the missing list under the caller's name; the callers then return kRestFailed, which the
// page sees as invalid_format.
CTraceMessages* TraceList(const char* place) {
  CTraceMessages* trace = FindTraceMessages();
  if (!trace) QV_GENERAL_ERROR(place);
  return trace;
}

}  // namespace

int GetDevices(const JsonValue&, std::string& reply) {
  std::string devices;
  for (int32_t kind = kFirstDeviceKind; kind <= kLastDeviceKind; ++kind)
    AppendDeviceJson(devices, kind);
  return Reply(reply, '[' + devices + ']');
}

int GetJobPathAttributes(const JsonValue& request, std::string& reply) {
  const std::string* named = JsonTextMember(request, "jobID");
  const std::string* root = JsonTextMember(request, "rootID");
  // Arguments are checked before the runner is asked for, so an incomplete request gets
  // invalid_args even when there is no profile runner.
  if (!named || !root) return Reply(reply, kInvalidArguments);
  CSlnDoProfileSync* controller = Controller("GetJobPathAttributes");
  if (!controller) return kRestFailed;
  IJob* job = FindJob(*controller, *named);
  // An unknown job leaves the folder null as well, so one test below answers for both.
  CSyncSuperTreeDoc* folder = job ? FindFolder(*job, *root) : nullptr;
  if (!folder) return Reply(reply, kInvalidArguments);
  return Reply(reply, PathAttributesToJson(*folder));
}

int SetJobPathAttribute(const JsonValue& request, std::string& reply) {
  if (Denied(reply)) return kRestReplied;
  const std::string* named = JsonTextMember(request, "jobID");
  const std::string* root = JsonTextMember(request, "rootID");
  const std::string* attribute = JsonTextMember(request, "attribID");
  // The value may be of any JSON type at this point; SetDaValueFromJson decides whether it suits
  // the attribute.
  const JsonValue* value = JsonObjectFindMember(request, "value");
  if (!named || !root || !attribute || !value) return Reply(reply, kInvalidArguments);
  CSlnDoProfileSync* controller = Controller("SetJobPathAttribute");
  if (!controller) return kRestFailed;
  IJob* job = FindJob(*controller, *named);
  CSyncSuperTreeDoc* folder = job ? FindFolder(*job, *root) : nullptr;
  if (!folder) return Reply(reply, kInvalidArguments);
  CPathBase* leg = FolderDeviceLeg(*folder);
  // The folder was found, so a missing leg is not the page's mistake: it is reported and fails
  // internally instead of giving invalid_args.
  if (!leg) {
    QV_GENERAL_ERROR("SetJobPathAttribute");
    return kRestFailed;
  }
  // The leg's own name table decides which attributes exist. The first exact match ends the
  // request, with {"res":false} if the value cannot be set; a name outside the table falls through
  // to invalid_args.
  for (const LegAttributeNames::Entry& entry : leg->GetAttributeNameTable().AllEntries())
    if (*attribute == entry.name)
      return ReplyResult(reply, SetDaValueFromJson(*leg, entry.member, *value));
  return Reply(reply, kInvalidArguments);
}

int GetEventLogMsgs(const JsonValue&, std::string& reply) {
  CTraceMessages* trace = TraceList("GetEventLogMsgs");
  if (!trace) return kRestFailed;
  std::string entries;
  EventLogListToJson(trace, entries);
  return Reply(reply, '[' + entries + ']');
}

int AddEventLogMsg(const JsonValue& request, std::string& reply) {
  const std::string* severity = JsonTextMember(request, "severity");
  const std::string* message = JsonTextMember(request, "msg");
  // Only the presence of both texts is tested, so an empty message is passed on like any other.
  if (!severity || !message) return Reply(reply, kInvalidArguments);
  CTraceMessages* trace = TraceList("AddEventLogMsg");
  if (!trace) return kRestFailed;
  return ReplyResult(reply, trace->AddMessage(SeverityOf(*severity), *message));
}

}  // namespace qv::rest
