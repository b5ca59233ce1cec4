// Every case starts with no error info on its thread: what an earlier case
// published (a failure it provoked on purpose) is not the next one's, so no
// order of a shuffled run can hand it on.
#include <gtest/gtest.h>

#include "tests/support/StorageTestSupport.h"

namespace qv::test {
namespace {

class ErrorInfoCleaner final : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override { TakeErrorInfo(); }
};

const bool g_Installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new ErrorInfoCleaner);
  return true;
}();

}  // namespace
}  // namespace qv::test
