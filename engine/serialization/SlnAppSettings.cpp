/*
 * Loads the application's settings when the solution starts, ties the language to them and saves
 * them at the end. A lookup installed during static initialisation lets other code reach the same
 * settings through the solution's root.
 */
#include "engine/serialization/SlnAppSettings.h"

#include <sys/stat.h>

#include <string>

#include "engine/solution/SlnRoot.h"
#include "framework/core/Invoke.h"
#include "framework/core/MemberKinds.h"
#include "framework/errors/Assert.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/errors/GeneralError.h"
#include "settings/localisation/LocMaster.h"
#include "settings/model/AppSettingsFile.h"
#include "settings/model/AppSettingsSource.h"
#include "settings/model/SettingsStateMaster.h"

QV_REGISTER_CLASS(CSlnAppSettings)
QV_REGISTER_MEMBER(CSlnAppSettings, m_Settings, CObjectMember<CAppSettings>, MEMBER_CREATE_EMPTY)

namespace {

// A folder that happens to bear the file's name does not count as the copy for all users.
bool IsThereAndNoFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// The settings of the solution tree's settings node, found from its root.
CTTPtr<CAppSettings> SettingsOfTheSolutionTree() {
  CSlnRoot* root = CSlnRoot::Find();
  return root ? root->GetSlnAppSettings() : CTTPtr<CAppSettings>();
}

// The comma expression exists for its side effect: the lookup is installed before main runs, and
// gives an empty pointer while there is no root.
const bool g_sourceInstalled = (SetAppSettingsSource(&SettingsOfTheSolutionTree), true);

}  // namespace

void CSlnAppSettings::ActivateSolution() {
  CSlnBase::ActivateSolution();
  if (!QV_CHECK(m_Settings.Peek() != nullptr)) return;
  std::string userFile;
  qv::AppSettingsFilePath(userFile);
  // Once the administrator has left a copy for all users, every start reads it.
  const std::string allUsersFile = qv::AllUsersAppSettingsFilePath();
  if (IsThereAndNoFolder(allUsersFile))
    qv::LoadAppSettingsFile(*m_Settings.Peek(), allUsersFile, qv::DamagedFile::Leave);
  else
    qv::LoadAppSettingsFile(*m_Settings.Peek(), userFile);
  FollowCulture();
}

void CSlnAppSettings::FollowCulture() {
  CTTPtr<CLocMaster> localisation = ObtainLocMaster();
  if (!localisation.Peek()) return;
  COptionNode* culture = m_Settings->Culture.Peek();
  if (!culture) {
    QV_GENERAL_ERROR("CSlnAppSettings::ActivateSolution");
    return;
  }
  // An empty option leaves the language as it is, but the handler is still attached, so a later
  // choice takes effect.
  if (const std::string code = culture->ValueText(); !code.empty()) localisation->SetCulture(code);
  AddEventHandler(culture, culture->m_cidChangeEvent, localisation.Peek());
}

void CSlnAppSettings::DeactivateSolution() {
  // Administered or absent settings are never written; the node just ends.
  if (qv::AreSettingsAdministrated() || !m_Settings.Peek()) {
    CSlnBase::DeactivateSolution();
    return;
  }
  CSPtr document;
  if (!qv::SerializeAppSettings(*m_Settings.Peek(), document)) {
    QV_GENERAL_ERROR("CSlnAppSettings::DeactivateSolution");
    return;
  }
  std::string userFile;
  if (qv::AppSettingsFilePath(userFile) == qv::S_OK) {
    // The write gets an error context of its own. Its failure is shown from there and does not
    // reach the pending-error test below, which would otherwise keep the node activated.
    const ScopedErrorContext writing;
    qv::WriteAppSettingsFile(userFile, document);
    ShowHResultErrorBox(writing.Holder());
  }
  if (!HasPendingError()) CSlnBase::DeactivateSolution();
}
