/*
 * Lets path-based calls work on a service that addresses its items by identifier. Resolve walks a
 * path name by name through m_Known, a map from path key to identifier, and has Learn list a
 * folder only when a name is unknown and the folder is not marked complete. A remembered
 * identifier can be stale, which shows as a 404; several operations then walk once more with
 * ResolveAfresh. Changes go to the service first and into the map after they succeed.
 * m_JustWritten keeps the result of a new upload for one following query.
 */
#include "net/IdentifiedItemsEngine.h"

#include <algorithm>
#include <set>

#include "net/LocalFile.h"
#include "platform/Text.h"

namespace qv {
namespace {

// Empty segments are dropped, so "/a//b/" and "a/b" name the same item, and "" or "/" gives no
// names, which stands for the root.
std::vector<std::string> Names(const std::string& path) {
  std::vector<std::string> names;
  for (size_t start = 0; start <= path.size();) {
    const size_t end = std::min(path.find('/', start), path.size());
    if (end > start) names.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

// "a/b/c" gives "a/b", and "a" gives "", the root's key.
std::string ParentKey(const std::string& key) {
  const size_t slash = key.rfind('/');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

}  // namespace

// The parent is expected to be a key already and is not folded again. With folding, "docs" and
// "A.TXT" give "docs/a.txt".
std::string CIdentifiedItemsEngine::Key(const std::string& parent, const std::string& name) const {
  const std::string folded = m_bFoldsCase ? AsciiLower(name) : name;
  return parent.empty() ? folded : parent + "/" + folded;
}

std::string CIdentifiedItemsEngine::PathKey(const std::string& path) const {
  std::string key;
  for (const std::string& name : Names(path)) key = Key(key, name);
  return key;
}

bool CIdentifiedItemsEngine::OpenInternetSession() {
  // What a session knew of the service's items may be stale in the next.
  m_Known.clear();
  // Each walk starts at the empty key, so the root must be there from the beginning. It is a
  // folder not yet complete, which makes the first lookup list it.
  m_Known[""] = Known{m_strRootId, true, false, {}};
  m_JustWritten.reset();
  return CJsonServiceEngine::OpenInternetSession();
}

// ReadEntry's 0 takes an element and 2 means unreadable; any other result skips it. One unreadable
// element fails the whole listing, because Learn would take a child left out for one that is gone.
bool CIdentifiedItemsEngine::ReadEntries(const JsonValue& items, std::vector<Entry>& entries) {
  for (const auto& element : items.elements) {
    Entry entry;
    const int read = element->type == JsonType::Object ? ReadEntry(element->members, entry) : 2;
    if (read == 2) {
      SetErrorText(Label() + "::FindFirst::UnreadableEntry");
      return false;
    }
    if (read == 0) entries.push_back(std::move(entry));
  }
  return true;
}

// Here an entry that a listing would merely skip counts as a failure too.
bool CIdentifiedItemsEngine::ReadReplyEntry(const std::string& reply, Entry& entry) const {
  CJsonReply json;
  return json.Parse(reply) && ReadEntry(json.Members(), entry) == 0;
}

// Finds an upload's result by listing the parent. The item must have the name under the service's
// case rule, the local file's size and another identifier than the replaced file, which may still
// be there under the same name.
bool CIdentifiedItemsEngine::FindUploaded(const std::string& local, const std::string& name,
                                          const std::string& parentId,
                                          const std::string& replacedId, Entry& made) {
  uint64_t size = 0;
  LocalReader file(local);
  std::vector<Entry> entries;
  if (!file.Open() || !file.Size(size) || !ListFolder(parentId, entries)) return false;
  for (Entry& entry : entries) {
    if (Key("", entry.found.cFileName) == Key("", name) && !entry.IsFolder() &&
        entry.id != replacedId && FindDataSize(entry.found) == size) {
      made = std::move(entry);
      return true;
    }
  }
  return false;
}

// PutFile falls back on this when uploading a new name failed. By default there is no second way,
// and the failure stands.
bool CIdentifiedItemsEngine::UploadOverTaken(const std::string&, const std::string&,
                                             const std::string&, const std::string&,
                                             InternetProgressFn, void*) {
  return false;
}

void CIdentifiedItemsEngine::Remember(const std::string& key, const Entry& entry) {
  Known& known = m_Known[key];
  // The same identifier and kind keep the entry's complete mark and its children. Otherwise
  // another item has taken the name, and what was known below it no longer applies.
  if (known.id != entry.id || known.folder != entry.IsFolder()) {
    Forget(key);
    // Forget has erased the element that the reference points to, so the map is indexed again.
    m_Known[key] = Known{entry.id, entry.IsFolder(), false, {}};
  }
  m_Known[key].name = entry.found.cFileName;
}

// Drops the item and everything below it, with a kept upload result among them. For the root the
// map goes back to its starting state.
void CIdentifiedItemsEngine::Forget(const std::string& key) {
  if (key.empty()) {
    m_Known.clear();
    m_Known[""] = Known{m_strRootId, true, false, {}};
    return;
  }
  m_Known.erase(key);
  // The added "/" keeps siblings apart: forgetting "ab" must not drop "abc". The sorted map holds
  // the keys with this prefix next to each other.
  const std::string below = key + "/";
  if (m_JustWritten && (m_JustWritten->first == key || m_JustWritten->first.starts_with(below)))
    m_JustWritten.reset();
  for (auto it = m_Known.lower_bound(below); it != m_Known.end() && it->first.starts_with(below);)
    it = m_Known.erase(it);
}

void CIdentifiedItemsEngine::Rename(const std::string& from, const std::string& to) {
  std::vector<std::pair<std::string, Known>> moved;
  const std::string below = from + "/";
  for (auto it = m_Known.lower_bound(from); it != m_Known.end(); ++it) {
    if (it->first != from && !it->first.starts_with(below)) break;
    // Only the front of the key changes: from "a/b" to "c", the key "a/b/d" becomes "c/d".
    moved.emplace_back(to + it->first.substr(from.size()), it->second);
  }
  // Both places are cleared before the copies go in, so nothing known of an item formerly at the
  // destination mixes with what moved.
  Forget(from);
  Forget(to);
  for (auto& [key, known] : moved) m_Known[key] = known;
}

// Clears m_bNotFound, by which callers tell an item that is absent from a lookup that did not
// work.
CIdentifiedItemsEngine::Lookup CIdentifiedItemsEngine::Failure() {
  m_bNotFound = false;
  return Lookup::Failed;
}

// Lists one folder and brings its children in the map up to date. Missing means here that the
// service no longer knows the identifier, not that a child is absent. A failed listing leaves the
// map as it was.
CIdentifiedItemsEngine::Lookup CIdentifiedItemsEngine::Learn(const std::string& key,
                                                             const std::string& id) {
  std::vector<Entry> entries;
  if (!ListFolder(id, entries)) return m_dwStatusCode == 404 ? Lookup::Missing : Failure();
  std::set<std::string> listed;
  for (const Entry& entry : entries) {
    // Of children of one name the first listed is the one a path names.
    const std::string child = Key(key, entry.found.cFileName);
    if (listed.insert(child).second) Remember(child, entry);
  }
  // Children met before and no longer listed are gone.
  std::vector<std::string> gone;
  // The keys are collected first, because Forget erases from the map being walked. Only direct
  // children are compared: below "docs/", the key "docs/a/b" has a further "/" and goes with
  // "docs/a" if that is gone.
  const std::string below = key.empty() ? "" : key + "/";
  for (auto it = m_Known.lower_bound(below); it != m_Known.end() && it->first.starts_with(below);
       ++it)
    if (!it->first.empty() && it->first.find('/', below.size()) == std::string::npos &&
        !listed.contains(it->first))
      gone.push_back(it->first);
  for (const std::string& child : gone) Forget(child);
  // Set last, after the children are in: from now on a name not in the map counts as absent
  // without a request.
  m_Known[key].complete = true;
  return Lookup::Found;
}

// A name already in the map is taken without asking the service, so the identifier found may be
// stale; the caller learns that from a 404 on its own request. Missing is returned together with
// m_bNotFound set.
CIdentifiedItemsEngine::Lookup CIdentifiedItemsEngine::Resolve(const std::string& path,
                                                               Known& item) {
  m_bNotFound = false;
  std::string key;
  for (const std::string& name : Names(path)) {
    const std::string child = Key(key, name);
    if (!m_Known.contains(child)) {
      // A copy, since Learn and Forget change the map while the identifier is still in use.
      const Known parent = m_Known[key];
      if (!parent.folder) {
        m_bNotFound = true;
        return Lookup::Missing;
      }
      if (!parent.complete) {
        const Lookup learnt = Learn(key, parent.id);
        if (learnt == Lookup::Failed) return learnt;
        // The folder's identifier is stale: it is looked for afresh once.
        if (learnt == Lookup::Missing) {
          // The root has no parent whose listing could give a new identifier, so its 404 is a
          // failure.
          if (key.empty()) return Failure();
          Forget(key);
          m_Known[ParentKey(key)].complete = false;
          return ResolveAfresh(path, item);
        }
      }
      if (!m_Known.contains(child)) {
        m_bNotFound = true;
        return Lookup::Missing;
      }
    }
    key = child;
  }
  item = m_Known[key];
  return Lookup::Found;
}

CIdentifiedItemsEngine::Lookup CIdentifiedItemsEngine::ResolveAfresh(const std::string& path,
                                                                     Known& item) {
  // Everything from the root down is listed anew; a second stale answer
  // fails rather than loops.
  const std::string key = PathKey(path);
  // For "a/b" this clears the marks of "a/b", "a" and the root, so the walk below lists each
  // folder it passes through.
  for (std::string at = key;; at = ParentKey(at)) {
    m_Known[at].complete = false;
    if (at.empty()) break;
  }
  // The target itself must go as well, so that only a new listing can supply it.
  Forget(key);
  std::string walked;
  for (const std::string& name : Names(path)) {
    const Known parent = m_Known[walked];
    if (!parent.folder) {
      m_bNotFound = true;
      return Lookup::Missing;
    }
    if (!parent.complete && Learn(walked, parent.id) != Lookup::Found) return Failure();
    walked = Key(walked, name);
    if (!m_Known.contains(walked)) {
      m_bNotFound = true;
      return Lookup::Missing;
    }
  }
  item = m_Known[walked];
  return Lookup::Found;
}

bool CIdentifiedItemsEngine::GetItemIdByPath(const std::string& path, std::string& id) {
  Known item;
  if (Resolve(path, item) != Lookup::Found) return false;
  id = item.id;
  return !id.empty();
}

bool CIdentifiedItemsEngine::GetFile(const std::string& remote, const std::string& local,
                                     InternetProgressFn, void*) {
  m_JustWritten.reset();
  Known item;
  // The first round trusts the map. Only a 404 on the download leads to the second, with a fresh
  // identifier; another failure ends at once, since looking again would not help.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Lookup found = attempt ? ResolveAfresh(remote, item) : Resolve(remote, item);
    if (found == Lookup::Missing) SetErrorText("The file is not there");
    if (found != Lookup::Found) return false;
    if (item.folder) {
      SetErrorText("A folder has the file's name");
      return false;
    }
    if (DownloadById(item.id, local)) return true;
    if (m_dwStatusCode != 404) return false;
  }
  return false;
}

bool CIdentifiedItemsEngine::GetFileCharacteristicsByPath(const std::string& path,
                                                          FindData& found) {
  const std::string key = PathKey(path);
  // The upload's own result answers once without a request and is then dropped, so a second query
  // asks the service. Downloads, uploads, moves and removals drop it beforehand.
  if (m_JustWritten && m_JustWritten->first == key) {
    found = m_JustWritten->second;
    m_JustWritten.reset();
    return true;
  }
  m_JustWritten.reset();
  Known item;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Lookup looked = attempt ? ResolveAfresh(path, item) : Resolve(path, item);
    if (looked == Lookup::Missing) {
      m_bNotFound = true;
      SetErrorText("The item is not there");
    }
    if (looked != Lookup::Found) return false;
    Entry entry;
    // The root is answered as a plain directory without asking for its item.
    if (key.empty()) {
      found = FindData{};
      found.dwFileAttributes = kFileAttributeDirectory;
      return true;
    }
    if (GetItemById(item.id, item.folder, entry)) {
      found = entry.found;
      return true;
    }
    if (m_dwStatusCode != 404) return false;
  }
  return false;
}

// Makes each missing level from the top down, so the parent at `key` has been found or made before
// its identifier is needed. A failure leaves the levels made so far in place, and an empty path
// succeeds without doing anything.
bool CIdentifiedItemsEngine::CreateDir(const std::string& path) {
  std::string key, walked;
  for (const std::string& name : Names(path)) {
    const std::string child = Key(key, name);
    walked += "/" + name;
    Known item;
    const Lookup found = Resolve(walked, item);
    if (found == Lookup::Failed) return false;
    if (found == Lookup::Found) {
      if (!item.folder) {
        SetErrorText("A file has the folder's name");
        return false;
      }
    } else {
      Entry made;
      bool existed = false;
      if (!CreateFolderIn(name, m_Known[key].id, made, existed)) return false;
      // Remember comes before the mark, as it may replace the entry and with it the mark.
      Remember(child, made);
      // A folder made here holds nothing yet: its children are all known.
      m_Known[child].complete = !existed;
    }
    key = child;
  }
  return true;
}

// Asks the service for the listing even when the folder is marked complete; the map only supplies
// the identifier. A 404 gets one fresh walk, and a folder found to be absent then reads as empty.
HRESULT CIdentifiedItemsEngine::FindFirst(const std::string& folder, FindData& found,
                                          std::unique_ptr<InternetListing>& listing) {
  found = FindData{};
  listing.reset();
  Known item;
  const Lookup looked = Resolve(folder, item);
  if (looked == Lookup::Missing) return S_OK;  // a folder not made yet reads empty
  if (looked == Lookup::Failed) return E_FAIL;
  if (!item.folder) {
    SetErrorText("A file has the folder's name");
    return E_FAIL;
  }
  const std::string key = PathKey(folder);
  std::vector<Entry> entries;
  if (!ListFolder(item.id, entries)) {
    if (m_dwStatusCode != 404) return E_FAIL;
    if (ResolveAfresh(folder, item) != Lookup::Found) return m_bNotFound ? S_OK : E_FAIL;
    if (!ListFolder(item.id, entries)) return E_FAIL;
  }
  auto whole = std::make_unique<WholeListing>();
  std::set<std::string> listed;
  for (Entry& entry : entries) {
    // Items that share a name all go into the listing, but only the first is remembered, as in
    // Learn.
    if (const std::string child = Key(key, entry.found.cFileName); listed.insert(child).second)
      Remember(child, entry);
    // Moved out last, because Key and Remember still read the name from the entry.
    whole->entries.push_back(std::move(entry.found));
  }
  m_Known[key].complete = true;
  return WholeListing::Begin(std::move(whole), found, listing);
}

HRESULT CIdentifiedItemsEngine::FindNext(InternetListing& listing, FindData& found) {
  return WholeListing::Next(listing, found);
}

// Serves files and folders alike. An item that is absent, or whose deletion answers 404, counts as
// removed, so a repeated call succeeds.
HRESULT CIdentifiedItemsEngine::RemoveFile(const std::string& path) {
  m_JustWritten.reset();
  Known item;
  const Lookup found = Resolve(path, item);
  if (found == Lookup::Missing) return S_OK;
  // An empty key is the root, which is never deleted.
  if (found == Lookup::Failed || PathKey(path).empty()) return E_FAIL;
  if (!DeleteItem(item.id, item.folder) && m_dwStatusCode != 404) return E_FAIL;
  Forget(PathKey(path));
  return S_OK;
}

bool CIdentifiedItemsEngine::RemoveDirectory(const std::string& path) {
  return RemoveFile(path) == S_OK;
}

bool CIdentifiedItemsEngine::MoveFile(const std::string& from, const std::string& to) {
  m_JustWritten.reset();
  const std::vector<std::string> names = Names(to);
  if (names.empty()) return false;
  Known item, parent;
  if (Resolve(from, item) != Lookup::Found) {
    if (m_bNotFound) SetErrorText("The item to move is not there");
    return false;
  }
  // "docs/new.txt" gives "docs"; a destination without "/" goes into the root.
  const std::string parentPath =
      to.substr(0, to.rfind('/') == std::string::npos ? 0 : to.rfind('/'));
  if (Resolve(parentPath, parent) != Lookup::Found || !parent.folder) {
    if (m_bNotFound) SetErrorText("The folder to move into is not there");
    return false;
  }
  // The destination's name goes with the move: a move renames too.
  Entry moved;
  if (!UpdateItem(item.id, item.folder, names.back(), parent.id, &moved)) return false;
  // Rename has to come first: it clears the destination's key and would drop what Remember stores
  // there.
  Rename(PathKey(from), PathKey(to));
  Remember(PathKey(to), moved);
  m_Known[PathKey(to)].complete = item.complete;
  return true;
}

// The parent is resolved before the file itself, as both ways on need its identifier. An existing
// file goes to Replace, a new name to UploadInto with no replaced identifier.
bool CIdentifiedItemsEngine::PutFile(const std::string& local, const std::string& remote,
                                     InternetProgressFn progress, void* context) {
  m_JustWritten.reset();
  const std::vector<std::string> names = Names(remote);
  if (names.empty()) return false;
  const std::string key = PathKey(remote);
  Known parent, old;
  const size_t slash = remote.rfind('/');
  if (Resolve(slash == std::string::npos ? "" : remote.substr(0, slash), parent) != Lookup::Found ||
      !parent.folder) {
    if (m_bNotFound) SetErrorText("The folder of the file is not there");
    return false;
  }
  const Lookup existing = Resolve(remote, old);
  if (existing == Lookup::Failed) return false;
  if (existing == Lookup::Found) {
    if (old.folder) {
      SetErrorText("A folder has the file's name");
      return false;
    }
    return Replace(local, key, names.back(), parent.id, old, progress, context);
  }
  Entry made;
  if (UploadInto(local, names.back(), parent.id, "", made, progress, context)) {
    Remember(key, made);
    // Kept only after Remember, which may call Forget on this key and so drop the kept result
    // again.
    m_JustWritten.emplace(key, made.found);
    return true;
  }
  return UploadOverTaken(local, key, names.back(), parent.id, progress, context);
}

}  // namespace qv
