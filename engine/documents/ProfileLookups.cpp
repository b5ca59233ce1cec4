// Finding and ordering the jobs of the profile document.
#include "engine/documents/JobDocument.h"
#include "engine/documents/JobTrees.h"
#include "engine/documents/NameGetters.h"
#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/TreeDocuments.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/values/KeyConversions.h"
#include "platform/MountTable.h"
#include "platform/Text.h"
#include "platform/UpperCase.h"

namespace {

// A null position gives a null pointer, so the GetAssoc methods can pass a failed search straight
// through without testing it.
CIPtr<qv::IJobDocument> JobAt(const CSyncProfileDoc& profile, Position position) {
  return CIPtr<qv::IJobDocument>(position ? profile.GetValueAt(position).GetPtr() : nullptr);
}

// Walks the entries in display order and returns the position of the first job the matcher
// accepts. Entries that are no job documents are passed over.
template <typename Match>
Position FindJob(const CSyncProfileDoc& profile, Match&& match) {
  for (Position position = profile.GetHeadPosition(); position;) {
    // GetNext moves `position` on to the following entry, so the entry being tested is kept here;
    // returning `position` would name the job after the match.
    const Position current = position;
    auto* job = qv::detail::TypedObjectOf<qv::IJobDocument>(profile.GetNext(position));
    if (job && match(*job)) return current;
  }
  return nullptr;
}

// Bytes outside A to Z must be equal, so "/Data/Ä" matches "/data/Ä" but not "/data/ä". The sizes
// are compared first because std::equal reads as many characters of b as a has.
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
  // Without a readable mount table the folder counts as case-sensitive, which leaves the exact
  // comparison.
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
  return FindJob(*this, [&](const qv::IJobDocument& job) { return job.JobID() == id; });
}

Position CSyncProfileDoc::FindAssocNodeByName(std::string_view name) const {
  return FindJob(*this, [&](const qv::IJobDocument& job) {
    std::string given;
    // A job without a given name matches no text, not even an empty one.
    return job.GetGivenName(given) && given == name;
  });
}

Position CSyncProfileDoc::FindAssocNodeByIDOrName(std::string_view text) const {
  const CID id = HexStrToID(qv::TrimBlanks(text), true);
  // Once the text reads as an ID, the ID decides: if no job has it the answer is null, and names
  // are not tried.
  if (!id.IsNull()) return FindAssocNodeByID(id);
  // Pages and command lines may write a name in other letters' case; a job
  // named exactly so comes first, as two names may differ in case alone.
  if (const Position exact = FindAssocNodeByName(text)) return exact;
  // With jobs "Foto" and "FOTO" in this order, "FOTO" was already found above as the exact name,
  // while "foto" gets here and finds "Foto", the first in display order.
  const std::u16string wanted = qv::UpperCaseText(qv::Utf8ToUtf16(text));
  return FindJob(*this, [&](const qv::IJobDocument& job) {
    std::string given;
    return job.GetGivenName(given) && qv::UpperCaseText(qv::Utf8ToUtf16(given)) == wanted;
  });
}

CIPtr<qv::IJobDocument> CSyncProfileDoc::GetAssocByID(const CID& id) const {
  return JobAt(*this, FindAssocNodeByID(id));
}

CIPtr<qv::IJobDocument> CSyncProfileDoc::GetAssocByName(std::string_view name) const {
  return JobAt(*this, FindAssocNodeByName(name));
}

CIPtr<qv::IJobDocument> CSyncProfileDoc::GetAssocByIDOrName(std::string_view text) const {
  return JobAt(*this, FindAssocNodeByIDOrName(text));
}

// Both texts are looked up before anything is removed, so a failed search leaves the order as it
// was.
bool CSyncProfileDoc::MoveAssocBefore(std::string_view moved, std::string_view before) {
  const Position movedAt = FindAssocNodeByIDOrName(moved);
  if (!movedAt) return false;
  Position anchor = nullptr;
  if (!before.empty()) {
    anchor = FindAssocNodeByIDOrName(before);
    if (!anchor) return false;
  }
  const DaValue job = GetValueAt(movedAt);
  // The general case below would insert before an entry just removed. In A, B, C, moving B before
  // B remembers A, removes B and inserts it after A; A itself has no predecessor and goes back to
  // the front.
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
  // The anchor is another entry or null here, so it outlives the removal: C moved before A turns
  // A, B, C into C, A, B.
  RemoveAt(movedAt);
  InsertBefore(anchor, job);
  return true;
}

CIPtr<qv::IJobDocument> CSyncProfileDoc::FindAssocByFolderPath(std::string_view folder) const {
  // Asked once for the folder searched for, since the answer needs the mount table and is the same
  // for every job compared.
  const bool foldCase = IsOnCaseInsensitiveMount(folder);
  // Shared by both lambdas: the tree walk sets it and the job matcher returns it. It needs no
  // reset between jobs, as the first hit also ends FindJob.
  bool found = false;
  const Position at = FindJob(*this, [&](const qv::IJobDocument& job) {
    ForEachTree(job, [&](CSyncTreeDoc& tree) {
      std::string root;
      if (tree.GetResolvedRootText(root) &&
          (root == folder || (foldCase && EqualIgnoringAsciiCase(root, folder))))
        found = true;
      return !found;
    });
    return found;
  });
  return JobAt(*this, at);
}
