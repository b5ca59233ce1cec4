// What the browse dialog's tests stand on: a page host that hands each
// drawn dialog model to the test's user, and an FTP storage kept in memory
// whose folders, failures and hold on opening the test sets.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "attributes/AttributeHelpers.h"
#include "attributes/CmnPathAttributes.h"
#include "attributes/ItemCharacteristics.h"
#include "attributes/PathHelpers.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "platform/FindData.h"
#include "settings/documents/Json.h"
#include "storage/StorageKinds.h"
#include "storage/backend/BackendFactory.h"
#include "storage/locations/PathDefinitions.h"
#include "tests/support/FakeStorage.h"
#include "ui/PageDialog.h"
#include "ui/PageWindowHost.h"

namespace qv::test {

// One page window, always loaded until the test says it went; each drawn
// model goes to `onDraw` once the draw has returned.
class DialogPageHost final : public PageWindowHost {
 public:
  // The destructor installs null and not the host that was there before, so two of these must not
  // overlap.
  DialogPageHost() { InstallPageWindowHost(this); }
  ~DialogPageHost() override { InstallPageWindowHost(nullptr); }

  // Every window gets the same id, which is also the one IsLoaded accepts and UserDoesWithText
  // delivers its events to.
  std::string AddWindow(PageWindowEvents&) override { return "1"; }
  void RemoveWindow(const std::string&) override {}
  HRESULT OpenWindow(const std::string&, const std::string&, const std::optional<PagePlacement>&) override {
    return S_OK;
  }
  bool IsLoaded(const std::string& window) const override { return loaded && window == "1"; }
  // Notes the name of every call, but keeps a model only for a dialog draw whose first argument is
  // a string object. Every call answers with the integer 1.
  ScriptCallOutcome CallScript(const std::string&, std::string_view function,
                               const std::vector<DaValue>& arguments, bool) override {
    calls.emplace_back(function);
    std::string text;
    if (function == kShimDialog && !arguments.empty() && GetStringObjectText(arguments[0], text)) {
      models.push_back(text);
      // The page's answer is awaited in the loop, where other work runs.
      ++drawing;
      // Stays at 1 unless something run by duringDraw starts another draw before this one has
      // returned.
      deepest = std::max(deepest, drawing);
      // The hook is emptied before it runs, so a draw started from inside it does not run it
      // again.
      if (duringDraw) std::exchange(duringDraw, nullptr)();
      --drawing;
      if (onDraw) {
        // The user acts once the page has drawn, as a request of its own.
        std::shared_ptr<JsonValue> model(JsonParse(text).release());
        // The queued call shares ownership of the parsed model. It checks m_Life first because
        // onDraw is reached through `this`, which may be gone by the time the loop gets here.
        CMessageLoop::Instance().Queue().PostCall([this, life = std::weak_ptr<int>(m_Life), model] {
          if (!life.expired() && onDraw) onDraw(*model);
        });
      }
    }
    ScriptCallOutcome outcome;
    outcome.result = DaValue(int64_t{1});
    return outcome;
  }
  std::optional<PagePlacement> ReportedPlacement(const std::string&) const override { return {}; }

  bool loaded = true;
  std::vector<std::string> calls;
  std::vector<std::string> models;
  std::function<void(const JsonValue& model)> onDraw;
  // Runs once, inside the next draw's call.
  std::function<void()> duringDraw;
  int drawing = 0;
  int deepest = 0;

 private:
  // A user's action still queued when the test ends is dropped.
  std::shared_ptr<int> m_Life = std::make_shared<int>(0);
};

inline constexpr WindowHandle kDialogOwner = 1;

// What the user does, as the page would post it, the edit `edit` holding `text`.
inline void UserDoesWithText(const JsonValue& model, const char* action, int control, int selected,
                             int focus, int edit, const std::string& text) {
  // The dialog number comes from the model being answered. The cast matters because to_string on a
  // floating-point 7 would write 7.000000.
  std::string body = "{\"dialog\":" + std::to_string(static_cast<int64_t>(model.members.at("dialog")->number)) +
                     ",\"action\":\"" + action + "\",\"control\":" + std::to_string(control) +
                     ",\"selected\":" + std::to_string(selected) + ",\"focus\":" + std::to_string(focus) +
                     ",\"texts\":{\"" + std::to_string(edit) + "\":";
  // The text is escaped because it may hold quotes or backslashes; `action` goes in as it is, so
  // it must need no escaping.
  AppendJsonString(body, text);
  body += "}}";
  DeliverDialogEvent("1", *JsonParse(body));
}
// The same in the browse dialog, whose edit is the new folder's name.
inline void UserDoes(const JsonValue& model, const char* action, int control, int selected = -1,
                     int focus = 0, const std::string& newName = {}) {
  UserDoesWithText(model, action, control, selected, focus, 222, newName);
}

// The control of the model by id.
inline const JsonValue* ControlOf(const JsonValue& model, int id) {
  // The result points into the model and lives no longer than it does, and is null for an unknown
  // id. The helpers below use it directly, so they need a model that has the control.
  for (const auto& control : model.members.at("controls")->elements)
    if (control->members.at("id")->number == id) return control.get();
  return nullptr;
}
inline bool Enabled(const JsonValue& model, int id) {
  return ControlOf(model, id)->members.at("enabled")->flag;
}
inline std::vector<std::string> Entries(const JsonValue& model) {
  std::vector<std::string> entries;
  for (const auto& entry : ControlOf(model, 221)->members.at("entries")->elements) entries.push_back(entry->text);
  return entries;
}
inline int Selected(const JsonValue& model) {
  return static_cast<int>(ControlOf(model, 221)->members.at("selected")->number);
}
inline std::string Status(const JsonValue& model) { return model.members.at("status")->text; }
inline std::string Shown(const JsonValue& model, int id) { return ControlOf(model, id)->members.at("text")->text; }

// The storage's state, shared by every backend the factory makes meanwhile.
struct BrowseWorld {
  // Guards the folder and file sets, the legs and `unreadable`. The atomics do without it.
  // openResult and scanResult are plain and read outside it, so set them before a call can reach
  // them.
  std::mutex lock;
  std::set<std::string> folders{"/"};  // below the root, "/" + names joined by "/"
  std::set<std::string> files;
  std::vector<std::string> legs;
  HRESULT openResult = S_OK;
  HRESULT scanResult = S_OK;
  std::atomic<HRESULT> closeResult{S_OK};
  // Folders whose listing fails as one without access does.
  std::set<std::string> unreadable;
  // OpenSession spins while this is true, so a test can act during an opening; it has to be set
  // back to false for the opening to end.
  std::atomic<bool> holdOpening{false};
  // Counts successful openings only, while `closed` also counts closings that were told to fail.
  std::atomic<int> opened{0};
  std::atomic<int> closed{0};
  std::atomic<int> created{0};
};

class CBrowseStorage final : public FakeSystem<ISyncPhysicalSystem> {
 public:
  // The factory calls Create with nothing but an output pointer, so the storages find their state
  // here. It must be set before a session, scan or folder creation uses it.
  static inline BrowseWorld* world = nullptr;

  ComPtr<CTestRoot> m_spRoot = NewRoot({"data"});

  HRESULT AddLegToPathDefinition(const char* leg, ISyncAttributeMap*) override {
    const std::lock_guard guard(world->lock);
    world->legs.emplace_back(leg);
    return S_OK;
  }
  HRESULT OpenSession(ISyncItemCharacteristics**, ISyncAttribute**) override {
    while (world->holdOpening) std::this_thread::yield();
    // Looked at after the hold ends, so a test can still choose the outcome while the opening
    // waits.
    if (Failed(world->openResult)) return world->openResult;
    ++world->opened;
    return S_OK;
  }
  HRESULT CloseSession(int32_t) override {
    ++world->closed;
    return world->closeResult;
  }
  HRESULT GetSpecialPath(int32_t kind, ISyncPathAttribute** path) override {
    // Only kind 0 is served, and it gives the root. The caller receives a reference of its own to
    // release.
    if (kind != 0 || !path) return E_FAIL;
    *path = static_cast<ISyncRootPathAttribute*>(m_spRoot.Get());
    (*path)->AddRef();
    return S_OK;
  }
  HRESULT GetHumanReadablePath(ISyncPathAttribute* path, ISyncAttribute** text) override {
    std::string full;
    ComPtr<ISyncAttribute> made;
    if (!FullPathBelowBase("ftp://127.0.0.1", path, full) ||
        Failed(MakeStringAttribute(NullCID, full.c_str(), made)))
      return E_FAIL;
    *text = made.Detach();
    return S_OK;
  }
  HRESULT CreatePathAttribute(ISyncAttribute* name, ISyncPathAttribute* parent,
                              ISyncPathAttribute** path) override {
    std::string text;
    // A name is a single path segment, so "a/b" is refused and cannot make two levels at once.
    if (Failed(GetStringAttributeText(name, text)) || text.empty() || text.find('/') != std::string::npos)
      return E_INVALIDARG;
    // Without a parent the child goes directly below the root.
    ISyncPathAttribute* under = parent ? parent : static_cast<ISyncRootPathAttribute*>(m_spRoot.Get());
    return CreateChildPathAttribute(under, name, path) ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT FindFirstItem(ISyncPathAttribute* folder, SyncFindHandle* handle,
                        ISyncItemCharacteristics** item) override {
    if (Failed(world->scanResult)) return world->scanResult;
    const std::string below = Below(folder);
    const std::lock_guard guard(world->lock);
    // Returned before a listing is allocated, so a refused scan leaves no handle to close.
    if (world->unreadable.contains(below)) return static_cast<HRESULT>(0x80070005);
    // This vector is the search handle: names copied under the lock, with true for folders. A
    // folder created later does not show up in a scan already begun, and FindCloseItem must be
    // called to free it.
    auto* listing = new std::vector<std::pair<std::string, bool>>();
    // Folders come before files, each in the set's sorted order. With folders /a and /a/b and the
    // file /c, a scan of the root gives a, then c. The root itself is skipped, since its parent
    // works out as "/" and it would list itself under an empty name.
    for (const auto* set : {&world->folders, &world->files})
      for (const std::string& path : *set)
        if (path != "/" && Parent(path) == below)
          listing->emplace_back(path.substr(path.rfind('/') + 1), set == &world->folders);
    // FindNextItem builds the child paths below this folder. There is one per storage, so starting
    // a scan of another folder changes the paths of a scan still running.
    m_Folder = ComPtr<ISyncPathAttribute>(folder);
    *handle = listing;
    return FindNextItem(handle, item);
  }
  HRESULT FindNextItem(SyncFindHandle* handle, ISyncItemCharacteristics** item) override {
    auto* listing = static_cast<std::vector<std::pair<std::string, bool>>*>(*handle);
    *item = nullptr;
    // The end of a scan is S_OK with a null item, not an error; an empty folder gives that on the
    // first call.
    if (listing->empty()) return S_OK;
    // Copied, not bound by reference, because the erase below destroys the entry.
    const auto [name, folder] = listing->front();
    listing->erase(listing->begin());
    ComPtr<ISyncAttribute> text;
    ComPtr<ISyncPathAttribute> path;
    CSyncFileSystemItemCharacteristics* made = nullptr;
    if (Failed(MakeStringAttribute(NullCID, name.c_str(), text)) ||
        Failed(CreatePathAttribute(text.Get(), m_Folder.Get(), path.Out())) ||
        Failed(CSyncFileSystemItemCharacteristics::CreateInstance(&made)))
      return E_FAIL;
    made->InitializeFileAttributes(name.c_str(), 0, 0, folder ? kFileAttributeDirectory : 0);
    made->SetLocation(path.Get());
    made->AddRef();
    *item = made;
    return S_OK;
  }
  HRESULT FindCloseItem(SyncFindHandle handle) override {
    // The type here has to match what FindFirstItem allocated, since the handle itself does not
    // carry it.
    delete static_cast<std::vector<std::pair<std::string, bool>>*>(handle);
    return S_OK;
  }
  HRESULT CreateCollection(ISyncPhysicalSystem*, ISyncPathAttribute* path, ISyncItemCharacteristics**) override {
    const std::lock_guard guard(world->lock);
    // The path goes into a set, so creating a folder that exists succeeds and changes nothing
    // there, though it still adds to `created`.
    world->folders.insert(Below(path));
    ++world->created;
    return S_OK;
  }

  static HRESULT Create(ISyncPhysicalSystem** created) {
    ComPtr<CBrowseStorage> made(NewComObject<CBrowseStorage>());
    *created = static_cast<ISyncPhysicalSystem*>(made.Detach());
    return S_OK;
  }

 private:
  // Gives the form used as key in BrowseWorld, such as /a/b. A path that comes out empty or cannot
  // be built counts as the root.
  static std::string Below(ISyncPathAttribute* path) {
    std::string full;
    return FullPathBelowBase("", path, full) && !full.empty() ? full : "/";
  }
  // /a/b gives /a, and /a gives "/" where a plain cut would leave an empty string. The path must
  // contain a slash.
  static std::string Parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
  }

  ComPtr<ISyncPathAttribute> m_Folder;
};

// The FTP backend is the in-memory storage while it lives.
class ScopedBrowseStorage {
 public:
  // The old creator is fetched before the new one is set, so the destructor can put it back.
  explicit ScopedBrowseStorage(BrowseWorld& world) : m_Old(GetBackendCreator(storage_type::kFTP)) {
    CBrowseStorage::world = &world;
    SetBackendCreator(storage_type::kFTP, &CBrowseStorage::Create);
  }
  ~ScopedBrowseStorage() {
    // Restored before the world is cleared, so the factory makes no new storage without one.
    // Storages made earlier use the same pointer and must be finished by then.
    SetBackendCreator(storage_type::kFTP, m_Old);
    CBrowseStorage::world = nullptr;
  }
  ScopedBrowseStorage(const ScopedBrowseStorage&) = delete;
  ScopedBrowseStorage& operator=(const ScopedBrowseStorage&) = delete;

 private:
  BackendCreator m_Old;
};

// A location and the folder inside it, parsed from the text.
struct ParsedLocation {
  CPathBasePtr device, rest;
  // The ASSERT macros cannot be used in a constructor, so a text that does not parse is reported
  // and the test goes on.
  explicit ParsedLocation(const char* text) {
    EXPECT_TRUE(CFuncPathDefinitions::CreatePathFromString(text, device, rest)) << text;
  }
};

}  // namespace qv::test
