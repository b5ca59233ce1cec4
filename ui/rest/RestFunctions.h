// The functions of the JSON command interface, each named after its "m",
// and what they share: the error replies, the administered-settings rule and
// the look-ups of jobs, groups and folders by the page's texts.
#pragma once

#include <string>
#include <string_view>

#include "settings/documents/Json.h"
#include "ui/rest/RestRequest.h"

class CSlnDoProfileSync;
class CSyncGroupDoc;
class CSyncSuperTreeDoc;

namespace qv {
class IJob;
}

namespace qv::rest {

inline constexpr std::string_view kInvalidFormat = R"({"err":"invalid_format"})";
inline constexpr std::string_view kUnspecifiedFunction = R"({"err":"unspec_func_name"})";
inline constexpr std::string_view kUnknownFunction = R"({"err":"unknown_function"})";
inline constexpr std::string_view kInvalidArguments = R"({"err":"invalid_args"})";
inline constexpr std::string_view kAccessDenied = R"({"err":"access_denied"})";

// Writes the reply and answers the handler's result.
int Reply(std::string& reply, std::string_view text);
int ReplyResult(std::string& reply, bool result);
// While the settings are administered: {"err":"access_denied"}, true.
bool Denied(std::string& reply);
// The profile runner; null, with a General Error naming `place`, without one.
CSlnDoProfileSync* Controller(const char* place);
// A job by its ID's 32 digits, else by its name in any letter case (the
// controller's look-up).
IJob* FindJob(CSlnDoProfileSync& controller, std::string_view text);
// The selected job, else the first one; null for an empty profile.
IJob* ActiveJob(CSlnDoProfileSync& controller);
CSyncGroupDoc* FindGroup(CSlnDoProfileSync& controller, std::string_view name);
// The job's folder of the tree ID's 32 digits (blanks around allowed).
CSyncSuperTreeDoc* FindFolder(IJob& job, std::string_view rootID);

int GetDevices(const JsonValue& request, std::string& reply);
int GetJobs(const JsonValue& request, std::string& reply);
int GetJobInfo(const JsonValue& request, std::string& reply);
int AddNewJob(const JsonValue& request, std::string& reply);
int DeleteJob(const JsonValue& request, std::string& reply);
int RenameJob(const JsonValue& request, std::string& reply);
int ReorderJob(const JsonValue& request, std::string& reply);
int GetActiveJob(const JsonValue& request, std::string& reply);
int SetActiveJob(const JsonValue& request, std::string& reply);
int AddNewJobGroup(const JsonValue& request, std::string& reply);
int DeleteJobGroup(const JsonValue& request, std::string& reply);
int RenameJobGroup(const JsonValue& request, std::string& reply);
int ReorderJobGroup(const JsonValue& request, std::string& reply);
int AddJobToGroup(const JsonValue& request, std::string& reply);
int DeleteJobFromGroup(const JsonValue& request, std::string& reply);
int ReorderJobInGroup(const JsonValue& request, std::string& reply);
int GetJobGroupInfo(const JsonValue& request, std::string& reply);
int GetJobGroupsInfo(const JsonValue& request, std::string& reply);
int SetJobGroupCollapse(const JsonValue& request, std::string& reply);
int GetJobPathAttributes(const JsonValue& request, std::string& reply);
int SetJobPathAttribute(const JsonValue& request, std::string& reply);
int GetEventLogMsgs(const JsonValue& request, std::string& reply);
int AddEventLogMsg(const JsonValue& request, std::string& reply);

}  // namespace qv::rest
