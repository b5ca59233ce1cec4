// The default answers of the profile services come from the solution root.
#include <gtest/gtest.h>

#include "app/ProfileServices.h"
#include "framework/core/Globals.h"
#include "framework/errors/ErrorReporting.h"
#include "framework/threads/BackgroundOperation.h"
#include "tests/support/ScopedGlobalObject.h"

namespace qv::test {
namespace {

// Checks that the profile services follow the solution root's suspend and resume, and answer "not
// paused" and status 0 when no root is installed.
TEST(ProfileServices, ThePauseSwitchIsTheRootsAndNothingIsPausedWithoutARoot) {
  ScopedErrorContext context;
  {
    ScopedGlobalObject noRoot(CSlnRoot::ClassKey(), nullptr);
    EXPECT_FALSE(ProfileServices().IsProfilePaused());
    EXPECT_EQ(ProfileServices().ProfileGeneralStatus(), 0);
  }
  // Set up before the root is made and cleared after the root is gone, so it is there for the
  // suspend and resume and does not leak into later tests.
  CThreadGlobals::Instance().CreateGlobalObject(CBackgroundOperation::ClassKey());
  {
    CTTPtr<CSlnRoot> root(CreateObjectByClassKey(CSlnRoot::ClassKey()));
    ScopedGlobalObject installed(CSlnRoot::ClassKey(), root.Peek());
    EXPECT_FALSE(ProfileServices().IsProfilePaused());
    root->SuspendBackgroundThreads();
    EXPECT_TRUE(ProfileServices().IsProfilePaused());
    root->ResumeBackgroundThreads();
    EXPECT_FALSE(ProfileServices().IsProfilePaused());
  }
  SetGlobalObject(CBackgroundOperation::ClassKey(), DaValue());
  // Covers the whole test: asking without a root must not leave an error behind either.
  EXPECT_FALSE(context.HasError());
}

}  // namespace
}  // namespace qv::test
