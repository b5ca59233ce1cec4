/*
 * Takes one request text, parses it, finds the handler named by "m" in a fixed table and lets that
 * handler write the reply. The result is kRestReplied on every path, so errors reach the page only
 * through the reply text.
 */
#include "ui/rest/RestRequest.h"

#include "ui/rest/RestFunctions.h"

namespace qv {

// The size 23 is also part of the declaration in the header, so a new function needs both changed
// along with its row.
const std::array<RestFunction, 23> RestFunctionTable{{
    {"GetDevices", rest::GetDevices},
    {"GetJobs", rest::GetJobs},
    {"GetJobInfo", rest::GetJobInfo},
    {"AddNewJob", rest::AddNewJob},
    {"DeleteJob", rest::DeleteJob},
    {"RenameJob", rest::RenameJob},
    {"ReorderJob", rest::ReorderJob},
    {"GetActiveJob", rest::GetActiveJob},
    {"SetActiveJob", rest::SetActiveJob},
    {"AddNewJobGroup", rest::AddNewJobGroup},
    {"DeleteJobGroup", rest::DeleteJobGroup},
    {"RenameJobGroup", rest::RenameJobGroup},
    {"ReorderJobGroup", rest::ReorderJobGroup},
    {"AddJobToGroup", rest::AddJobToGroup},
    {"DeleteJobFromGroup", rest::DeleteJobFromGroup},
    {"ReorderJobInGroup", rest::ReorderJobInGroup},
    {"GetJobGroupInfo", rest::GetJobGroupInfo},
    {"GetJobGroupsInfo", rest::GetJobGroupsInfo},
    {"SetJobGroupCollapse", rest::SetJobGroupCollapse},
    {"GetJobPathAttributes", rest::GetJobPathAttributes},
    {"SetJobPathAttribute", rest::SetJobPathAttribute},
    {"GetEventLogMsgs", rest::GetEventLogMsgs},
    {"AddEventLogMsg", rest::AddEventLogMsg},
}};

RestHandler FindRestFunction(std::string_view name) {
  // The name must match exactly, letter case included; the first row that matches wins.
  for (const RestFunction& function : RestFunctionTable)
    if (function.name == name) return function.handler;
  return nullptr;
}

int ProcessRestRequest(std::string_view request, std::string& reply) {
  reply.clear();
  const std::unique_ptr<JsonValue> root = JsonParse(request);
  if (root && root->type == JsonType::Object) {
    const auto name = root->members.find("m");
    // The type is tested before the text is used: {"m":5} gets the same error as a request without
    // "m".
    if (name == root->members.end() || name->second->type != JsonType::String) {
      reply = rest::kUnspecifiedFunction;
      return kRestReplied;
    }
    const RestHandler handler = FindRestFunction(name->second->text);
    if (!handler) {
      reply = rest::kUnknownFunction;
      return kRestReplied;
    }
    // On kRestFailed the code runs on to the lines below, which replace whatever the handler had
    // written.
    if (handler(*root, reply) != kRestFailed) return kRestReplied;
  }
  // Reached by a text that does not parse, by a root that is no object, such as [1], and by a
  // handler that failed.
  reply = rest::kInvalidFormat;
  return kRestReplied;
}

}  // namespace qv
