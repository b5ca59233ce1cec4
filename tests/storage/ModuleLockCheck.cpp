// Every test of this binary ends with no object of the COM-like layer alive.
// The thread's error info of the test's own thread is published state, not a
// leak: it is dropped first.
#include <gtest/gtest.h>

#include "platform/ComErrorInfo.h"
#include "platform/ComObject.h"

namespace {

class ModuleLockCheck : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override {
    qv::SetErrorInfo(nullptr);
    EXPECT_EQ(qv::ModuleLockCount(), 0u) << "objects of the storage layer outlive the test";
  }
};

const bool g_lockCheckInstalled =
    (testing::UnitTest::GetInstance()->listeners().Append(new ModuleLockCheck), true);

}  // namespace
