/*
 * Lets a page serve as folder and file dialog through a loop of question and answer. Each pass
 * sends the shown folder with a fresh listing, and ReadAnswer turns the reply into a verb and a
 * path: "open" moves to another folder, "choose" may end the loop, and a reply without a verb
 * cancels. The caller's path is written just before true is returned, so a cancel leaves it as it
 * was.
 */
#include "ui/PageFolderPicker.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "framework/core/Globals.h"
#include "framework/values/StringObjects.h"
#include "platform/FolderListing.h"
#include "platform/PathKind.h"
#include "platform/Paths.h"
#include "platform/UserFolders.h"
#include "settings/documents/Json.h"
#include "settings/localisation/LocText.h"
#include "ui/FolderBrowser.h"
#include "ui/PageMessageBox.h"

namespace qv {
namespace {

// The picker's steps are the user's clicks; a page that answers without end
// is not waited for forever.
constexpr int kMaxSteps = 100000;

std::string Joined(const std::string& folder, const std::string& name) {
  // The root already ends in a slash: "/" and "home" give "/home", not "//home".
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// What the page answered: {"open": folder}, {"choose": path} or anything
// else (no verb) for a cancel.
struct PickerAnswer {
  std::string verb;
  std::string path;
};

PickerAnswer ReadAnswer(const ScriptCallOutcome& outcome) {
  std::string text;
  if (outcome.code != S_OK || !GetStringObjectText(outcome.result, text)) return {};
  const std::unique_ptr<JsonValue> answer = JsonParse(text);
  if (!answer || answer->type != JsonType::Object) return {};
  // "open" is looked for first, so it wins in a reply that holds both. A failed call, text that is
  // not JSON and a member that is not a string all end as a cancel.
  for (const char* verb : {"open", "choose"}) {
    const auto found = answer->members.find(verb);
    if (found != answer->members.end() && found->second->type == JsonType::String)
      return {verb, found->second->text};
  }
  return {};
}

// A name the dialog can take: not a pattern such as the first "*.xml".
bool IsPlainName(const std::string& name) {
  return !name.empty() && name.find_first_of("*?") == std::string::npos;
}

}  // namespace

// A folder that cannot be listed gives "[]", so the page still has something to draw. Entries that
// are neither folder nor file are left out.
std::string FolderPickerListing(const std::string& folder, bool includeFiles) {
  std::vector<std::string> names;
  std::vector<std::pair<bool, std::string>> entries;  // (is a file, name)
  if (Succeeded(ListFolderNames(folder, names))) {
    for (std::string& name : names) {
      const PathKind kind = KindOfPath(Joined(folder, name));
      if (kind == PathKind::Folder)
        entries.emplace_back(false, std::move(name));
      else if (includeFiles && kind == PathKind::File)
        entries.emplace_back(true, std::move(name));
    }
  }
  // Pairs sort by the flag first, and false comes before true, so the folders lead and names order
  // the entries within each kind.
  std::sort(entries.begin(), entries.end());
  std::string json = "[";
  for (const auto& [file, name] : entries) {
    // Only the opening bracket is there before the first entry, so a length above 1 means that a
    // comma is due.
    if (json.size() > 1) json += ',';
    json += "{\"name\":";
    AppendJsonString(json, name);
    json += file ? ",\"folder\":false}" : ",\"folder\":true}";
  }
  return json + "]";
}

bool PickFolderInPage(const PageCaller& call, int flags, std::string& path) {
  const bool includeFiles = (flags & kBrowseIncludeFiles) != 0;
  std::string shown = path;
  for (int step = 0; step < kMaxSteps; ++step) {
    const PickerAnswer answer = ReadAnswer(
        call(kShimPickFolder, {DaValue(NewStringObject(shown)),
                               DaValue(NewStringObject(FolderPickerListing(shown, includeFiles))),
                               DaValue(includeFiles ? 1 : 0)}));
    if (answer.verb.empty()) return false;
    // Only absolute paths: the page's text never names a place relative to
    // the program. Anything else shows the folder again.
    if (answer.path.empty() || answer.path.front() != '/') continue;
    const PathKind kind = KindOfPath(answer.path);
    if (answer.verb == "open") {
      // Opening something that is not a folder keeps the shown one, and the next pass lists it
      // again.
      if (kind == PathKind::Folder) shown = answer.path;
    } else if (kind == PathKind::Folder || (includeFiles && kind == PathKind::File)) {
      path = answer.path;
      return true;
    }
  }
  // Running out of steps counts as a cancel.
  return false;
}

bool PickFileNameInPage(const PageCaller& call, const FileNameRequest& request, std::string& path) {
  std::string home;
  // Without a home folder the picker starts at the root.
  std::string shown = HomeFolder(home) == S_OK ? home : std::string("/");
  std::string name = request.initialName;
  for (int step = 0; step < kMaxSteps; ++step) {
    const PickerAnswer answer = ReadAnswer(
        call(kShimPickFolder,
             {DaValue(NewStringObject(shown)), DaValue(NewStringObject(FolderPickerListing(shown, true))),
              DaValue(1), DaValue(NewStringObject(name))}));
    if (answer.verb.empty()) return false;
    if (answer.path.empty() || answer.path.front() != '/') continue;
    // A folder is entered whichever verb came with it, since this picker can only end on a file
    // name.
    if (KindOfPath(answer.path) == PathKind::Folder) {
      shown = answer.path;
      continue;
    }
    if (answer.verb == "open") continue;
    const PathParts parts = SplitPath(answer.path);
    if (KindOfPath(parts.parent) != PathKind::Folder) continue;
    shown = parts.parent;
    name = parts.name;
    if (!IsPlainName(name)) continue;
    // The checks below and the replace question use the name with its extension, because that is
    // the path handed back.
    const std::string chosen = WithDefaultExtension(answer.path, request.extension);
    const PathKind kind = KindOfPath(chosen);
    // Opening needs a file that exists; saving also takes a name that is not there yet.
    if (kind == PathKind::Folder || (!request.save && kind != PathKind::File)) continue;
    // Only 1, the Yes button, goes on. A No, or a page that could not ask, returns to the picker
    // and leaves the file unchosen.
    if (request.save && kind == PathKind::File &&
        AskInPage(call, GetLocText1(CID("file_replace_message"), chosen),
                  CThreadGlobals::Instance().ApplicationName(), PageBoxButtons::YesNo) != 1)
      continue;
    path = chosen;
    return true;
  }
  return false;
}

void InstallPageFolderPicker() {
  InstallFolderDialog([](WindowHandle owner, int flags, std::string& path) {
    // An owner without a page gives an empty caller, which ends like a cancel.
    const PageCaller call = OwnerPageCaller(owner);
    return call && PickFolderInPage(call, flags, path);
  });
  InstallFileNameDialog([](WindowHandle owner, const FileNameRequest& request, std::string& path) {
    const PageCaller call = OwnerPageCaller(owner);
    return call && PickFileNameInPage(call, request, path);
  });
}

}  // namespace qv
