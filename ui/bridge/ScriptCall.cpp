/*
 * Writes the message that calls a page function and turns the page's answer into an outcome.
 * Arguments and results pass through the value conversion and share one object table, so an object
 * sent to the page can be recognised when it comes back. The text form of ReadScriptAnswer only
 * parses and leaves the decision to the form taking JSON.
 */
#include "ui/bridge/ScriptCall.h"

namespace qv {
namespace {

// Empty for a missing member as well as for one that is no string, so callers need a single test.
std::string MemberText(const JsonValue& object, const char* name) {
  const auto found = object.members.find(name);
  if (found == object.members.end() || found->second->type != JsonType::String) return {};
  return found->second->text;
}

}  // namespace

bool WriteScriptCall(std::string_view function, const std::vector<DaValue>& arguments, bool own,
                     uint64_t id, PageObjectTable& objects, std::string& message) {
  std::string json = "{\"call\":";
  AppendJsonString(json, function);
  json += ",\"args\":[";
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) json += ',';
    if (!AppendScriptValue(json, arguments[i], own, objects)) return false;
  }
  json += "],\"id\":";
  json += std::to_string(id);
  json += '}';
  // Handed over only when complete, so a refused argument leaves the caller's message untouched.
  // Calling f with 5 as number 7 gives {"call":"f","args":[5],"id":7}.
  message = std::move(json);
  return true;
}

ScriptCallOutcome ReadScriptAnswer(std::string_view function, std::string_view answer,
                                   const PageObjectTable& objects) {
  const std::unique_ptr<JsonValue> reply = JsonParse(answer);
  return ReadScriptAnswer(function, reply.get(), objects);
}

ScriptCallOutcome ReadScriptAnswer(std::string_view function, const JsonValue* reply,
                                   const PageObjectTable& objects) {
  ScriptCallOutcome outcome;
  const std::string failed = "JavaScript Function: " + std::string(function);
  if (!reply || reply->type != JsonType::Object) {
    outcome.code = E_FAIL;
    outcome.error = failed;
    return outcome;
  }
  if (reply->members.contains("missing")) {
    outcome.code = DISP_E_UNKNOWNNAME;
    outcome.error = "JavaScript Function is not correct: " + std::string(function);
    return outcome;
  }
  // Details are added only when present, for example "JavaScript Function: f, source:a.js:3, bad
  // value". A thrown value that is no object leaves just the first part.
  if (const auto threw = reply->members.find("threw"); threw != reply->members.end()) {
    outcome.code = E_FAIL;
    outcome.error = failed;
    if (threw->second->type == JsonType::Object) {
      const std::string source = MemberText(*threw->second, "source");
      const std::string description = MemberText(*threw->second, "message");
      if (!source.empty()) outcome.error += ", source:" + source;
      if (!description.empty()) outcome.error += ", " + description;
    }
    return outcome;
  }
  if (const auto result = reply->members.find("result"); result != reply->members.end()) {
    // What has no framework form is dropped without an error.
    DaValue value;
    if (ReadScriptValue(*result->second, objects, value)) outcome.result = std::move(value);
  }
  return outcome;
}

}  // namespace qv
