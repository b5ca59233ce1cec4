// The locations the profile remembers per storage kind, from which a tree
// changed to that kind starts.
#include "engine/documents/ProfileDocuments.h"
#include "engine/documents/TreeDocuments.h"
#include "engine/job/JobTrees.h"
#include "engine/job/SlnDoAssocSync.h"
#include "framework/containers/CollectionWalks.h"
#include "storage/locations/ArchiveLegs.h"
#include "storage/locations/LegKinds.h"

namespace {

// Nothing to start from: no location, the start-up drive, or a variable.
bool IsNeverRemembered(int32_t kind) {
  return kind == 0 || kind == qv::leg::kEmpty || kind == qv::leg::kStartUpDrive ||
         kind == qv::leg::kSystemVariable || kind == qv::leg::kShellVariable;
}

}  // namespace

CPathBase* CSyncProfileDoc::FindTreePathOfKind(int32_t kind) const {
  CPathBase* found = nullptr;
  for (Position position = GetHeadPosition(); position && !found;) {
    const auto* job = qv::detail::TypedObjectOf<CSlnDoAssocSync>(GetNext(position));
    if (!job) continue;
    ForEachTree(*job, [&](CSyncTreeDoc& tree) {
      CPathBase* storePath = tree.m_TreeStorePathPtr.Peek();
      if (storePath && GetPathDeviceKind(storePath) == kind) found = storePath;
      return found == nullptr;
    });
  }
  return found;
}

bool CSyncProfileDoc::RememberPathCharacteristics(CPathBase* path) {
  if (!path) return false;
  const int32_t kind = GetPathDeviceKind(path);
  if (IsNeverRemembered(kind)) return false;
  const CPathBasePtr copy = CopyOfPath(path);
  if (!copy.Peek()) return false;
  // The template is the archive's settings; where the file lies is each tree's own.
  if (auto* archive = dynamic_cast<CLocalArchiveLeg*>(GetDeviceLegOfPath(copy.Peek())))
    archive->m_RealPath = CTTPtr<CCombinedPath>();
  m_spPathCharacteristics.GetSafeFuncPtr()->LSet(DaValue(static_cast<int64_t>(kind)),
                                                 DaValue(copy));
  return true;
}

CPathBasePtr CSyncProfileDoc::GetPathCharacteristicsForKind(int32_t kind) {
  if (IsNeverRemembered(kind)) return CPathBasePtr();
  CPathBase* remembered = PathOf(
      m_spPathCharacteristics.GetSafeFuncPtr()->GetMember(DaValue(static_cast<int64_t>(kind))));
  if (remembered) return CopyOfPath(remembered);
  CPathBase* found = FindTreePathOfKind(kind);
  if (!found) return CPathBasePtr();
  RememberPathCharacteristics(found);
  return CopyOfPath(found);
}
