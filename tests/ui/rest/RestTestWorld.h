// A small real profile for the JSON command interface: the runner of the
// profile tests, found as the application finds it, with the jobs "Alpha"
// (a local folder and an FTP folder whose location holds a password) and
// "Beta" (two folders without locations), and the group "Team" holding
// Alpha. Texts name the objects by placeholders: {A} and {B} the jobs' IDs,
// {R1} and {R2} Alpha's folders, {Q1} and {Q2} Beta's folders, {LOCAL} the
// local folder's path as JSON writes it, {EMPTY} the name of a folder
// without location, and those a test adds.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/solution/SlnRoot.h"
#include "settings/model/SettingsStateMaster.h"
#include "tests/engine/profile/ProfileTestSupport.h"
#include "tests/support/ScratchFolder.h"

class CSyncSuperTreeDoc;

// Answers the look-ups of the profile runner with the test's runner.
class CRestTestRoot : public CSlnRoot {
  QV_DECLARE_CLASS(CRestTestRoot, CSlnRoot)
 public:
  void MSolutionTreeLookup(DaValueList& in, DaValueList& out);
  CWPtr m_Runner;
};

namespace qv::test {

inline constexpr char kFtpPassword[] = "s3cr3t-Pass";

class RestTestWorld : public ProfileTest {
 protected:
  RestTestWorld();
  ~RestTestWorld() override;

  // The reply to the request, both with placeholders filled in.
  std::string Ask(const std::string& request);
  std::string Expand(std::string text) const;
  // While it lives, the settings count as administered.
  struct Administered {
    Administered();
    ScopedGlobalObject state;
  };

  CSlnDoAssocSync* alpha = nullptr;
  CSlnDoAssocSync* beta = nullptr;
  CSyncSuperTreeDoc* alphaLocal = nullptr;
  CSyncSuperTreeDoc* alphaFtp = nullptr;
  ScratchFolder folders;
  std::string localFolder;
  std::vector<std::pair<std::string, std::string>> placeholders;

 private:
  CSPtr root_;
  std::unique_ptr<ScopedGlobalObject> rootEntry_;
};

}  // namespace qv::test
