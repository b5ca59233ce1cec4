/*
 * Answers lookups of a cloud service by combining a built-in table with an optional JSON file.
 * FindCloudService copies the table row of the tag into a CloudService, then lays the file's
 * object of the same tag over it; SignInWaitTime takes one number from the top level of the same
 * file. Nothing is cached: a lookup that needs the file reads and parses it again, so an edit
 * shows at the next call.
 */
#include "net/CloudServices.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "settings/documents/Json.h"

namespace qv {
namespace {

// One row of the table. An empty host means the service lacks that role, and FindCloudService then
// leaves the role out of the map.
struct ServiceDefaults {
  const char* tag;
  int port;
  const char* authorizeHost;
  const char* tokenHost;
  const char* apiHost;
  const char* contentHost;
  const char* clientId;
  const char* clientSecret;
};

// The registrations come from the build (CMake cache variables); an empty
// identifier makes every sign-in of that service fail plainly.
const ServiceDefaults kDefaults[] = {
    {"gdrive", 0, "accounts.google.com", "oauth2.googleapis.com", "www.googleapis.com",
     "www.googleapis.com", QUELVAR_GDRIVE_CLIENT_ID, QUELVAR_GDRIVE_CLIENT_SECRET},
    {"onedrive", 0, "login.microsoftonline.com", "login.microsoftonline.com",
     "graph.microsoft.com", "graph.microsoft.com", QUELVAR_ONEDRIVE_CLIENT_ID,
     QUELVAR_ONEDRIVE_CLIENT_SECRET},
    {"dropbox", 40869, "www.dropbox.com", "api.dropboxapi.com", "api.dropboxapi.com",
     "content.dropboxapi.com", QUELVAR_DROPBOX_CLIENT_ID, QUELVAR_DROPBOX_CLIENT_SECRET},
    {"box", 40869, "account.box.com", "account.box.com", "api.box.com", "upload.box.com",
     QUELVAR_BOX_CLIENT_ID, QUELVAR_BOX_CLIENT_SECRET},
    // No sign-in: the shared key signs; its blob domain ("blob") is the
    // backend's default unless the override file names one.
    {"azure", 0, "", "", "", "", "", ""},
};

constexpr std::chrono::milliseconds kDefaultWait{300000};

// The parsed override file; a null value when none is named, and false
// when one is named but cannot be read (nothing then falls back silently).
bool ReadOverrides(std::unique_ptr<JsonValue>& root) {
  const char* file = std::getenv("QUELVAR_CLOUD_SERVICES");
  // A variable set to empty text counts as unset: success with a null root, which the caller must
  // test before using it.
  if (!file || !*file) return true;
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  root = JsonParse(text);
  // Text that does not parse, or whose top level is not an object, counts as unreadable just like
  // a file that does not open.
  return root && root->type == JsonType::Object;
}

// Gives null for a missing name and for a value of another type alike, so a port written in quotes
// leaves the default standing. The pointer belongs to the parsed tree and is valid only while its
// root lives.
const JsonValue* Member(const JsonValue& object, std::string_view name, JsonType type) {
  if (object.type != JsonType::Object) return nullptr;
  const auto found = object.members.find(name);
  return found != object.members.end() && found->second->type == type ? found->second.get()
                                                                       : nullptr;
}

// Merges field by field: what the entry does not name keeps its default, and a role the table
// lacks is added. With {"hosts": {"token": "login.test"}} only the token host changes.
void ApplyOverrides(const JsonValue& entry, CloudService& service) {
  if (const JsonValue* hosts = Member(entry, "hosts", JsonType::Object))
    for (const auto& [role, host] : hosts->members)
      if (host->type == JsonType::String) service.hosts[role] = host->text;
  if (const JsonValue* id = Member(entry, "client_id", JsonType::String))
    service.clientId = id->text;
  if (const JsonValue* secret = Member(entry, "client_secret", JsonType::String))
    service.clientSecret = secret->text;
  if (const JsonValue* port = Member(entry, "port", JsonType::Number))
    service.port = static_cast<int>(port->number);
}

}  // namespace

std::string CloudService::Host(std::string_view role) const {
  const auto found = hosts.find(std::string(role));
  return found == hosts.end() ? std::string() : found->second;
}

std::optional<CloudService> FindCloudService(std::string_view tag) {
  for (const ServiceDefaults& defaults : kDefaults) {
    if (tag != defaults.tag) continue;
    CloudService service;
    service.tag = defaults.tag;
    service.port = defaults.port;
    // The azure row has four empty hosts, so its map stays empty unless the file fills it.
    for (const auto& [role, host] : {std::pair{"authorize", defaults.authorizeHost},
                                     std::pair{"token", defaults.tokenHost},
                                     std::pair{"api", defaults.apiHost},
                                     std::pair{"content", defaults.contentHost}})
      if (*host) service.hosts[role] = host;
    // Drive's exports come from the documents' own host, with the token.
    if (service.tag == "gdrive") service.hosts["download"] = "docs.google.com";
    service.clientId = defaults.clientId;
    service.clientSecret = defaults.clientSecret;
    std::unique_ptr<JsonValue> root;
    // A file that is named but unreadable fails the whole lookup, so a caller never gets the
    // default hosts by mistake.
    if (!ReadOverrides(root)) return std::nullopt;
    if (root)
      if (const JsonValue* entry = Member(*root, tag, JsonType::Object))
        ApplyOverrides(*entry, service);
    return service;
  }
  return std::nullopt;
}

std::chrono::milliseconds SignInWaitTime() {
  std::unique_ptr<JsonValue> root;
  if (!ReadOverrides(root) || !root) return kDefaultWait;
  const JsonValue* wait = Member(*root, "sign_in_wait_ms", JsonType::Number);
  // Zero or a negative number counts as not set.
  return wait && wait->number > 0 ? std::chrono::milliseconds(static_cast<int64_t>(wait->number))
                                  : kDefaultWait;
}

}  // namespace qv
