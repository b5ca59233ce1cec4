// Makes a job that keeps two or more folders alike, in the profile of the
// user the environment names (its XDG folders), the way the job window does:
// the solution tree starts and loads the profile, the profile runner makes
// the job, the job takes the name, gets a folder more for each folder past
// the second, and each folder takes its path through the runner; ending the
// solution saves the profile and the settings.
//   quelvar_new_job [--log-to-file] <job name> <folder> <folder> [<folder>...]
// A job of that name already there gets the folders instead. With
// --log-to-file the trace log is also written to "default.log". A server
// folder whose text names a login but no password gets its password from
// standard input, one line for each such folder in order (a terminal shows a
// prompt and does not echo it): a password on the command line is there for
// every local user to read while the program runs.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/documents/TreeDocuments.h"
#include "engine/job/SlnDoAssocSync.h"
#include "engine/job/SlnDoProfileSync.h"
#include "engine/profile/AllProfileWnds.h"
#include "engine/profile/ProfileKeys.h"
#include "engine/profile/ProfilePlaces.h"
#include "engine/solution/SlnRoot.h"
#include "framework/containers/CollectionWalks.h"
#include "framework/core/Globals.h"
#include "framework/core/Invoke.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/StdCtx.h"
#include "framework/threads/MessageLoop.h"
#include "framework/values/StringObjects.h"
#include "platform/SecretInput.h"
#include "platform/Text.h"
#include "storage/locations/ConnectionMembers.h"
#include "storage/locations/DevicePart.h"
#include "storage/locations/LocationKeys.h"
#include "storage/locations/PathDefinitions.h"

namespace {

constexpr CID C_CSlnRoot("C_CSlnRoot");

int Fail(const std::string& text) {
  std::fprintf(stderr, "quelvar_new_job: %s\n", text.c_str());
  return 1;
}

// The failure with what the error context says about it.
int Fail(const std::string& text, const ScopedErrorContext& context) {
  std::string reasons;
  for (const std::string& reason : context.ErrorTexts()) reasons += "\n  " + reason;
  return Fail(text + reasons);
}

// The job's folders in order: the first tree of each.
std::vector<CSyncTreeDoc*> FoldersOf(CSlnDoAssocSync& job) {
  std::vector<CSyncTreeDoc*> folders;
  auto* sides = dynamic_cast<CUnivOrderedMap*>(job.m_SuperTreesPtr.Get());
  if (!sides) return folders;
  CTTPtr<CUnivOrderedMap> held(sides);
  ForEachElement<CSyncSuperTreeDoc>(held, [&](CSyncSuperTreeDoc* side) {
    CTTPtr<CSyncSuperTreeDoc> trees(side);
    CSyncTreeDoc* first = nullptr;
    ForEachElement<CSyncTreeDoc>(trees, [&](CSyncTreeDoc* tree) {
      if (!first) first = tree;
    });
    if (first) folders.push_back(first);
  });
  return folders;
}

CSlnDoAssocSync* JobNamed(CSyncProfileDoc& profile, const std::string& name) {
  CSlnDoAssocSync* found = nullptr;
  CTTPtr<CSyncProfileDoc> jobs(&profile);
  ForEachElement<CSlnDoAssocSync>(jobs, [&](CSlnDoAssocSync* job) {
    if (!found && job->m_sGivenName && job->GetAssocName() == name) found = job;
  });
  return found;
}

// A profile made at this start holds one job with no folder set: that job is
// the one the user fills in first.
CSlnDoAssocSync* BlankFirstJob(CSyncProfileDoc& profile, bool profileIsNew) {
  if (!profileIsNew || profile.GetCount() != 1) return nullptr;
  auto* job = dynamic_cast<CSlnDoAssocSync*>(profile.GetHead().GetPtr());
  if (!job || job->m_sGivenName) return nullptr;
  for (CSyncTreeDoc* folder : FoldersOf(*job))
    if (folder->m_TreeStorePathPtr.Peek()) return nullptr;
  return job;
}

// Why the text names no folder: the part of it that is wrong, where the
// parser can say, and never a password written in it.
std::string NotAFolder(const std::string& path) {
  CPathBasePtr device, rest;
  CTTPtr<CUnivList> lists;
  std::string refusal;
  CFuncPathDefinitions::ParsePathFromString(path, device, lists, rest, &refusal);
  std::string text = "not a folder: " + qv::device::WithoutPassword(path);
  if (!refusal.empty()) text += ": " + refusal;
  return text;
}

// What the job window does with a folder the user typed.
bool SetFolder(CSlnDoProfileSync& runner, CSyncTreeDoc& folder, const std::string& path) {
  const DaValue answer =
      InvokeGet3(&runner, M_SafeChangeTreePathAndUpdateProfile, PR_PathStr,
                 DaValue(NewStringObject(path)), PR_SyncTree, DaValue(CSPtr(&folder)));
  // The runner answers 0 only when it refused or failed.
  return !HasPendingError() && !(answer.IsInteger() && answer.GetInt() == 0) &&
         folder.m_TreeStorePathPtr.Peek();
}

bool HasMember(CPathBase& leg, const CID& member) {
  for (const LegAttributeNames::Entry& entry : leg.GetAttributeNameTable().AllEntries())
    if (entry.member == member) return true;
  return false;
}

// The folder's server leg, when it has a login and no password, takes the
// password from standard input.
void ReadMissingPassword(CSyncTreeDoc& folder, const std::string& path) {
  CPathBase* leg = GetDeviceLegOfPath(folder.m_TreeStorePathPtr.Peek());
  if (!leg || !HasMember(*leg, ::LoginName) || !HasMember(*leg, ::Password) ||
      MemberText(leg->GetMember(DaValue(::LoginName)).GetSPtr()).empty() ||
      !MemberText(leg->GetMember(DaValue(::Password)).GetSPtr()).empty())
    return;
  const std::string prompt = "Password for " + path + ": ";
  std::string password = qv::Utf16ToUtf8(qv::ReadSecretLine(prompt.c_str()));
  leg->LSet(DaValue(::Password), DaValue(NewStringObject(password)));
  std::fill(password.begin(), password.end(), '\0');
}

int MakeJob(const std::string& name, const std::vector<std::string>& paths, bool logToFile) {
  CSlnDoProfileSync* runner = FindProfileRunner();
  CSyncProfileDoc* profile = runner ? runner->GetProfileDoc() : nullptr;
  if (!profile) return Fail("the profile cannot be loaded");
  std::error_code ignored;
  const bool profileIsNew = !std::filesystem::is_regular_file(runner->LoadedProfilePath(), ignored);
  CTTPtr<CSlnDoAssocSync> job(JobNamed(*profile, name));
  if (!job.Peek()) job = CTTPtr<CSlnDoAssocSync>(BlankFirstJob(*profile, profileIsNew));
  if (!job.Peek()) job = runner->CreateNewAssoc();
  if (!job.Peek()) return Fail("no job can be made");
  if (job.Peek()->GetAssocName() != name && !job.Peek()->SetAssocName(name))
    return Fail("the job cannot be named \"" + name + "\"");
  for (size_t count = FoldersOf(*job.Peek()).size(); count < paths.size(); ++count) {
    CTTPtr<CSyncSuperTreeDoc> added;
    if (!job.Peek()->CreateNewSuperTree(added) || HasPendingError())
      return Fail("the job cannot take another folder");
  }
  const std::vector<CSyncTreeDoc*> folders = FoldersOf(*job.Peek());
  if (folders.size() != paths.size())
    return Fail("the job has " + std::to_string(folders.size()) + " folders");
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!SetFolder(*runner, *folders[i], paths[i])) return Fail(NotAFolder(paths[i]));
    ReadMissingPassword(*folders[i], paths[i]);
    if (HasPendingError())
      return Fail("the password of " + qv::device::WithoutPassword(paths[i]) + " cannot be kept");
  }
  if (logToFile) {
    CTTPtr<CAppSettings> settings = CSlnRoot::Find()->GetSlnAppSettings();
    if (!settings.Peek() || !settings.Peek()->SaveEventsInFile.Peek())
      return Fail("the settings cannot be changed");
    settings.Peek()->SaveEventsInFile.Peek()->SetIntValue(1);
  }
  std::printf("%s\n", qv::profile::UserProfilePath().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool logToFile = argc > 1 && std::strcmp(argv[1], "--log-to-file") == 0;
  if (argc < 4 + (logToFile ? 1 : 0)) {
    std::fprintf(stderr,
                 "usage: quelvar_new_job [--log-to-file] <job name> <folder> <folder> "
                 "[<folder>...]\n");
    return 2;
  }
  char** words = argv + (logToFile ? 2 : 1);
  const std::vector<std::string> paths(words + 1, argv + argc);
  int result = 1;
  {
    ScopedErrorContext context;
    if (CThreadGlobals::Instance().Initialize() != qv::S_OK) return Fail("no data folder");
    GetGlobalObject(CAllProfileWnds::ClassKey(), CAllProfileWnds::ClassKey());
    CFunc* root = GetGlobalObject(C_CSlnRoot, C_CSlnRoot).GetPtr();
    if (IsAliveObject(root)) InvokeNoParams(root, M_StartSolvingProcess);
    result = context.HasError() ? Fail("the application cannot start", context)
                                : MakeJob(words[0], paths, logToFile);
    if (IsAliveObject(root)) InvokeNoParams(root, M_StopSolvingProcess);
    if (context.HasError()) result = Fail("the profile cannot be saved", context);
  }
  ReleaseGlobalObjects();
  return result;
}
