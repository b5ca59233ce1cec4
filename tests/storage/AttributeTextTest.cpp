// Storage attributes as the application's text renderer shows them.
#include <gtest/gtest.h>

#include "framework/errors/ErrorReporting.h"
#include "framework/services/StreamCharacteristics.h"
#include "framework/values/StringMaster.h"
#include "storage/values/SyncAttributes.h"
#include "tests/support/ContainerTestSupport.h"

namespace {

// A storage attribute that answers as a number attribute, or fails to.
class FakeNumberAttribute final : public qv::ISyncNumberAttribute {
 public:
  explicit FakeNumberAttribute(bool answers) : m_bAnswers(answers) {}
  qv::HRESULT QueryInterface(const qv::InterfaceId& iid, void** out) override {
    if (iid != qv::IID_ISyncAttribute && iid != qv::IID_ISyncNumberAttribute &&
        iid != qv::IID_IUnknown)
      return qv::E_NOINTERFACE;
    AddRef();
    *out = static_cast<qv::ISyncNumberAttribute*>(this);
    return qv::S_OK;
  }
  uint32_t AddRef() override { return ++m_nRefs; }
  uint32_t Release() override { return --m_nRefs; }
  qv::HRESULT GetAttributeId(CID& id) override {
    id = CID("SIZE");
    return qv::S_OK;
  }
  qv::HRESULT GetNumber(uint64_t& value) override {
    value = 42;
    return m_bAnswers ? qv::S_OK : qv::E_FAIL;
  }
  uint32_t m_nRefs = 1;

 private:
  bool m_bAnswers;
};

}  // namespace

TEST(UserStringMaster, StorageAttributesPrintAsKeyAndValue) {
  ScopedErrorContext context;
  FakeNumberAttribute answers(true), fails(false);
  const DaValue options(CSPtr(NewStreamCharacteristics(5000)));
  EXPECT_EQ(
      TextOf(RenderThroughStringMaster(DaValue(static_cast<qv::IComUnknown*>(&answers)), options)),
      "SIZE = 42");
  const DaValue none = RenderThroughStringMaster(DaValue(static_cast<qv::IComUnknown*>(&fails)));
  EXPECT_FALSE(none.IsNotNull());
  EXPECT_EQ(answers.m_nRefs, 1u);
  EXPECT_FALSE(context.HasError());
}
