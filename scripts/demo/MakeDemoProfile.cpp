// Writes the profile of the demo: one job "Demo" that keeps two folders
// alike, in the user's profile file (the XDG folders of the environment).
//   quelvar_demo_profile <folder> <folder>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/ProfileDocuments.h"
#include "engine/SlnDoChildrenSync.h"
#include "engine/TreeDocuments.h"
#include "engine/profile/ProfilePlaces.h"
#include "framework/core/ClassRegistry.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/values/StringObjects.h"
#include "platform/Paths.h"
#include "settings/documents/SettingsFile.h"

namespace {

// Makes the object through the class registry by T's key. The cast is static and unchecked, so the
// class registered under that key must be T or derive from it.
template <typename T>
CTTPtr<T> New() {
  CTTPtr<T> object(static_cast<T*>(CreateObjectByClassKey(T::ClassKey()).Get()));
  return object;
}

// One side of the job: a folder of one local tree.
CSPtr Side(const std::string& path) {
  CTTPtr<CSyncSuperTreeDoc> side = New<CSyncSuperTreeDoc>();
  CTTPtr<CSyncTreeDoc> tree = New<CSyncTreeDoc>();
  // A path the tree refuses gives back an empty pointer, which main tests and reports with the
  // folder's name.
  if (!tree->ChangePath(path)) return CSPtr();
  tree->SetDeviceState(CSyncTreeDoc::kDevicePresent);
  side->AddTail(DaValue(CSPtr(tree.Peek())));
  return CSPtr(side.Peek());
}

}  // namespace

// Builds the document from the inside out: folders into sides, sides into the job, the job into
// the profile, then saves. Exit code 2 means a wrong argument count, 1 a refused folder or a
// failed write, and 0 comes with the profile's path on standard output.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quelvar_demo_profile <folder> <folder>\n");
    return 2;
  }
  ScopedErrorContext context;
  CTTPtr<CSyncProfileDoc> profile = New<CSyncProfileDoc>();
  CTTPtr<CSlnDoAssocSync> job = New<CSlnDoAssocSync>();
  job->m_sGivenName = NewStringObject("Demo");
  CTTPtr<CUnivOrderedMap> sides = New<CUnivOrderedMap>();
  for (const char* folder : {argv[1], argv[2]}) {
    const CSPtr side = Side(folder);
    if (!side) {
      std::fprintf(stderr, "quelvar_demo_profile: not a folder location: %s\n", folder);
      return 1;
    }
    sides->AddTail(DaValue(side));
  }
  job->m_SuperTreesPtr = CSPtr(sides.Peek());
  profile->AddTail(DaValue(CSPtr(job.Peek())));
  // The profile refers to its selected job by the job's own ID.
  profile->m_SelectAssociationCID = job->m_AssocID;
  const std::string path = qv::profile::UserProfilePath();
  // A failure to make the folders is not reported here, because the save that needs them then
  // fails and is.
  std::error_code ignored;
  if (!path.empty()) std::filesystem::create_directories(qv::SplitPath(path).parent, ignored);
  if (path.empty() || !qv::SaveObjectToXmlFile(profile.Peek(), path) || context.HasError()) {
    std::fprintf(stderr, "quelvar_demo_profile: the profile cannot be written to %s\n",
                 path.c_str());
    return 1;
  }
  std::printf("%s\n", path.c_str());
  return 0;
}
