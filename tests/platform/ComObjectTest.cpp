#include <gtest/gtest.h>

#include "platform/ComObject.h"
#include "platform/ComPtr.h"

namespace qv {
namespace {

// Takes and drops a reference to itself while it is destroyed, as a member
// that reaches back into its owner may.
class CSelfReferencing final : public ComObject<IComUnknown> {
 public:
  explicit CSelfReferencing(int& destroyed) : m_nDestroyed(destroyed) {}
  ~CSelfReferencing() override {
    AddRef();
    Release();
    ++m_nDestroyed;
  }

 private:
  int& m_nDestroyed;
};

TEST(ComObject, AReferenceTakenDuringDestructionDoesNotDestroyAgain) {
  int destroyed = 0;
  const uint32_t locks = ModuleLockCount();
  {
    ComPtr<IComUnknown> held(NewComObject<CSelfReferencing>(destroyed));
    EXPECT_EQ(ModuleLockCount(), locks + 1);
  }
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(ModuleLockCount(), locks);
}

}  // namespace
}  // namespace qv
