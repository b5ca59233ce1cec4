// Synchronisations of two real folders L and R, each run the whole job as
// the user starts it, the folders compared byte for byte afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/operations/OperationErrorRules.h"
#include "framework/errors/ErrorReporting.h"
#include "tests/engine/decisions/FolderPairRun.h"
#include "tests/support/Files.h"
#include "tests/support/LocTestSupport.h"

namespace qv::test {
namespace {

class TwoFolders : public testing::Test {
 protected:
  EnglishTexts m_Texts;
  ScopedErrorContext m_Errors;
  FolderPairRun m_Run;
};

TEST_F(TwoFolders, ANewFileInLIsCopiedToR) {
  WriteFile(m_Run.L("notes.txt"), "first notes\n");
  std::filesystem::create_directory(m_Run.L("photos"));
  WriteFile(m_Run.L("photos/a.jpg"), std::string(7000, 'j'));
  ASSERT_EQ(m_Run.Synchronise(), RunEnd::kFinished) << m_Run.AllLines();
  EXPECT_EQ(Differences(m_Run.L(), m_Run.R()), std::vector<std::string>{}) << m_Run.AllLines();
  EXPECT_EQ(ContentsOf(m_Run.R()).size(), 3u);
  EXPECT_FALSE(m_Errors.HasError()) << testing::PrintToString(m_Errors.ErrorTexts());
}

}  // namespace
}  // namespace qv::test
