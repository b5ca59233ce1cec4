// Finding and ordering the jobs of the profile document.
#include "engine/documents/NameGetters.h"
#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/JobTrees.h"
#include "engine/job/SlnDoAssocSync.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/values/KeyConversions.h"
#include "framework/values/StringObjects.h"
#include "platform/MountTable.h"
#include "platform/Text.h"

namespace {

CSlnDoAssocSync* JobAt(const CSyncProfileDoc& profile, Position position) {
  return position ? qv::detail::TypedObjectOf<CSlnDoAssocSync>(profile.GetValueAt(position))
                  : nullptr;
}

template <typename Match>
Position FindJob(const CSyncProfileDoc& profile, Match&& match) {
  for (Position position = profile.GetHeadPosition(); position;) {
    const Position current = position;
    auto* job = qv::detail::TypedObjectOf<CSlnDoAssocSync>(profile.GetNext(position));
    if (job && match(*job)) return current;
  }
  return nullptr;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// Local folders on FAT, exFAT, NTFS and SMB mounts name files without regard
// to case; every other folder text is compared exactly.
bool IsOnCaseInsensitiveMount(std::string_view folder) {
  if (folder.empty() || folder.front() != '/') return false;
  std::vector<qv::MountEntry> mounts;
  if (qv::Failed(qv::ReadMountTable(mounts))) return false;
  const std::vector<qv::MountEntry> userMounts = qv::UserMounts(mounts);
  const qv::MountEntry* mount = qv::MountHoldingPath(userMounts, folder);
  return mount && qv::IsCaseInsensitiveFileSystem(mount->fileSystem);
}

}  // namespace

std::string CSyncProfileDoc::CreateNewAssociationName() {
  CTTPtr<CSyncProfileDoc> self(this);
  return CreateDefaultName(CID("new_association_name"), self, Association2Name);
}

Position CSyncProfileDoc::FindAssocNodeByID(const CID& id) const {
  return FindJob(*this, [&](const CSlnDoAssocSync& job) { return job.m_AssocID == id; });
}

Position CSyncProfileDoc::FindAssocNodeByName(std::string_view name) const {
  return FindJob(*this, [&](const CSlnDoAssocSync& job) {
    std::string given;
    return job.m_sGivenName && GetStringObjectText(DaValue(job.m_sGivenName), given) &&
           given == name;
  });
}

Position CSyncProfileDoc::FindAssocNodeByIDOrName(std::string_view text) const {
  const CID id = HexStrToID(qv::TrimBlanks(text), true);
  return id.IsNull() ? FindAssocNodeByName(text) : FindAssocNodeByID(id);
}

CTTPtr<CSlnDoAssocSync> CSyncProfileDoc::GetAssocByID(const CID& id) const {
  return CTTPtr<CSlnDoAssocSync>(JobAt(*this, FindAssocNodeByID(id)));
}

CTTPtr<CSlnDoAssocSync> CSyncProfileDoc::GetAssocByName(std::string_view name) const {
  return CTTPtr<CSlnDoAssocSync>(JobAt(*this, FindAssocNodeByName(name)));
}

CTTPtr<CSlnDoAssocSync> CSyncProfileDoc::GetAssocByIDOrName(std::string_view text) const {
  return CTTPtr<CSlnDoAssocSync>(JobAt(*this, FindAssocNodeByIDOrName(text)));
}

bool CSyncProfileDoc::MoveAssocBefore(std::string_view moved, std::string_view before) {
  const Position movedAt = FindAssocNodeByIDOrName(moved);
  if (!movedAt) return false;
  Position anchor = nullptr;
  if (!before.empty()) {
    anchor = FindAssocNodeByIDOrName(before);
    if (!anchor) return false;
  }
  const DaValue job = GetValueAt(movedAt);
  if (anchor == movedAt) {
    // Before itself: it goes back where it was, after its predecessor.
    Position previous = movedAt;
    GetPrev(previous);
    RemoveAt(movedAt);
    if (previous)
      InsertAfter(previous, job);
    else
      InsertBefore(nullptr, job);
    return true;
  }
  RemoveAt(movedAt);
  InsertBefore(anchor, job);
  return true;
}

CTTPtr<CSlnDoAssocSync> CSyncProfileDoc::FindAssocByFolderPath(std::string_view folder) const {
  const bool foldCase = IsOnCaseInsensitiveMount(folder);
  CSlnDoAssocSync* found = nullptr;
  FindJob(*this, [&](CSlnDoAssocSync& job) {
    ForEachTree(job, [&](CSyncTreeDoc& tree) {
      std::string root;
      if (tree.GetResolvedRootText(root) &&
          (root == folder || (foldCase && EqualIgnoringAsciiCase(root, folder))))
        found = &job;
      return found == nullptr;
    });
    return found != nullptr;
  });
  return CTTPtr<CSlnDoAssocSync>(found);
}
